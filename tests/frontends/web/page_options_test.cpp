// The page's ?clock, ?profile and ?nosb, taken as the command line takes its options.
#include "frontends/web/page_options.h"

#include <gtest/gtest.h>

#include "vpc/dos/time_of_day.h"
#include "vpc/profile.h"

namespace frontends {
namespace {

// Applies page options to a RunOptions, with the host's time of day as the start when no clock is
// given. Good values must all arrive in the run; a bad one must give a message and leave the run
// as it was. Times are in hundredths of a second: 8 * 360000 + 15 * 6000 = 2970000.
constexpr uint32_t kHost = 8 * 360000 + 15 * 6000;  // 08:15:00.00

TEST(PageOptions, GoodValuesSetTheRun) {
    RunOptions out;
    PageOptions page;
    EXPECT_EQ(applyPageOptions(page, kHost, out), std::nullopt);
    EXPECT_EQ(out.profile, &vpc::defaultProfile());
    EXPECT_EQ(out.startTicks, vpc::ticksForTimeOfDay(kHost));
    EXPECT_TRUE(out.soundBlaster);

    page.clock = "12:00:00.30";
    page.profile = "fast";
    page.noSoundBlaster = true;
    // The same run is used again, so the second call must replace what the first one set.
    EXPECT_EQ(applyPageOptions(page, kHost, out), std::nullopt);
    EXPECT_EQ(out.profile, vpc::findProfile("fast"));
    EXPECT_EQ(out.startTicks, vpc::ticksForTimeOfDay(4320030));
    EXPECT_FALSE(out.soundBlaster);
}

TEST(PageOptions, AValueItCannotTakeGivesOneMessageAndChangesNothing) {
    struct Case {
        const char* clock;
        const char* profile;
        std::string message;
    };
    const Case cases[] = {
        {"25:00:00", nullptr, "clock: \"25:00:00\" is not a time of day HH:MM:SS.hh"},
        {"", nullptr, "clock: \"\" is not a time of day HH:MM:SS.hh"},
        {nullptr, "z80", "profile: no machine profile named \"z80\" (one of "},
        {"12:00:00", "", "profile: no machine profile named \"\" (one of "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        RunOptions out;
        // 77 is a marker: a start time written before the options are all checked would replace
        // it, as in the last row, where the clock is good and the profile bad.
        out.startTicks = 77;
        PageOptions page;
        // A null leaves the option unset, while an empty string sets it and must be refused.
        if (c.clock) page.clock = c.clock;
        if (c.profile) page.profile = c.profile;
        page.noSoundBlaster = true;
        const auto message = applyPageOptions(page, kHost, out);
        ASSERT_TRUE(message.has_value());
        EXPECT_EQ(message->substr(0, c.message.size()), c.message);
        EXPECT_EQ(out.startTicks, 77u);
        EXPECT_TRUE(out.soundBlaster);
        EXPECT_EQ(out.profile, nullptr);
    }
    RunOptions out;
    PageOptions page;
    page.profile = "nope";
    const auto message = applyPageOptions(page, kHost, out);
    ASSERT_TRUE(message.has_value());
    for (const vpc::Profile& p : vpc::profiles()) {
        EXPECT_NE(message->find(p.name), std::string::npos) << p.name << " is not offered";
    }
}

}  // namespace
}  // namespace frontends
