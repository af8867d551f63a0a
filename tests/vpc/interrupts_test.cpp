// Interrupt delivery: at the exact virtual time while the flag is set, held while it is clear,
// and a second tick held longer than a period lost as the interrupt controller loses it.
#include <gtest/gtest.h>

#include <vector>

#include "support/program_harness.h"
#include "vpc/bios/bios_data.h"
#include "vpc/pc_binding.h"
#include "vpc/time.h"

namespace {

using testing_support::ProgramHarness;
using vpc::kTickPeriod;
using vpc::Time;

std::vector<Time> gTicks;
void recordTick() {
    gTicks.push_back(vpc::PcBinding::machine().now());
}

TEST(Interrupts, TicksAreDeliveredAtTheirTimeWhileTheFlagIsSet) {
    ProgramHarness h;
    gTicks.clear();
    h.run([&](vpc::Machine& m) {
        pc::dosSetVector(0x1C, pc::handlerAddress(recordTick));
        while (m.now() < 3 * kTickPeriod + 1000) pc::busyLoop(1000);
    });
    ASSERT_GE(gTicks.size(), 3u);
    // The BIOS handler's own work comes before the call of 1Ch: a fixed, small delay.
    const Time delay = gTicks[0] - kTickPeriod;
    EXPECT_LT(delay, vpc::fromMicroseconds(20));
    EXPECT_EQ(gTicks[1], 2 * kTickPeriod + delay);
    EXPECT_EQ(gTicks[2], 3 * kTickPeriod + delay);
}

TEST(Interrupts, HeldWhileTheFlagIsClearAndServedWhenItIsSet) {
    ProgramHarness h;
    gTicks.clear();
    Time on = 0;
    uint32_t biosBefore = 0, biosAfter = 0;
    h.run([&](vpc::Machine& m) {
        pc::dosSetVector(0x1C, pc::handlerAddress(recordTick));
        pc::interruptsOff();
        biosBefore = m.memory().dword(vpc::bda::kTickCount);
        // Two and a half periods with interrupts off: the first held tick waits, the second
        // finds the line already requested and is lost.
        while (m.now() < kTickPeriod * 5 / 2) pc::busyLoop(1000);
        EXPECT_TRUE(gTicks.empty());
        on = m.now();
        pc::interruptsOn();
        biosAfter = m.memory().dword(vpc::bda::kTickCount);
    });
    ASSERT_EQ(gTicks.size(), 1u);
    EXPECT_GE(gTicks[0], on);
    EXPECT_LT(gTicks[0] - on, vpc::fromMicroseconds(20));
    EXPECT_EQ(biosAfter - biosBefore, 1u);
    int lost = 0;
    for (const auto& e : h.trace.events()) lost += e.ev == "tick_lost";
    EXPECT_EQ(lost, 1);
}

TEST(Interrupts, ATickDuringTheTickHandlerWaitsForItsReturn) {
    ProgramHarness h;
    gTicks.clear();
    static Time handlerEnd;
    handlerEnd = 0;
    h.run([&](vpc::Machine& m) {
        pc::dosSetVector(0x1C, pc::handlerAddress([] {
                             recordTick();
                             auto& mm = vpc::PcBinding::machine();
                             if (gTicks.size() == 1) {
                                 // Runs for 1.7 periods: the next tick falls inside and must wait.
                                 const Time until = mm.now() + kTickPeriod * 17 / 10;
                                 while (mm.now() < until) pc::busyLoop(1000);
                                 handlerEnd = mm.now();
                             }
                         }));
        while (m.now() < 4 * kTickPeriod) pc::busyLoop(1000);
    });
    ASSERT_GE(gTicks.size(), 3u);
    EXPECT_GE(gTicks[1], handlerEnd);
    EXPECT_LT(gTicks[1] - handlerEnd, vpc::fromMicroseconds(40));
}

TEST(KeyboardBuffer, HoldsFifteenKeysAndDropsTheSixteenth) {
    ProgramHarness h;
    h.beforeRun = [](vpc::Machine& m) {
        for (int i = 0; i < 16; ++i)
            m.pressKey(vpc::fromMicroseconds(100 + i), uint16_t(0x1E61 + i));
    };
    std::vector<uint16_t> read;
    h.run([&](vpc::Machine& m) {
        while (m.now() < vpc::fromMicroseconds(1000)) pc::busyLoop(100);
        while (pc::biosKeyWaiting()) read.push_back(pc::biosReadKey());
    });
    ASSERT_EQ(read.size(), 15u);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(read[i], 0x1E61 + i);
    int dropped = 0;
    for (const auto& e : h.trace.events()) dropped += e.ev == "key_dropped";
    EXPECT_EQ(dropped, 1);
}

TEST(KeyboardBuffer, KeyWaitingLeavesTheKeyAndReadTakesIt) {
    ProgramHarness h;
    h.beforeRun = [](vpc::Machine& m) { m.pressKey(vpc::fromMicroseconds(50), 0x3920); };
    h.run([&](vpc::Machine& m) {
        EXPECT_FALSE(pc::biosKeyWaiting());
        while (m.now() < vpc::fromMicroseconds(100)) pc::busyLoop(10);
        EXPECT_TRUE(pc::biosKeyWaiting());
        EXPECT_TRUE(pc::biosKeyWaiting());
        EXPECT_EQ(pc::biosReadKey(), 0x3920);
        EXPECT_FALSE(pc::biosKeyWaiting());
    });
}

}  // namespace
