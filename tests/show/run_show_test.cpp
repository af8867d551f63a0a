// The whole program on the virtual PC: start-up, the main loop and shutdown, in their order and
// at their virtual times.
#include "show/run_show.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "assets/default_pack.h"
#include "frontends/show_run.h"
#include "support/test_pictures.h"
#include "vpc/dos/time_of_day.h"
#include "vpc/trace.h"

namespace {

using Event = vpc::TraceLog::Event;
using vpc::kTickPeriod;
using vpc::Time;

// The built-in pack with flat-colour pictures in its picture blocks.
const pack::ShowPack& showPack() {
    static const pack::ShowPack kPack = testing_support::makeTestShowPack();
    return kPack;
}

struct ShowRun {
    vpc::TraceLog trace;
    frontends::ShowRunResult out;
};

std::unique_ptr<ShowRun> runShowAtTicks(uint32_t startTicks, std::vector<double> keys = {}) {
    auto run = std::make_unique<ShowRun>();
    frontends::RunOptions options;
    options.startTicks = startTicks;
    options.trace = &run->trace;
    options.timeLimit = vpc::fromSeconds(600);
    for (double k : keys) options.keys.push_back(vpc::fromSeconds(k));
    run->out = frontends::runShowOnce(showPack(), options);
    return run;
}

std::unique_ptr<ShowRun> runShow(const char* clock, std::vector<double> keys = {}) {
    return runShowAtTicks(vpc::ticksForTimeOfDay(*vpc::parseTimeOfDay(clock)), keys);
}

// Index of the first event named `ev` (with `field` = `value` when given) at or after `from`.
size_t find(const std::vector<Event>& events, const std::string& ev, size_t from = 0,
            const char* field = nullptr, int64_t value = 0) {
    for (size_t i = from; i < events.size(); ++i) {
        if (events[i].ev == ev && (!field || events[i].num(field) == value)) return i;
    }
    return events.size();
}

int ticksBetween(const std::vector<Event>& events, size_t a, size_t b) {
    int n = 0;
    for (size_t i = a; i < b; ++i) n += events[i].ev == "tick";
    return n;
}

TEST(RunShow, StartsPlaysAndShutsDownInOrder) {
    const auto run = runShow("12:00:00.30");
    const auto& ev = run->trace.events();
    ASSERT_EQ(run->out.result.end, vpc::RunResult::End::exited);
    EXPECT_EQ(run->out.result.returnCode, 0);

    const size_t init = find(ev, "driver_call", 0, "fn", 3);
    const size_t mode13 = find(ev, "video_mode", 0, "mode", 0x13);
    const size_t hook = find(ev, "vector_set", mode13, "n", 0x1C);
    const size_t firstPass = find(ev, "mark", hook);
    const size_t unhook = find(ev, "vector_set", hook + 1, "n", 0x1C);
    const size_t mode3 = find(ev, "video_mode", unhook, "mode", 3);
    const size_t terminate = find(ev, "driver_call", mode3, "fn", 9);
    const size_t cursor = find(ev, "cursor", terminate);
    const size_t exit = find(ev, "exit", cursor);
    ASSERT_LT(exit, ev.size());
    EXPECT_LT(init, mode13);
    EXPECT_LT(firstPass, unhook);
    EXPECT_EQ(ev[cursor].num("row"), 23);
    EXPECT_EQ(ev[cursor].num("col"), 0);
    EXPECT_EQ(ev[exit].num("code"), 0);
    EXPECT_EQ(exit, ev.size() - 1);

    // The hook handed back is the one that was there before.
    const size_t beforeHook = find(ev, "vector_set", 0, "n", 0x1C);
    EXPECT_EQ(beforeHook, hook);
    EXPECT_NE(ev[unhook].num("offset"), ev[hook].num("offset"));

    // Every pass after the first starts two ticks after the one before, but for the pass after
    // the sprite interlude: as soon as the tick handler that ends its wait returns, which takes
    // as long as that tick's song step.
    std::vector<size_t> passes;
    std::vector<size_t> tickBefore;  // the tick that ended the wait before each pass
    size_t lastTick = ev.size();
    for (size_t i = hook; i < unhook; ++i) {
        if (ev[i].ev == "tick") lastTick = i;
        if (ev[i].ev == "mark" && ev[i].str("name") == "pass") {
            passes.push_back(i);
            tickBefore.push_back(lastTick);
        }
    }
    ASSERT_EQ(passes.size(), 70u);
    for (size_t p = 1; p < passes.size(); ++p) {
        EXPECT_EQ(ev[passes[p]].num("value"), int64_t(p + 1));
        if (p >= 2 && p + 1 != 63) {
            EXPECT_EQ(ticksBetween(ev, passes[p - 1], passes[p]), 2) << "pass " << p + 1;
            EXPECT_EQ(ev[tickBefore[p]].t - ev[tickBefore[p - 1]].t, 2 * kTickPeriod)
                << "pass " << p + 1;
            EXPECT_LT(ev[passes[p]].t - ev[tickBefore[p]].t, kTickPeriod) << "pass " << p + 1;
        }
    }

    // The exit screen stands in text memory.
    const auto& stored = assets::defaultPack().stored.exitScreen;
    EXPECT_TRUE(std::equal(run->out.textScreen.begin(), run->out.textScreen.end(), stored));
    EXPECT_EQ(run->out.videoMode, 3);
}

TEST(RunShow, TheStartupPauseLastsOneToTwoSecondsAtEveryClockPhase) {
    // The pause ends on the tick at which DOS's seconds change for the second time after the
    // hundredths have passed 50; in ticks from power-on:
    struct Case {
        const char* clock;
        int ticks;
    };
    const Case cases[] = {{"12:00:00.00", 36},
                          {"12:00:00.30", 31},
                          {"12:00:00.60", 25},
                          {"12:00:00.50", 27},
                          {"12:00:00.95", 19}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock);
        const auto run = runShow(c.clock);
        const auto& ev = run->trace.events();
        const size_t mode13 = find(ev, "video_mode", 0, "mode", 0x13);
        ASSERT_LT(mode13, ev.size());
        EXPECT_EQ(ticksBetween(ev, 0, mode13), c.ticks);
        EXPECT_GE(ev[mode13].t, vpc::fromSeconds(1.0) - kTickPeriod);
        EXPECT_LE(ev[mode13].t, vpc::fromSeconds(2.0) + kTickPeriod);
    }
}

