// pc.h's calls reach the machine bound to the calling thread: machines running at once on
// several threads each see only their own program's calls, and a binding hands back the one
// before it when it ends.
#include "vpc/pc_binding.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "assets/default_pack.h"
#include "frontends/show_run.h"
#include "vpc/machine.h"
#include "vpc/profile.h"

namespace {

// The trace of the default show's first seconds, as the trace file would hold it.
std::string traceOfRun(uint32_t startTicks) {
    std::string text;
    vpc::TraceFile trace([&text](std::string_view lines) { text.append(lines); });
    frontends::RunOptions options;
    options.profile = vpc::findProfile("fast");
    options.startTicks = startTicks;
    options.timeLimit = vpc::fromSeconds(4);
    options.trace = &trace;
    frontends::runShowOnce(assets::defaultPack(), options);
    trace.flush();
    return text;
}

TEST(PcBinding, MachinesRunningAtOnceOnTwoThreadsEachSeeOnlyTheirOwnProgram) {
    // Two clocks at power-on, so that the two traces differ from their first tick on.
    const uint32_t starts[] = {100, 200000};
    std::string alone[2];
    for (int i = 0; i < 2; ++i) alone[i] = traceOfRun(starts[i]);
    ASSERT_NE(alone[0], alone[1]);
    ASSERT_GT(alone[0].size(), 1000u);
    std::string together[2];
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&, i] { together[i] = traceOfRun(starts[i]); });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(together[0], alone[0]);
    EXPECT_EQ(together[1], alone[1]);
}

TEST(PcBinding, ABindingHandsBackTheMachineBeforeItAndBindsOnlyItsOwnThread) {
    vpc::Machine outer, inner;
    const vpc::PcBinding first(outer);
    EXPECT_EQ(&vpc::PcBinding::machine(), &outer);
    {
        const vpc::PcBinding second(inner);
        EXPECT_EQ(&vpc::PcBinding::machine(), &inner);
        vpc::Machine* seenElsewhere = &inner;
        std::thread other([&] {
            vpc::Machine own;
            const vpc::PcBinding third(own);
            seenElsewhere = &vpc::PcBinding::machine();
            EXPECT_EQ(seenElsewhere, &own);
        });
        other.join();
        EXPECT_NE(seenElsewhere, &inner);
        EXPECT_EQ(&vpc::PcBinding::machine(), &inner);
    }
    EXPECT_EQ(&vpc::PcBinding::machine(), &outer);
}

}  // namespace
