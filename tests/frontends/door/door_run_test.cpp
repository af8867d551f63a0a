// The default show through the door to a caller who keeps every byte, on a wall clock that
// follows the virtual time: what arrives, how the link's speed shapes it, and how the door ends.
#include <gtest/gtest.h>

#include "assets/default_pack.h"
#include "door_test_rig.h"
#include "frontends/door/ansi_screen_writer.h"
#include "frontends/door/door_session.h"

namespace {

using namespace frontends::door;

struct DoorRunRecord {
    DoorOutcome outcome;
    door_test::RecordingLink link;
    door_test::FollowingClock clock;
    double start_s = 0;
};

void runDefaultShow(DoorRunRecord& run, DoorSettings settings = {}) {
    frontends::RunOptions options;
    options.startTicks = 0;
    options.timeLimit = vpc::fromSeconds(120);
    run.start_s = run.clock.now;
    run.outcome = runDoor(assets::defaultPack(), options, run.link, settings, run.clock);
}

double endSeconds(const DoorRunRecord& run) {
    return vpc::toSeconds(run.outcome.run.endTime);
}

TEST(DoorRun, TheExitScreenStaysCellForCellWithTheCursorBelowAndColoursReset) {
    DoorRunRecord run;
    runDefaultShow(run);
    ASSERT_TRUE(run.outcome.showEnded) << run.outcome.reason;
    door_test::BbsScreen screen;
    screen.feed(run.link.bytes);
    const auto& text = run.outcome.run.textScreen;
    for (int i = 0; i < kCells - 1; ++i) {
        const Cell want{AnsiScreenWriter::characterToSend(text[size_t(i * 2)]),
                        text[size_t(i * 2 + 1)]};
        ASSERT_EQ(visibleForm(screen.cells[size_t(i)]), visibleForm(want)) << "cell " << i;
    }
    EXPECT_EQ(screen.row, run.outcome.run.cursorRow);
    EXPECT_EQ(screen.column, 0);
    const std::string last = "\x1b[0m\x1b[" + std::to_string(run.outcome.run.cursorRow + 1) + ";1H";
    ASSERT_GT(run.link.bytes.size(), last.size());
    EXPECT_EQ(run.link.bytes.substr(run.link.bytes.size() - last.size()), last);
    EXPECT_EQ(run.outcome.run.result.returnCode, 0);
}

// Slower links skip more pictures and never carry more than their speed, and the show keeps its
// own time at every speed: the door never falls behind the wall clock.
TEST(DoorRun, TheLinksSpeedDecidesWhatIsSkippedNeverTheShowsTime) {
    double lastShare = -1;
    double showEnd = 0;
    for (const long baud : {kDefaultBaud, 115200L, 14400L, 2400L}) {
        DoorRunRecord run;
        DoorSettings settings;
        settings.baud = baud;
        runDefaultShow(run, settings);
        ASSERT_TRUE(run.outcome.showEnded) << baud;
        const DoorFigures& f = run.outcome.figures;
        const double share = double(f.skipped) / double(f.pictures);
        EXPECT_GE(share, lastShare) << baud;
        lastShare = share;
        // The show's part: within the link's speed (and one tick of capacity at the start).
        const double rate = double(baud) / kBitsPerByte;
        const double wall = run.clock.now - run.start_s;
        EXPECT_LE(double(f.bytes - f.lastScreenBytes), rate * wall + rate * 0.055 + 16) << baud;
        if (showEnd == 0) showEnd = endSeconds(run);
        EXPECT_EQ(endSeconds(run), showEnd) << baud;
        EXPECT_NEAR(wall, showEnd, 0.05) << baud;
    }
    EXPECT_GT(lastShare, 0.5);  // at 2,400 most pictures cannot go whole
}

TEST(DoorRun, AHangUpEndsTheDoorAtTheNextFrame) {
    DoorRunRecord run;
    run.link.hangUpAtPoll = 300;
    runDefaultShow(run);
    EXPECT_FALSE(run.outcome.showEnded);
    EXPECT_EQ(run.outcome.reason, DoorPlayer::kHungUp);
    EXPECT_EQ(run.outcome.run.result.end, vpc::RunResult::End::poweredOff);
    EXPECT_EQ(run.link.polls, 300);
    EXPECT_NEAR(endSeconds(run), 300 / 70.086, 0.1);
}

TEST(DoorRun, TheCallersTimeLimitEndsIt) {
    DoorRunRecord run;
    DoorSettings settings;
    settings.timeLimit_s = 3;
    runDefaultShow(run, settings);
    EXPECT_FALSE(run.outcome.showEnded);
    EXPECT_EQ(run.outcome.reason, "the caller's time was up");
    EXPECT_NEAR(run.clock.now - run.start_s, 3, 0.05);
    EXPECT_EQ(run.link.bytes.substr(run.link.bytes.size() - 4), "\x1b[0m");
}

// A key reaches the show's key check: pressed in the final wait it ends the wait.
TEST(DoorRun, SpaceInTheFinalWaitEndsIt) {
    DoorRunRecord plain;
    runDefaultShow(plain);
    ASSERT_TRUE(plain.outcome.showEnded);
    const double end = endSeconds(plain);
    DoorRunRecord keyed;
    keyed.link.keyAtPoll = int((end - 0.4) * 70.086);
    runDefaultShow(keyed);
    ASSERT_TRUE(keyed.outcome.showEnded);
    EXPECT_LT(endSeconds(keyed), end - 0.3);
    EXPECT_GT(endSeconds(keyed), end - 0.5);
}

TEST(DoorRun, AFloodOfKeysOrACallerWhoNeverReadsCostsNoMoreThanAScreen) {
    DoorRunRecord flood;
    flood.link.floodPerPoll = 200;
    runDefaultShow(flood);
    EXPECT_TRUE(flood.outcome.showEnded);
    DoorRunRecord stalled;
    stalled.link.stallFromPoll = 200;
    runDefaultShow(stalled);
    EXPECT_TRUE(stalled.outcome.showEnded);
    // Nothing went while the caller was not reading, but the one last screen.
    EXPECT_EQ(stalled.link.sentWhileBusy, 1);
    EXPECT_LT(stalled.outcome.figures.lastScreenBytes, 16000u);
}

}  // namespace
