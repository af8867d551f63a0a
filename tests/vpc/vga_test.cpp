// The VGA as the show sees it: the DAC's index state machine, the retrace bit of every
// 70.086 Hz frame, the standard palettes of a mode set.
#include "vpc/devices/vga.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using vpc::Time;
using vpc::Vga;

TEST(Vga, FramesComeAt70Point086HzAndTheRetraceBitMarksTheirStart) {
    vpc::Memory memory;
    Vga vga(memory);
    const double rate =
        double(vpc::kUnitsPerSecond) / double(Vga::frameTime(1001) - Vga::frameTime(1));
    EXPECT_NEAR(rate * 1000, 70.086, 0.001);
    const Time f = Vga::frameTime(500);
    const Time line = Vga::lineTime(1);
    struct Case {
        Time t;
        bool retrace;
    };
    const Case cases[] = {{f - 1, false},
                          {f, true},
                          {f + line, true},
                          {f + 2 * line - 1, true},
                          {f + 2 * line + 1, false},
                          {f + 200 * line, false}};
    for (const Case& c : cases) {
        EXPECT_EQ((vga.portIn(0x3DA, c.t) & 0x08) != 0, c.retrace) << c.t - f;
    }
    EXPECT_EQ(Vga::frameAtOrAfter(f), 500u);
    EXPECT_EQ(Vga::frameAtOrAfter(f + 1), 501u);
}

// Input status 1 worked out from the frame and line lengths alone, as the display times it.
uint8_t statusAt(Time t) {
    const uint64_t n = Vga::frameAtOrAfter(t + 1) - 1;
    const Time since = t - Vga::frameTime(n);
    const Time toNext = Vga::frameTime(n + 1) - t;
    const Time line = Vga::lineTime(1);
    uint8_t status = since < Vga::lineTime(Vga::kRetraceLines) ? 0x08 : 0;
    const bool vblank = since < Vga::lineTime(Vga::kBlankLinesAfter) ||
                        toNext <= Vga::lineTime(Vga::kBlankLinesBefore);
    if (vblank || since % line >= line * 640 / 800) status |= 0x01;
    return status;
}

// The status register keeps the current frame's boundaries between reads; reads in time order,
// across frames, far ahead and back in time all give what the timing says.
TEST(Vga, TheStatusRegisterFollowsTheFrameTimingInAnyOrderOfReads) {
    vpc::Memory memory;
    Vga vga(memory);
    const Time line = Vga::lineTime(1);
    std::vector<Time> times;
    for (uint64_t frame : {0u, 1u, 2u, 500u, 100000u}) {
        const Time f = Vga::frameTime(frame);
        for (Time d : {Time(0), Time(1), line - 1, line, 2 * line - 1, 2 * line, 37 * line,
                       200 * line + line * 640 / 800, Vga::frameTime(1) - 12 * line,
                       Vga::frameTime(1) - 1}) {
            times.push_back(f + d);
        }
    }
    std::vector<Time> order = times;
    order.insert(order.end(), times.rbegin(), times.rend());
    int retraces = 0, blanks = 0;
    for (Time t : order) {
        SCOPED_TRACE(t);
        const uint8_t status = vga.portIn(0x3DA, t);
        EXPECT_EQ(status, statusAt(t));
        retraces += (status & 0x08) != 0;
        blanks += (status & 0x01) != 0;
    }
    EXPECT_GT(retraces, 0);
    EXPECT_GT(blanks, retraces);
}

// A wait on the status may skip the reads before the time the register promises: up to it the
// bits asked for keep their value; the retrace bit's promise ends on its edge exactly.
TEST(Vga, TheStatusKeepsTheBitsAskedForUntilThePromisedTime) {
    vpc::Memory memory;
    Vga vga(memory);
    const Time line = Vga::lineTime(1);
    for (uint64_t frame : {0u, 1u, 500u, 100000u}) {
        const Time f = Vga::frameTime(frame);
        const Time next = Vga::frameTime(frame + 1);
        for (Time t : {f, f + 1, f + 2 * line - 1, f + 2 * line, f + 37 * line - 1, f + 37 * line,
                       f + 200 * line, f + 200 * line + line * 640 / 800 - 1,
                       f + 200 * line + line * 640 / 800, next - 12 * line - 1, next - 12 * line,
                       next - 1}) {
            for (uint8_t mask : {0x01, 0x08, 0x09, 0xFF, 0x06}) {
                SCOPED_TRACE(testing::Message()
                             << "frame " << frame << " +" << t - f << " mask " << int(mask));
                const Time until = vga.steadyUntil(0x3DA, mask, t);
                const uint8_t bits = statusAt(t) & mask;
                if (!(mask & 0x09)) {
                    EXPECT_EQ(until, vpc::kNever);
                    EXPECT_EQ(bits, 0);
                    continue;
                }
                ASSERT_GT(until, t);
                EXPECT_LE(until, next);
                for (int k = 1; k <= 16; ++k) {
                    const Time u = t + (until - 1 - t) * k / 16;
                    EXPECT_EQ(statusAt(u) & mask, bits) << "at +" << u - t;
                }
                if (mask == 0x08) {
                    EXPECT_NE(statusAt(until) & mask, bits);
                }
            }
        }
    }
    // Other ports promise nothing: a read of the DAC's data moves its index on.
    EXPECT_EQ(vga.steadyUntil(0x3C9, 0xFF, 1000), 1000u);
    EXPECT_EQ(vga.steadyUntil(0x3C8, 0xFF, 1000), 1000u);
}

