// A stop signal only sets the flag; a run that checks it switches the machine off at the next
// frame, long before the show's end.
#include <gtest/gtest.h>

#include <csignal>

#include "assets/default_pack.h"
#include "frontends/show_run.h"
#include "output/stop_signals.h"
#include "vpc/dos/time_of_day.h"

namespace {

TEST(StopSignals, EachStopSignalSetsTheFlagAndTheRunSwitchesOffAtTheNextFrame) {
    output::installStopSignals();
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        output::clearStopSignal();
        EXPECT_EQ(output::stopSignal(), 0);
        std::raise(signal);  // the process lives on: the handler only notes it
        EXPECT_EQ(output::stopSignal(), signal);
        EXPECT_EQ(output::exitStatusFor(signal), 128 + signal);
        EXPECT_THROW(output::throwIfStopped(), output::Stopped);
        frontends::RunOptions options;
        options.startTicks = vpc::ticksForTimeOfDay(4320030);
        options.stop = output::stopFlag();
        const auto run = frontends::runShowOnce(assets::defaultPack(), options);
        EXPECT_EQ(run.result.end, vpc::RunResult::End::poweredOff);
        EXPECT_LT(run.endTime, vpc::fromSeconds(0.1));  // the first frame, at 14 ms
    }
    output::clearStopSignal();
    EXPECT_NO_THROW(output::throwIfStopped());
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(signal, SIG_DFL);
}

}  // namespace
