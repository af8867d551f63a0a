// One door: the show played to one caller over a link, without sound, ending when the show ends
// (the exit screen left on the caller's screen), when the caller goes, on a stop signal or at the
// caller's time limit.
#pragma once

#include <cstdio>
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

// After the run: the exit screen sent whole when the program ended, the colours reset when it
// was cut short (unless the caller is gone).
DoorOutcome endDoor(DoorPlayer& player, const ShowRunResult& run);
// The one line on `log` that says how the door ended and what it sent.
void reportDoor(const DoorOutcome& outcome, std::FILE* log);

// `options`' sinks are the door's own.
DoorOutcome runDoor(const pack::ShowPack& pack, RunOptions options, CallerLink& link,
                    const DoorSettings& settings, PaceClock& clock);

}  // namespace frontends::door