TEST(Vga, TheDacTakesRedGreenBlueAndMovesOnByItself) {
    vpc::Memory memory;
    Vga vga(memory);
    vga.setMode(0x13);
    vga.portOut(0x3C8, 254, 0);
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 0x47};  // the seventh wraps round to register 0
    for (uint8_t b : bytes) vga.portOut(0x3C9, b, 0);
    EXPECT_EQ(vga.dac()[254 * 3 + 2], 3);
    EXPECT_EQ(vga.dac()[255 * 3], 4);
    EXPECT_EQ(vga.dac()[0], 0x07);  // six bits only
    EXPECT_EQ(vga.dacWriteIndex(), 0);
    vga.portOut(0x3C7, 255, 0);
    EXPECT_EQ(vga.portIn(0x3C9, 0), 4);
    EXPECT_EQ(vga.portIn(0x3C9, 0), 5);
    EXPECT_EQ(vga.portIn(0x3C9, 0), 6);
}

TEST(Vga, AModeSetClearsMemoryAndLoadsTheStandardPalette) {
    vpc::Memory memory;
    Vga vga(memory);
    memory[vpc::kGraphicsBase + 100] = 9;
    vga.setMode(0x13);
    EXPECT_EQ(memory[vpc::kGraphicsBase + 100], 0);
    // Entry 6 is brown, 15 white, 31 the brightest grey.
    EXPECT_EQ(vga.dac()[6 * 3 + 1], 21);
    EXPECT_EQ(vga.dac()[15 * 3], 63);
    EXPECT_EQ(vga.dac()[31 * 3 + 2], 63);
    vga.setMode(0x03);
    EXPECT_EQ(memory[vpc::kTextBase], ' ');
    EXPECT_EQ(memory[vpc::kTextBase + 1], 0x07);
    // Text colour 6 shows DAC register 20: brown.
    const int reg = Vga::textColourRegister(6);
    EXPECT_EQ(reg, 0x14);
    EXPECT_EQ(vga.dac()[reg * 3], 42);
    EXPECT_EQ(vga.dac()[reg * 3 + 1], 21);
    EXPECT_EQ(vga.dac()[reg * 3 + 2], 0);
}

}  // namespace

namespace {

TEST(Vga, PictureBytesChangeWithTheModeTheDacAndTheModesMemoryOnly) {
    vpc::Memory memory;
    Vga vga(memory);
    vga.setMode(0x13);
    EXPECT_TRUE(vga.takeBytesChanged());  // the first look: nothing to compare with
    const uint8_t rgb[3] = {1, 2, 3};
    struct Step {
        const char* name;
        std::function<void()> change;
        bool changed;
    };
    const Step steps[] = {
        {"nothing", [] {}, false},
        {"a pixel", [&] { memory.data()[vpc::kGraphicsBase + 1234] ^= 1; }, true},
        {"the same pixel rewritten", [&] {}, false},
        {"the last pixel", [&] { memory.data()[vpc::kGraphicsBase + 63999] ^= 1; }, true},
        {"past the picture", [&] { memory.data()[vpc::kGraphicsBase + 64000] ^= 1; }, false},
        {"a DAC entry", [&] { vga.setDacBlock(255, 1, rgb); }, true},
        {"the same DAC entry", [&] { vga.setDacBlock(255, 1, rgb); }, false},
        {"text mode", [&] { vga.setMode(0x03); }, true},
        {"a cell", [&] { memory.data()[vpc::kTextBase + 3999] ^= 1; }, true},
        {"graphics memory in text mode", [&] { memory.data()[vpc::kGraphicsBase] ^= 1; }, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.change();
        EXPECT_EQ(vga.takeBytesChanged(), s.changed);
    }
}

}  // namespace
