// How the web page's machine keeps to real time: ahead of the sound output by a lead while it
// plays, else to the wall clock, never hurrying after a stall.
#include "frontends/web/wall_clock_pacer.h"

#include <gtest/gtest.h>

namespace frontends {
namespace {

constexpr double kFrame_ms = 14.268;  // one display frame
constexpr double kHigh_ms = WallClockPacer::kLeadHigh_ms;
constexpr double kLow_ms = WallClockPacer::kLeadLow_ms;
vpc::Time frames(int n) {
    return vpc::fromMicroseconds(uint64_t(n * kFrame_ms * 1000));
}

TEST(WallClockPacer, WhileTheSoundPlaysTheMachineRunsAheadThenRestsToTheLowLead) {
    struct Case {
        double ahead_ms, wait_ms;
    };
    // Each row follows the last on one pacer: it runs up to the high lead, then rests down to
    // the low one, and only then runs again.
    const Case steps[] = {{0, 0},
                          {kLow_ms - 10, 0},
                          {kHigh_ms - 1, 0},
                          {kHigh_ms + 1, kHigh_ms + 1 - kLow_ms},
                          {kHigh_ms - 20, kHigh_ms - 20 - kLow_ms},
                          {kLow_ms + 1, 1},
                          {kLow_ms, 0},
                          {kLow_ms + 15, 0},
                          {kHigh_ms - 10, 0},
                          {kHigh_ms + 10, kHigh_ms + 10 - kLow_ms}};
    WallClockPacer pacer(true);
    for (const Case& c : steps) {
        SCOPED_TRACE(c.ahead_ms);
        EXPECT_DOUBLE_EQ(pacer.waitBefore(frames(10), 1000, c.ahead_ms), c.wait_ms);
    }
}

TEST(WallClockPacer, WithoutSoundItKeepsToTheWallClockAndCarriesOnAfterAStall) {
    WallClockPacer pacer(false);
    EXPECT_EQ(pacer.waitBefore(frames(0), 1000, std::nullopt), 0);  // the start
    // A frame later at the same wall time: wait the frame out.
    EXPECT_NEAR(pacer.waitBefore(frames(1), 1000, std::nullopt), kFrame_ms, 0.01);
    // Late by less than the slack: go on at once, to catch up.
    EXPECT_EQ(pacer.waitBefore(frames(2), 1000 + 2 * kFrame_ms + 100, std::nullopt), 0);
    // Stalled for a second: go on from here at the same pace, no hurrying through what was lost.
    const double late_ms = 1000 + 3 * kFrame_ms + 1000;
    EXPECT_EQ(pacer.waitBefore(frames(3), late_ms, std::nullopt), 0);
    EXPECT_NEAR(pacer.waitBefore(frames(4), late_ms, std::nullopt), kFrame_ms, 0.01);
}

TEST(WallClockPacer, ASoundOutputGetsItsLeadFromTheStart) {
    WallClockPacer pacer(true);
    EXPECT_EQ(pacer.waitBefore(frames(0), 1000, std::nullopt), 0);
    // Frames up to the high lead run at once, the next waits.
    const int last = int(kHigh_ms / kFrame_ms);
    EXPECT_EQ(pacer.waitBefore(frames(last), 1000, std::nullopt), 0);
    EXPECT_NEAR(pacer.waitBefore(frames(last + 1), 1000, std::nullopt),
                (last + 1) * kFrame_ms - kHigh_ms, 0.01);
}

TEST(WallClockPacer, WhenTheSoundStopsReportingTheShowKeepsItsPace) {
    WallClockPacer pacer(true);
    const double rest_ms = kHigh_ms + 20 - kLow_ms;
    EXPECT_DOUBLE_EQ(pacer.waitBefore(frames(100), 5000, kHigh_ms + 20), rest_ms);
    // The output falls silent: the next frame is due a frame after the last one was.
    EXPECT_NEAR(pacer.waitBefore(frames(101), 5000 + rest_ms, std::nullopt), kFrame_ms, 0.01);
}

}  // namespace
}  // namespace frontends
