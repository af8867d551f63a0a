// The program load: code, data segment, stack, each asset block on its own paragraph, and the
// frame buffer behind the image, or no load at all when memory cannot hold them.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "program/data_segment.h"
#include "support/program_harness.h"

namespace {

using testing_support::ProgramHarness;

TEST(ProgramLoad, EveryBlockStartsOnItsOwnParagraphWithItsContentAtOffsetZero) {
    ProgramHarness h;
    for (int b = 0; b < assets::kBlockCount; ++b) {
        h.pack.blocks[b].assign(size_t(1000 + 37 * b), uint8_t(0xA0 + b));
    }
    h.run([&](vpc::Machine& m) {
        const auto& load = m.program().load;
        EXPECT_GT(load.dataSegment, load.codeSegment);
        EXPECT_GE(load.stackSegment * 16u, load.dataSegment * 16u + sizeof(show::DataSegment));
        uint32_t previousEnd = (load.stackSegment + 1024 / 16) * 16;
        for (int b = 0; b < assets::kBlockCount; ++b) {
            const uint16_t seg = show::ds().blockSegment[b];
            EXPECT_EQ(seg * 16u, (previousEnd + 15) / 16 * 16) << b;
            EXPECT_EQ(pc::peekb(show::blockPtr(uint8_t(b), 0)), 0xA0 + b);
            EXPECT_EQ(pc::peekb(show::blockPtr(uint8_t(b), uint16_t(999 + 37 * b))), 0xA0 + b);
            previousEnd = seg * 16u + uint32_t(1000 + 37 * b);
        }
        EXPECT_EQ(m.program().imageEnd, previousEnd);
    });
}

TEST(ProgramLoad, TheDataSegmentStartsFreshWithItsStoredValues) {
    ProgramHarness h;
    h.pack.stored.masterPalette[5] = 42;
    for (int run = 0; run < 2; ++run) {
        h.run([&](vpc::Machine&) {
            EXPECT_EQ(show::ds().showState.walkerX, 220);
            EXPECT_EQ(show::ds().showState.closeCountdown, 3);
            EXPECT_EQ(show::ds().showState.closeX, -480);
            EXPECT_EQ(show::ds().tick.tickCount, 0);
            EXPECT_EQ(show::ds().masterPalette[5], 42);
            show::ds().showState.walkerX = 7;  // must not leak into the next load
        });
    }
}

TEST(ProgramLoad, RefusedWhenMemoryCannotHoldTheImageAndItsExtraAllocation) {
    ProgramHarness h;
    h.expectedEnd = vpc::RunResult::End::loadRefused;
    // Eleven full blocks are 720,896 bytes: more than conventional memory.
    for (auto& block : h.pack.blocks) block.assign(65536, 0);
    bool ran = false;
    const auto out = h.run([&](vpc::Machine&) { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_EQ(out.result.end, vpc::RunResult::End::loadRefused);
    EXPECT_NE(out.result.message.find("not enough memory"), std::string::npos);
}

// The harness fails a test whose run does not end as expected, even when the test checks nothing.
void runIntoTheTimeLimit() {
    ProgramHarness h;
    h.config.timeLimit = vpc::fromMicroseconds(1000);
    h.run([](vpc::Machine&) {
        for (;;) pc::busyLoop(1000);
    });
}
void exitWithThree() {
    ProgramHarness h;
    h.run([](vpc::Machine&) { pc::dosTerminate(3); });
}
void exitWithThreeAsExpected() {
    ProgramHarness h;
    h.expectedReturnCode = 3;
    h.run([](vpc::Machine&) { pc::dosTerminate(3); });
}

TEST(ProgramHarness, ARunThatDoesNotEndNormallyFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(runIntoTheTimeLimit(), "ended otherwise than expected");
    EXPECT_NONFATAL_FAILURE(exitWithThree(), "expectedReturnCode");
    exitWithThreeAsExpected();
}

}  // namespace
