// A wait on status bits through pc::pollPortWhile is the loop of single reads it stands for: the
// same value returned, the clock at the same time, every event of the trace at the same time, on
// every profile, from every phase of the display frame, with ticks and frames falling due during
// the wait and interrupts on or off.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/program_harness.h"
#include "vpc/devices/vga.h"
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
// the wait and changes the text screen, so that the next frame is traced too.
std::vector<Time> gHandlerTimes;
void tickHandler() {
    gHandlerTimes.push_back(vpc::Machine::current().now());
    pc::portOut(kFreePort, uint8_t(gHandlerTimes.size()));
    pc::portIn(kStatus);
    pc::pokeb(pc::FarPtr{0, 0xB800}, uint8_t(gHandlerTimes.size()));
}

// Where a row's wait starts: one of the display's edges in a frame F, or a timer tick.
enum class Anchor { frame, retraceEnd, blankBefore, blankAfterEnd, hblankStart, lineEnd, tick };

Time anchorTime(Anchor a, uint64_t frame, uint64_t tick) {
    const Time f = Vga::frameTime(frame);
    const Time line = Vga::lineTime(1);
    switch (a) {
        case Anchor::frame:
            return f;
        case Anchor::retraceEnd:
            return f + Vga::lineTime(Vga::kRetraceLines);
        case Anchor::blankBefore:
            return Vga::frameTime(frame + 1) - Vga::lineTime(Vga::kBlankLinesBefore);
        case Anchor::blankAfterEnd:
            return f + Vga::lineTime(Vga::kBlankLinesAfter);
        case Anchor::hblankStart:  // in line 100
            return f + 100 * line + line * 640 / 800;
        case Anchor::lineEnd:  // of line 100
            return f + 101 * line;
        case Anchor::tick:
            return tick * kTickPeriod;
    }
    return 0;
}

struct Row {
    const char* name;
    uint16_t port;
    uint8_t mask, expected;
    Anchor anchor;
    int64_t offset;   // units from the anchor of the read numbered `onAnchor`
    int onAnchor;     // that read (1: the first) falls on anchor + offset
    bool interrupts;  // the flag during the wait
    bool tickInWait;  // a timer tick falls due during the wait; otherwise none near it
    int64_t lines;    // anchors in a frame: the anchor moved by this many lines
};

