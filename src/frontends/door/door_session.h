// One door: the show played to one caller over a link, without sound, ending when the show ends
// (the exit screen left on the caller's screen), when the caller goes, on a stop signal or at the
// caller's time limit.
#pragma once

#include <string>

#include "frontends/door/caller_link.h"
#include "frontends/door/door_player.h"
#include "frontends/show_run.h"

namespace frontends::door {

struct DoorOutcome {
    bool showEnded = false;  // the program ran to its end: the exit screen was sent
    std::string reason;      // otherwise why it stopped
    DoorFigures figures;
    ShowRunResult run;
};

// `options`' sinks and after-run hook are the door's own.
DoorOutcome runDoor(const pack::ShowPack& pack, RunOptions options, CallerLink& link,
                    const DoorSettings& settings, PaceClock& clock);

}  // namespace frontends::door
