// How a front end's machine keeps to real time: ahead of the web page's sound output by a lead
// while it plays, else to the wall clock (the live window's and the terminal's, here a fake
// one), never hurrying after a stall, unpaced up to the moment a run is seen from.
#include "frontends/wall_clock_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>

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

// A wall clock that moves only when waited on, or when the test says the host was busy.
class FakeClock final : public PaceClock {
  public:
    double now_ms() override { return now_ms_; }
    void sleep_ms(double wait_ms) override {
        EXPECT_GT(wait_ms, 0);
        now_ms_ += wait_ms;
        slept_ms_ += wait_ms;
    }
    void busy_ms(double ms) { now_ms_ += ms; }
    double now_ms_ = 5000;
    double slept_ms_ = 0;
};

TEST(WallClockPacer, OnTheHostClockEachFrameIsShownAtItsOwnWallTime) {
    FakeClock clock;
    WallClockPacer pacer(false);
    pacer.keepTo(frames(0), clock);
    EXPECT_EQ(clock.slept_ms_, 0);  // the first frame takes up the wall clock
    for (int n = 1; n <= 70; ++n) {
        clock.busy_ms(3);  // the machine's work for the frame
        pacer.keepTo(frames(n), clock);
        EXPECT_NEAR(clock.now_ms(), 5000 + n * kFrame_ms, 0.01) << "frame " << n;
    }
    EXPECT_NEAR(clock.slept_ms_, 70 * (kFrame_ms - 3), 0.1);
}

TEST(WallClockPacer, AHostLateByUpToTheLagLimitCatchesUpPastItCarriesOnFromThere) {
    struct Case {
        double stall_ms;  // the host busy after frame 10
        bool lost;        // the time is given up: the show goes on from the stall's end
    };
    constexpr double kLimit_ms = WallClockPacer::kMaxLag_ms;
    // Frame 11 is due a frame after frame 10, so it is late by the stall less a frame.
    const Case cases[] = {{100, false},
                          {kLimit_ms + kFrame_ms - 1, false},
                          {kLimit_ms + kFrame_ms + 1, true},
                          {2000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stall_ms);
        FakeClock clock;
        WallClockPacer pacer(false);
        for (int n = 0; n <= 10; ++n) pacer.keepTo(frames(n), clock);
        clock.busy_ms(c.stall_ms);
        const double stalledUntil_ms = clock.now_ms();
        for (int n = 11; n <= 20; ++n) pacer.keepTo(frames(n), clock);
        // Caught up: frame 20 at its own time on the first schedule, or at once if still late.
        const double expected_ms = c.lost ? stalledUntil_ms + 9 * kFrame_ms
                                          : std::max(stalledUntil_ms, 5000 + 20 * kFrame_ms);
        EXPECT_NEAR(clock.now_ms(), expected_ms, 0.01);
    }
}

TEST(WallClockPacer, ARunSeenFromALaterMomentGetsThereUnpacedThenKeepsTime) {
    FakeClock clock;
    WallClockPacer pacer(false, frames(200));
    for (int n = 0; n < 200; ++n) pacer.keepTo(frames(n), clock);
    EXPECT_EQ(clock.slept_ms_, 0);
    pacer.keepTo(frames(200), clock);  // the moment: the wall clock starts here
    EXPECT_EQ(clock.slept_ms_, 0);
    pacer.keepTo(frames(201), clock);
    EXPECT_NEAR(clock.slept_ms_, kFrame_ms, 0.01);
}

TEST(WallClockPacer, ARestartTakesUpTheWallClockAgainFromItsMoment) {
    FakeClock clock;
    WallClockPacer pacer(false);
    for (int n = 0; n <= 50; ++n) pacer.keepTo(frames(n), clock);
    const double before_ms = clock.now_ms();
    // The next run starts from power-on again, seen from frame 20 on.
    pacer.restart(frames(20));
    for (int n = 0; n <= 20; ++n) pacer.keepTo(frames(n), clock);
    EXPECT_EQ(clock.now_ms(), before_ms);
    pacer.keepTo(frames(21), clock);
    EXPECT_NEAR(clock.now_ms(), before_ms + kFrame_ms, 0.01);
}

}  // namespace
}  // namespace frontends
