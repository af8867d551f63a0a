// The options a web page takes from its address, as the command line takes them:
// ?clock=HH:MM:SS.hh (time of day at power-on), ?profile=NAME (the machine), ?nosb (no Sound
// Blaster). The page passes each value as it stands in the address, or nothing when absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frontends/show_run.h"

namespace frontends {

struct PageOptions {
    std::optional<std::string_view> clock;
    std::optional<std::string_view> profile;
    bool noSoundBlaster = false;
};

// Sets the profile, the time of day at power-on (`hostHundredths`, the host's time since
// midnight, when no clock is given) and the sound card of `out`. A value that cannot be taken
// gives one message naming the option, as the command line does, and leaves `out` as it was.
std::optional<std::string> applyPageOptions(const PageOptions& page, uint32_t hostHundredths,
                                            RunOptions& out);

}  // namespace frontends