struct Outcome {
    uint8_t value = 0;
    Time start = 0, end = 0;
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

// Starts reading at `start` (exactly: the time before the first read) and waits.
Outcome wait(const vpc::Profile& profile, const Row& row, Time start, bool single) {
    ProgramHarness h;
    h.config.profile = &profile;
    gHandlerTimes.clear();
    Outcome out;
    const Time loop = vpc::cyclesToTime(profile.loopTurn_cycles, profile.cpu_hz);
    const Time port = vpc::nanosecondsToTime(profile.portAccess_ns);
    h.run([&](vpc::Machine& m) {
        pc::dosSetVector(0x1C, pc::handlerAddress(tickHandler));
        // Past the last tick before the start, then to the start in busy-loop turns and reads
        // of a free port (nothing falls due in between).
        const Time lastTick = start / kTickPeriod * kTickPeriod;
        while (m.now() <= lastTick) pc::spin();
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
        if (row.port == kDacData) pc::portOut(0x3C7, 0);  // red, green, blue of 0, then of 1
        if (row.port == kOplStatus) {
            // Timer 1 from 0: 256 counts of 80 us, its flags cleared first.
            for (const auto& [reg, value] : {std::pair{0x04, 0x80}, {0x02, 0x00}, {0x04, 0x01}}) {
                pc::portOut(0x388, uint8_t(reg));
                pc::portOut(0x389, uint8_t(value));
            }
        }
        if (!row.interrupts) pc::interruptsOff();
        out.start = m.now();
        if (single) {
            do {
                out.value = pc::portIn(row.port);
            } while ((out.value & row.mask) == row.expected);
        } else {
            out.value = pc::pollPortWhile(row.port, row.mask, row.expected);
        }
        out.end = m.now();
        pc::interruptsOn();
        pc::portOut(kFreePort, 0xEE);
    });
    out.trace = traceText(h.trace);
    out.handlerTimes = gHandlerTimes;
    return out;
}

// The frame (or tick) whose anchor gives a start with room before it to get there, and a tick
// inside the wait or none near it, as the row asks.
bool findStart(const vpc::Profile& profile, const Row& row, Time& start) {
    const Time loop = vpc::cyclesToTime(profile.loopTurn_cycles, profile.cpu_hz);
    const Time port = vpc::nanosecondsToTime(profile.portAccess_ns);
    const Time room = (loop + 2) * port + vpc::fromMicroseconds(2000);
    const Time frame = Vga::frameTime(1);
    for (uint64_t n = 8; n < 4000; ++n) {
        const Time a = anchorTime(row.anchor, n, n) + Time(row.lines * int64_t(Vga::lineTime(1)));
        const Time s = Time(int64_t(a) + row.offset) - Time(row.onAnchor) * port;
        const Time lastTick = s / kTickPeriod * kTickPeriod;
        const Time nextTick = lastTick + kTickPeriod;
        if (s - lastTick < room) continue;
        // No tick for two frames after the start (no wait here lasts as long), or one in the
        // first half frame of the wait, not at once (unless the row puts it on a read).
        if (row.tickInWait) {
            if (nextTick >= s + frame / 2) continue;
            if (row.anchor != Anchor::tick && nextTick < s + frame / 8) continue;
        } else if (nextTick < s + 2 * frame) {
            continue;
        }
        start = s;
        return true;
    }
    return false;
}

TEST(PortPolling, PollPortWhileIsTheLoopOfSingleReads) {
    const int64_t hblank = int64_t(Vga::lineTime(1) * 640 / 800);
    const Row rows[] = {
        // The wait for a retrace in progress to pass.
        {"in the retrace, first read on its start", kStatus, 0x08, 0x08, Anchor::frame, 0, 1, false,
         false, 0},
        {"in the retrace, third read on its end", kStatus, 0x08, 0x08, Anchor::retraceEnd, 0, 3,
         false, false, 0},
        {"in the retrace, first read a unit before its end", kStatus, 0x08, 0x08,
         Anchor::retraceEnd, -1, 1, false, false, 0},
        {"outside the retrace: at once", kStatus, 0x08, 0x08, Anchor::frame, 0, 1, false, false,
         100},
        // The wait for the next retrace to begin.
        {"from the middle of the picture", kStatus, 0x08, 0x00, Anchor::frame, hblank / 2, 1, false,
         false, 200},
        {"fifth read on the retrace's start", kStatus, 0x08, 0x00, Anchor::frame, 0, 5, false,
         false, 0},
        {"first read a unit before the retrace", kStatus, 0x08, 0x00, Anchor::frame, -1, 1, false,
         false, 0},
        {"first read on the retrace's end", kStatus, 0x08, 0x00, Anchor::retraceEnd, 0, 1, false,
         false, 0},
        {"from a horizontal blank", kStatus, 0x08, 0x00, Anchor::hblankStart, 7, 1, false, false,
         0},
        {"a tick during the wait, interrupts off", kStatus, 0x08, 0x00, Anchor::frame, 0, 1, false,
         true, 40},
        {"a tick during the wait, interrupts on", kStatus, 0x08, 0x00, Anchor::frame, 0, 1, true,
         true, 40},
        {"a tick on the fourth read, interrupts on", kStatus, 0x08, 0x00, Anchor::tick, 0, 4, true,
         true, 0},
        {"a tick on the fourth read, interrupts off", kStatus, 0x08, 0x00, Anchor::tick, 0, 4,
         false, true, 0},
        {"interrupts on, no tick", kStatus, 0x08, 0x00, Anchor::frame, 3, 1, true, false, 300},
        // Blanking, bit 0: the line's edges and the vertical blank around the retrace.
        {"until the line's blank, fourth read on it", kStatus, 0x01, 0x00, Anchor::hblankStart, 0,
         4, false, false, 0},
        {"while the line is blank, second read on its end", kStatus, 0x01, 0x01, Anchor::lineEnd, 0,
         2, true, false, 0},
        {"through the vertical blank and the frame event", kStatus, 0x01, 0x01, Anchor::blankBefore,
         0, 1, true, false, 0},
        {"the vertical blank's last unit", kStatus, 0x01, 0x01, Anchor::blankAfterEnd, -1, 1, false,
         false, 0},
        {"blank but no retrace: ends on the retrace", kStatus, 0x09, 0x01, Anchor::blankBefore, 5,
         1, false, false, 0},
        {"every bit clear: ends on the line's blank", kStatus, 0xFF, 0x00, Anchor::frame, 0, 1,
         true, false, 300},
        {"until blank, first read a unit before the vertical blank", kStatus, 0x01, 0x00,
         Anchor::blankBefore, -1, 1, false, false, 0},
        // Reads with an effect (the DAC's read index moves on) and a device that promises nothing
        // are made one at a time.
        {"the DAC's components until one is not 0", kDacData, 0xFF, 0x00, Anchor::frame, 0, 1,
         false, false, 100},
        {"the sound chip's timer flag", kOplStatus, 0xE0, 0x00, Anchor::frame, 0, 1, true, true, 0},
    };
    for (const vpc::Profile& profile : vpc::profiles()) {
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << profile.name << ": " << row.name);
            Time start = 0;
            ASSERT_TRUE(findStart(profile, row, start));
            const Outcome single = wait(profile, row, start, true);
            const Outcome polled = wait(profile, row, start, false);
            EXPECT_EQ(int(polled.value), int(single.value));
            EXPECT_NE(single.value & row.mask, row.expected);
            EXPECT_EQ(polled.end, single.end);
            EXPECT_EQ(polled.trace, single.trace);
            EXPECT_EQ(polled.handlerTimes, single.handlerTimes);
            // The row's situation came about: the tick's handler ran during the wait, or right
            // after it when the tick was held, or not near it at all.
            int during = 0, heldTillTheEnd = 0;
            for (Time t : single.handlerTimes) {
                during += t > single.start && t < single.end;
                heldTillTheEnd += t >= single.end && t < single.end + vpc::fromMicroseconds(200);
            }
            EXPECT_EQ(during, row.tickInWait && row.interrupts ? 1 : 0);
            EXPECT_EQ(heldTillTheEnd, row.tickInWait && !row.interrupts ? 1 : 0);
        }
    }
}

}  // namespace
