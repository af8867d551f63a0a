#include "frontends/web/page_options.h"

#include "vpc/dos/time_of_day.h"
#include "vpc/profile.h"

namespace frontends {

std::optional<std::string> applyPageOptions(const PageOptions& page, uint32_t hostHundredths,
                                            RunOptions& out) {
    const vpc::Profile* profile = &vpc::defaultProfile();
    if (page.profile) {
        profile = vpc::findProfile(std::string(*page.profile));
        if (!profile) {
            std::string names;
            for (const vpc::Profile& p : vpc::profiles())
                names += (names.empty() ? "" : ", ") + p.name;
            return "profile: no machine profile named \"" + std::string(*page.profile) +
                   "\" (one of " + names + ")";
        }
    }
    uint32_t hundredths = hostHundredths;
    if (page.clock) {
        const auto parsed = vpc::parseTimeOfDay(*page.clock);
        if (!parsed) {
            return "clock: \"" + std::string(*page.clock) + "\" is not a time of day HH:MM:SS.hh";
        }
        hundredths = *parsed;
    }
    out.profile = profile;
    out.startTicks = vpc::ticksForTimeOfDay(hundredths);
    out.soundBlaster = !page.noSoundBlaster;
    return std::nullopt;
}

}  // namespace frontends
