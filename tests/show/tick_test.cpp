// The timer tick and the waits: a wait for n ticks ends on the (n+1)-th tick after it starts.
#include "show/tick.h"

#include <gtest/gtest.h>

#include "program/data_segment.h"
#include "support/program_harness.h"
#include "vpc/time.h"

namespace {

using testing_support::ProgramHarness;
using vpc::kTickPeriod;
using vpc::Time;

// Runs waitTicks(n) starting `before` units ahead of the next tick; returns how many ticks were
// counted by the handler during the wait and how long it took.
struct WaitOutcome {
    int ticksDuring;
    Time took;
};

WaitOutcome waitFrom(uint16_t n, Time before, uint16_t startCount = 0) {
    ProgramHarness h;
    WaitOutcome out{};
    h.run([&](vpc::Machine& m) {
        show::installTickHook();
        // Ticks fall at whole multiples of the tick period from power-on.
        Time tickAt = (m.now() / kTickPeriod + 1) * kTickPeriod;
        if (tickAt - m.now() <= before) tickAt += kTickPeriod;
        while (tickAt - m.now() > before) pc::busyLoop(1);
        show::ds().tick.tickCount = startCount;
        const uint32_t bios0 = m.memory().dword(0x46C);
        const Time t0 = m.now();
        show::waitTicks(n);
        out.took = m.now() - t0;
        out.ticksDuring = int(m.memory().dword(0x46C) - bios0);
        show::restoreTickHook();
    });
    return out;
}

TEST(WaitTicks, EndsOnTheTickAfterTheNth) {
    struct Case {
        uint16_t n;
        Time before;  // how far ahead of the next tick the wait starts
    };
    const Case cases[] = {
        {0, kTickPeriod / 2},    {0, kTickPeriod / 1000}, {1, kTickPeriod / 2},
        {1, kTickPeriod / 1000},  // called just before a tick: that tick counts as the first
        {5, kTickPeriod / 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "n=" << c.n << " before=" << c.before);
        const WaitOutcome w = waitFrom(c.n, c.before);
        EXPECT_EQ(w.ticksDuring, c.n + 1);
        EXPECT_GT(w.took, Time(c.n) * kTickPeriod);
        EXPECT_LE(w.took, Time(c.n + 1) * kTickPeriod);
    }
}

TEST(WaitTicks, CounterWrapDoesNotMatterBecauseEveryWaitStartsFromZero) {
    const WaitOutcome w = waitFrom(1, kTickPeriod / 2, 0xFFFF);
    EXPECT_EQ(w.ticksDuring, 2);
}

TEST(WaitTicks, ACountThatCouldNeverEndIsRefused) {
    const WaitOutcome w = waitFrom(0xFFFF, kTickPeriod / 2);
    EXPECT_EQ(w.ticksDuring, 0);
}

TEST(TickHook, CountsTicksOnlyWhileInstalledAndRestoresTheOldVector) {
    ProgramHarness h;
    h.run([&](vpc::Machine& m) {
        const pc::FarProc before = pc::dosGetVector(0x1C);
        show::installTickHook();
        EXPECT_EQ(pc::dosGetVector(0x1C), pc::handlerAddress(show::tickInterrupt));
        for (Time end = m.now() + 3 * kTickPeriod; m.now() < end;) pc::busyLoop(100);
        const uint16_t counted = show::ds().tick.tickCount;
        show::restoreTickHook();
        EXPECT_EQ(pc::dosGetVector(0x1C), before);
        for (Time end = m.now() + 3 * kTickPeriod; m.now() < end;) pc::busyLoop(100);
        EXPECT_EQ(show::ds().tick.tickCount, counted);
        EXPECT_EQ(counted, 3);
    });
}

}  // namespace
