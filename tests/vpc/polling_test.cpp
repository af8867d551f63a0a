// The two waits the machine makes in one call are the loops of single calls they stand for:
// pc::pollPortWhile (a wait on status bits) and pc::dosPollTimeUntilChanged (a wait for the time
// of day to move on) give the same value, the clock at the same time and every event of the trace
// at the same time, on every profile, from every phase of the display frame and the timer tick,
// with ticks and frames falling due during the wait and interrupts on or off.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/program_harness.h"
#include "vpc/devices/vga.h"
#include "vpc/dos/time_of_day.h"
#include "vpc/pc_binding.h"
#include "vpc/profile.h"

namespace {

using testing_support::ProgramHarness;
using vpc::kTickPeriod;
using vpc::Time;
using vpc::Vga;

constexpr uint16_t kStatus = 0x3DA;
constexpr uint16_t kDacData = 0x3C9;
constexpr uint16_t kOplStatus = 0x388;
constexpr uint16_t kFreePort = 0x300;  // nothing decodes it: a write is only traced

// The timer tick's own handler leaves its time in the trace, reads the status in the middle of
// the wait, changes the text screen (so that the next frame is traced too) and may take a while.
std::vector<Time> gHandlerTimes;
uint32_t gHandlerTurns = 0;
void tickHandler() {
    gHandlerTimes.push_back(vpc::PcBinding::machine().now());
    pc::portOut(kFreePort, uint8_t(gHandlerTimes.size()));
    pc::portIn(kStatus);
    pc::pokeb(pc::FarPtr{0, 0xB800}, uint8_t(gHandlerTimes.size()));
    pc::busyLoop(gHandlerTurns);
}

// Where a row's wait starts: one of the display's edges in a frame, or a timer tick.
enum class Anchor { frame, retraceEnd, blankBefore, blankAfterEnd, hblankStart, lineEnd, tick };

Time anchorTime(Anchor a, uint64_t n) {
    const Time f = Vga::frameTime(n);
    const Time line = Vga::lineTime(1);
    switch (a) {
        case Anchor::frame:
            return f;
        case Anchor::retraceEnd:
            return f + Vga::lineTime(Vga::kRetraceLines);
        case Anchor::blankBefore:
            return Vga::frameTime(n + 1) - Vga::lineTime(Vga::kBlankLinesBefore);
        case Anchor::blankAfterEnd:
            return f + Vga::lineTime(Vga::kBlankLinesAfter);
        case Anchor::hblankStart:  // in line 100
            return f + 100 * line + line * 640 / 800;
        case Anchor::lineEnd:  // of line 100
            return f + 101 * line;
        case Anchor::tick:
            return n * kTickPeriod;
    }
    return 0;
}

// When the wait starts, and what comes near it.
struct Placing {
    Anchor anchor;
    int64_t offset;      // units from the anchor of the call numbered `onAnchor`
    int onAnchor;        // that call (1: the first) falls on anchor + offset
    bool tickInWait;     // a timer tick falls due in the first half frame of the wait; else none
                         // for two frames
    int64_t lines = 0;   // anchors in a frame: moved by this many lines
    uint64_t first = 8;  // the first frame or tick to look at
};

struct Outcome {
    uint32_t value = 0;
    Time start = 0, end = 0;  // of the wait; end: of the run when the time limit ended it
    std::string trace;
    std::vector<Time> handlerTimes;
};

std::string traceText(const vpc::TraceLog& log) {
    std::string out;
    for (const auto& e : log.events()) {
        out += std::to_string(e.t) + " " + e.ev;
        for (const auto& [k, v] : e.numbers) out += " " + k + "=" + std::to_string(v);
        for (const auto& [k, v] : e.texts) out += " " + k + "=" + v;
        out += "\n";
    }
    return out;
}

Time loopTurn(const vpc::Profile& p) {
    return vpc::cyclesToTime(p.loopTurn_cycles, p.cpu_hz);
}
Time portCycle(const vpc::Profile& p) {
    return vpc::nanosecondsToTime(p.portAccess_ns);
}

// The frame (or tick) whose anchor gives a start with room before it to get there, and a tick in
// the wait or none near it, as the row asks. `call` is what one call of the wait costs.
bool findStart(const vpc::Profile& profile, const Placing& at, Time call, Time& start) {
    const Time room = (loopTurn(profile) + 2) * portCycle(profile) + vpc::fromMicroseconds(2000);
    const Time frame = Vga::frameTime(1);
    for (uint64_t n = at.first; n < at.first + 4000; ++n) {
        const Time a = anchorTime(at.anchor, n) + Time(at.lines * int64_t(Vga::lineTime(1)));
        const Time s = Time(int64_t(a) + at.offset) - Time(at.onAnchor) * call;
        const Time lastTick = s / kTickPeriod * kTickPeriod;
        const Time nextTick = lastTick + kTickPeriod;
        if (s - lastTick < room) continue;
        if (at.anchor == Anchor::tick) {
            if (nextTick != n * kTickPeriod) continue;  // the tick anchored on comes next
        } else if (at.tickInWait) {
            if (nextTick < s + frame / 8 || nextTick >= s + frame / 2) continue;
        } else if (nextTick < s + 2 * frame) {
            continue;
        }
        start = s;
        return true;
    }
    return false;
}

// Runs `body` as the wait, which starts at `start` exactly (the time before its first call);
// `before` runs first, just after the last tick before the start.
struct WaitSetting {
    bool interrupts = true;
    Time timeLimit = 0;  // the run ends there (a wait that never ends); 0: no limit
    uint32_t startTicks = 0;
};

Outcome runWait(const vpc::Profile& profile, Time start, const WaitSetting& setting,
                const std::function<void()>& before, const std::function<uint32_t()>& body) {
    const bool interrupts = setting.interrupts;
    const Time timeLimit = setting.timeLimit;
    ProgramHarness h;
    h.config.profile = &profile;
    h.config.timeLimit = timeLimit;
    h.config.startTicks = setting.startTicks;
    if (timeLimit) h.expectedEnd = vpc::RunResult::End::timeLimit;
    gHandlerTimes.clear();
    Outcome out;
    const Time loop = loopTurn(profile);
    const Time port = portCycle(profile);
    const auto run = h.run([&](vpc::Machine& m) {
        pc::dosSetVector(0x1C, pc::handlerAddress(tickHandler));
        // Past the last tick before the start, then to the start in busy-loop turns and reads
        // of a free port (nothing falls due in between that takes time).
        const Time lastTick = start / kTickPeriod * kTickPeriod;
        while (m.now() <= lastTick) pc::spin();
        if (before) before();
        ASSERT_LT(m.now(), start);
        const Time distance = start - m.now();
        uint64_t reads = 0;
        while (reads < loop && (reads * port > distance || (distance - reads * port) % loop)) {
            ++reads;
        }
        ASSERT_LT(reads, loop) << "the start cannot be reached in whole loop turns and reads";
        pc::busyLoop(uint32_t((distance - reads * port) / loop));
        for (uint64_t i = 0; i < reads; ++i) pc::portIn(kFreePort);
        ASSERT_EQ(m.now(), start);
        if (!interrupts) pc::interruptsOff();
        out.start = m.now();
        out.value = body();
        out.end = m.now();
        pc::interruptsOn();
        pc::portOut(kFreePort, 0xEE);
    });
    if (timeLimit) out.end = run.endTime;
    out.trace = traceText(h.trace);
    out.handlerTimes = gHandlerTimes;
    return out;
}

// The row's situation came about: the tick's handler ran during the wait, or right after it when
// the tick was held, or not near it at all.
void expectTicks(const Outcome& o, bool tickInWait, bool interrupts) {
    int during = 0, heldTillTheEnd = 0;
    for (Time t : o.handlerTimes) {
        during += t > o.start && t < o.end;
        heldTillTheEnd += t >= o.end && t < o.end + vpc::fromMicroseconds(200);
    }
    EXPECT_EQ(during, tickInWait && interrupts ? 1 : 0);
    EXPECT_EQ(heldTillTheEnd, tickInWait && !interrupts ? 1 : 0);
}

void expectSame(const Outcome& polled, const Outcome& single) {
    EXPECT_EQ(polled.value, single.value);
    EXPECT_EQ(polled.end, single.end);
    EXPECT_EQ(polled.trace, single.trace);
    EXPECT_EQ(polled.handlerTimes, single.handlerTimes);
}

struct PortRow {
    const char* name;
    uint16_t port;
    uint8_t mask, expected;
    bool interrupts;
    Placing at;
    bool endless = false;  // the bits never change: the time limit ends the run
};

TEST(Polling, PollPortWhileIsTheLoopOfSingleReads) {
    const int64_t hblank = int64_t(Vga::lineTime(1) * 640 / 800);
    using A = Anchor;
    const PortRow rows[] = {
        // The wait for a retrace in progress to pass.
        {"in the retrace, first read on its start",
         kStatus,
         0x08,
         0x08,
         false,
         {A::frame, 0, 1, false}},
        {"in the retrace, third read on its end",
         kStatus,
         0x08,
         0x08,
         false,
         {A::retraceEnd, 0, 3, false}},
        {"in the retrace, first read a unit before its end",
         kStatus,
         0x08,
         0x08,
         false,
         {A::retraceEnd, -1, 1, false}},
        {"outside the retrace: at once", kStatus, 0x08, 0x08, false, {A::frame, 0, 1, false, 100}},
        // The wait for the next retrace to begin.
        {"from the middle of the picture",
         kStatus,
         0x08,
         0x00,
         false,
         {A::frame, hblank / 2, 1, false, 200}},
        {"fifth read on the retrace's start", kStatus, 0x08, 0x00, false, {A::frame, 0, 5, false}},
        {"first read a unit before the retrace",
         kStatus,
         0x08,
         0x00,
         false,
         {A::frame, -1, 1, false}},
        {"first read on the retrace's end",
         kStatus,
         0x08,
         0x00,
         false,
         {A::retraceEnd, 0, 1, false}},
        {"from a horizontal blank", kStatus, 0x08, 0x00, false, {A::hblankStart, 7, 1, false}},
        {"a tick during the wait, interrupts off",
         kStatus,
         0x08,
         0x00,
         false,
         {A::frame, 0, 1, true, 40}},
        {"a tick during the wait, interrupts on",
         kStatus,
         0x08,
         0x00,
         true,
         {A::frame, 0, 1, true, 40}},
        {"a tick on the fourth read, interrupts on",
         kStatus,
         0x08,
         0x00,
         true,
         {A::tick, 0, 4, true}},
        {"a tick on the fourth read, interrupts off",
         kStatus,
         0x08,
         0x00,
         false,
         {A::tick, 0, 4, true}},
        {"interrupts on, no tick", kStatus, 0x08, 0x00, true, {A::frame, 3, 1, false, 300}},
        // Blanking, bit 0: the line's edges and the vertical blank around the retrace.
        {"until the line's blank, fourth read on it",
         kStatus,
         0x01,
         0x00,
         false,
         {A::hblankStart, 0, 4, false}},
        {"while the line is blank, second read on its end",
         kStatus,
         0x01,
         0x01,
         true,
         {A::lineEnd, 0, 2, false}},
        {"through the vertical blank and the frame event",
         kStatus,
         0x01,
         0x01,
         true,
         {A::blankBefore, 0, 1, false}},
        {"the vertical blank's last unit",
         kStatus,
         0x01,
         0x01,
         false,
         {A::blankAfterEnd, -1, 1, false}},
        {"blank but no retrace: ends on the retrace",
         kStatus,
         0x09,
         0x01,
         false,
         {A::blankBefore, 5, 1, false}},
        {"every bit clear: ends on the line's blank",
         kStatus,
         0xFF,
         0x00,
         true,
         {A::frame, 0, 1, false, 300}},
        {"until blank, first read a unit before the vertical blank",
         kStatus,
         0x01,
         0x00,
         false,
         {A::blankBefore, -1, 1, false}},
        {"a bit that never comes: the time limit ends it",
         kStatus,
         0x80,
         0x00,
         true,
         {A::frame, 0, 1, false, 300},
         true},
        // Reads with an effect (the DAC's read index moves on) and a device that promises nothing
        // are made one at a time.
        {"the DAC's components until one is not 0",
         kDacData,
         0xFF,
         0x00,
         false,
         {A::frame, 0, 1, false, 100}},
        {"the sound chip's timer flag", kOplStatus, 0xE0, 0x00, true, {A::frame, 0, 1, true}},
    };
    for (const vpc::Profile& profile : vpc::profiles()) {
        for (const PortRow& row : rows) {
            SCOPED_TRACE(testing::Message() << profile.name << ": " << row.name);
            Time start = 0;
            ASSERT_TRUE(findStart(profile, row.at, portCycle(profile), start));
            auto setUp = [&] {
                if (row.port == kDacData) pc::portOut(0x3C7, 0);  // red, green, blue of 0, then 1
                if (row.port == kOplStatus) {
                    // Timer 1 from 0: 256 counts of 80 us, its flags cleared first.
                    for (const auto& [reg, value] :
                         {std::pair{0x04, 0x80}, {0x02, 0x00}, {0x04, 0x01}}) {
                        pc::portOut(0x388, uint8_t(reg));
                        pc::portOut(0x389, uint8_t(value));
                    }
                }
            };
            const Time limit = row.endless ? start + vpc::fromMicroseconds(30000) : 0;
            const WaitSetting setting{row.interrupts, limit};
            const Outcome single = runWait(profile, start, setting, nullptr, [&] {
                setUp();
                uint8_t v;
                do {
                    v = pc::portIn(row.port);
                } while ((v & row.mask) == row.expected);
                return v;
            });
            const Outcome polled = runWait(profile, start, setting, nullptr, [&] {
                setUp();
                return pc::pollPortWhile(row.port, row.mask, row.expected);
            });
            expectSame(polled, single);
            if (row.endless) {
                EXPECT_EQ(single.end, limit);
                continue;
            }
            EXPECT_NE(single.value & row.mask, row.expected);
            expectTicks(single, row.at.tickInWait, row.interrupts);
        }
    }
}

uint32_t packed(pc::DosTime t) {
    return uint32_t(t.hours) << 24 | uint32_t(t.minutes) << 16 | uint32_t(t.seconds) << 8 |
           t.hundredths;
}

struct TimeRow {
    const char* name;
    bool interrupts;
    Placing at;
    uint32_t startTicks = 0;
    uint32_t handler_us = 0;  // how long the tick's handler keeps busy
    bool lastIsNow = true;    // `last` is the time at the start; else another time
};

TEST(Polling, DosPollTimeUntilChangedIsTheLoopOfSingleCalls) {
    using A = Anchor;
    const int64_t ms = int64_t(vpc::fromMicroseconds(1000));
    const TimeRow rows[] = {
        {"first call on the tick", true, {A::tick, 0, 1, true}},
        {"fourth call on the tick", true, {A::tick, 0, 4, true}},
        {"third call a unit after the tick", true, {A::tick, 1, 3, true}},
        {"first call a unit before the tick", true, {A::tick, -1, 1, true}},
        {"from 30 ms before the tick, frames on the way", true, {A::tick, -30 * ms, 1, true}},
        {"a handler that takes a millisecond", true, {A::tick, -3 * ms, 1, true}, 0, 1000},
        {"across midnight", true, {A::tick, -ms, 2, true, 0, 9}, vpc::kTicksPerDay - 9},
        {"the last reading is not the time: one call", true, {A::tick, -ms, 1, true}, 0, 0, false},
        {"interrupts off: the time limit ends it", false, {A::tick, -ms, 1, true}},
    };
    for (const vpc::Profile& profile : vpc::profiles()) {
        const Time call = vpc::cyclesToTime(profile.serviceCall_cycles, profile.cpu_hz);
        for (const TimeRow& row : rows) {
            SCOPED_TRACE(testing::Message() << profile.name << ": " << row.name);
            Time start = 0;
            ASSERT_TRUE(findStart(profile, row.at, call, start));
            gHandlerTurns = uint32_t(vpc::fromMicroseconds(row.handler_us) / loopTurn(profile));
            const Time limit = row.interrupts ? 0 : start + vpc::fromMicroseconds(30000);
            pc::DosTime last;
            auto before = [&] {
                last = pc::dosGetTime();
                if (!row.lastIsNow) last.hours = uint8_t((last.hours + 1) % 24);
            };
            const WaitSetting setting{row.interrupts, limit, row.startTicks};
            const Outcome single = runWait(profile, start, setting, before, [&] {
                pc::DosTime t;
                do {
                    t = pc::dosGetTime();
                } while (t == last);
                return packed(t);
            });
            const Outcome polled = runWait(profile, start, setting, before, [&] {
                return packed(pc::dosPollTimeUntilChanged(last));
            });
            expectSame(polled, single);
            if (!row.interrupts) {
                EXPECT_EQ(single.end, limit);
                continue;
            }
            EXPECT_NE(single.value, packed(last));
            if (row.lastIsNow) {
                expectTicks(single, true, true);
            } else {
                EXPECT_EQ(single.end, start + call);
            }
            if (row.startTicks) {
                EXPECT_EQ(single.value, 0u) << "midnight: 00:00:00.00";
            }
        }
    }
    gHandlerTurns = 0;
}

}  // namespace