// DOS's clock moves in steps of about 5.5 hundredths and can read exactly .50: a pause that
// starts on that reading, or whose wait for the half second ends on it, still lasts one to two
// seconds.
TEST(RunShow, TheStartupPauseLastsOneToTwoSecondsWhenTheClockReadsExactlyHalfASecond) {
    uint32_t half = vpc::ticksForTimeOfDay(*vpc::parseTimeOfDay("12:00:00"));
    while (vpc::timeOfDayFromTicks(half).hundredths != 50) ++half;
    ASSERT_LT(vpc::timeOfDayFromTicks(half - 1).hundredths, 50);
    for (uint32_t start : {half, half - 1, half - 3}) {
        SCOPED_TRACE(int(half - start));
        const auto run = runShowAtTicks(start);
        const auto& ev = run->trace.events();
        const size_t mode13 = find(ev, "video_mode", 0, "mode", 0x13);
        ASSERT_LT(mode13, ev.size());
        EXPECT_GE(ev[mode13].t, vpc::fromSeconds(1.0) - kTickPeriod);
        EXPECT_LE(ev[mode13].t, vpc::fromSeconds(2.0) + kTickPeriod);
    }
}

TEST(RunShow, KeysDuringTheShowAreThrownAwayAfterTheirPass) {
    const auto quiet = runShow("12:00:00.30");
    const auto keyed = runShow("12:00:00.30", {3.0, 3.01, 5.5});
    const auto& ev = keyed->trace.events();
    int reads = 0;
    for (size_t i = 0; i < ev.size(); ++i) {
        if (ev[i].ev != "key_press") continue;
        // The pass in which the key arrived ends with the flush that reads it.
        const size_t read = find(ev, "key_read", i);
        size_t nextPass = find(ev, "mark", i);
        while (nextPass < ev.size() && ev[nextPass].str("name") != "pass") {
            nextPass = find(ev, "mark", nextPass + 1);
        }
        EXPECT_LT(read, nextPass);
    }
    for (const auto& e : ev) reads += e.ev == "key_read";
    EXPECT_EQ(reads, 3);
    // Apart from the keys, the run is the same.
    auto withoutKeys = [](const std::vector<Event>& events) {
        std::vector<std::pair<std::string, Time>> out;
        for (const auto& e : events) {
            if (e.ev != "key_press" && e.ev != "key_read") out.emplace_back(e.ev, e.t);
        }
        return out;
    };
    const auto a = withoutKeys(quiet->trace.events());
    const auto b = withoutKeys(ev);
    ASSERT_EQ(a.size(), b.size());
    int differing = 0;
    for (size_t i = 0; i < a.size(); ++i) differing += a[i].first != b[i].first;
    EXPECT_EQ(differing, 0);
}

TEST(RunShow, AKeyDuringTheFadeJumpsToBlackAndIsFlushedBeforeTheFinalWait) {
    const auto quiet = runShow("12:00:00.30");
    const auto& q = quiet->trace.events();
    const size_t unhook = find(q, "vector_set", find(q, "vector_set", 0, "n", 0x1C) + 1, "n", 0x1C);
    // A key a few steps into the fade.
    const double keyAt = vpc::toSeconds(q[unhook].t) + 0.1;
    const auto keyed = runShow("12:00:00.30", {keyAt});
    const auto& ev = keyed->trace.events();
    const size_t press = find(ev, "key_press");
    const size_t mode3 = find(ev, "video_mode", press, "mode", 3);
    int writesAfterKey = 0;
    for (size_t i = press; i < mode3; ++i) writesAfterKey += ev[i].ev == "dac_write";
    EXPECT_EQ(writesAfterKey, 1);  // straight to black
    const size_t read = find(ev, "key_read", press);
    EXPECT_LT(read, mode3);
    EXPECT_EQ(find(ev, "key_read", read + 1), ev.size());
    EXPECT_EQ(keyed->out.result.returnCode, 0);
}

TEST(RunShow, WritingTheTraceDoesNotChangeTheTiming) {
    frontends::RunOptions options;
    options.startTicks = vpc::ticksForTimeOfDay(*vpc::parseTimeOfDay("12:00:00.30"));
    options.keys = {vpc::fromSeconds(5.0)};
    const Time untraced = frontends::runShowOnce(showPack(), options).endTime;
    vpc::TraceLog trace;
    options.trace = &trace;
    const Time traced = frontends::runShowOnce(showPack(), options).endTime;
    EXPECT_EQ(traced, untraced);
    EXPECT_EQ(trace.events().back().t, traced);
}

TEST(RunShow, TheSameOptionsGiveTheSameTraceByteForByte) {
    auto traceText = [] {
        char* buf = nullptr;
        size_t len = 0;
        std::FILE* f = open_memstream(&buf, &len);
        vpc::TraceFile trace(f);
        frontends::RunOptions options;
        options.startTicks = vpc::ticksForTimeOfDay(*vpc::parseTimeOfDay("23:59:58.70"));
        options.trace = &trace;
        options.keys = {vpc::fromSeconds(4.2)};
        frontends::runShowOnce(showPack(), options);
        std::fclose(f);
        std::string text(buf, len);
        std::free(buf);
        return text;
    };
    const std::string a = traceText();
    const std::string b = traceText();
    EXPECT_GT(a.size(), 1000u);
    EXPECT_TRUE(a == b) << "the two runs wrote different traces";
}

}  // namespace
