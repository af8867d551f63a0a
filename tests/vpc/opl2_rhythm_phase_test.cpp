// Rhythm mode's metallic drums: the ring that the hi-hat and the cymbal take from bits of both
// their phase counters, sample for sample, and the cymbal's two levels.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "vpc/devices/opl2/opl2_chip.h"
#include "vpc/opl2_test_support.h"

namespace {

using namespace opl2test;

constexpr uint8_t kHiHatOffset = 0x11;   // channel 7's modulator
constexpr uint8_t kCymbalOffset = 0x15;  // channel 8's carrier

// The 10-bit phase of an operator `n` samples after its counter stood at 0: the chip's 19-bit
// step is ((F-number << block) >> 1) times the multiple, shifted down once more.
uint32_t phaseIndex(int fnum, int block, int multipleTimesTwo, long n) {
    const uint64_t step = ((((uint64_t(fnum) << block) >> 1) * uint64_t(multipleTimesTwo)) >> 1);
    return uint32_t((step * uint64_t(n)) >> 9) & 0x3FF;
}

// The ring: hi-hat bit 2 xor bit 7, or hi-hat bit 3 xor cymbal bit 5, or cymbal bit 3 xor bit 5.
uint32_t ring(uint32_t hh, uint32_t cy) {
    return (((hh >> 2) ^ (hh >> 7)) | ((hh >> 3) ^ (cy >> 5)) | ((cy >> 3) ^ (cy >> 5))) & 1;
}
// The combination without the cymbal's bit 5 in its middle term, to show a case tells them apart.
uint32_t ringWithoutCymbalBit5(uint32_t hh, uint32_t cy) {
    return (((hh >> 2) ^ (hh >> 7)) | (hh >> 3) | ((cy >> 3) ^ (cy >> 5))) & 1;
}

struct RingCase {
    int hhFnum, hhBlock, hhMultiple;  // channel 7 and the hi-hat's multiple (x 2)
    int cyFnum, cyBlock, cyMultiple;  // channel 8 and the cymbal's multiple (x 2)
};

// Channels 7 and 8 set, rhythm mode on, and one drum keyed at once (attack rate 15, total level
// 0). Every phase counter is at 0 on the first sample: the keyed drum's by its key-on, the other
// because the chip has only just been given an F-number. The cymbal (channel 8's carrier) takes
// its channel's F-number a sample after the hi-hat does, so its counter runs a sample behind.
std::vector<int16_t> playDrum(const RingCase& c, uint8_t keyBit, size_t n) {
    vpc::Opl2Chip chip;
    OperatorFields hat;
    hat.multiplier = c.hhMultiple / 2;
    OperatorFields cymbal;
    cymbal.multiplier = c.cyMultiple / 2;
    // Only the drum keyed sounds; the others are silent and add nothing.
    writeOperator(chip, kHiHatOffset, hat);
    writeOperator(chip, kCymbalOffset, cymbal);
    settle(chip);
    writeFrequency(chip, 7, c.hhFnum, c.hhBlock, false);
    writeFrequency(chip, 8, c.cyFnum, c.cyBlock, false);
    chip.writeRegister(0xBD, static_cast<uint8_t>(0x20 | keyBit));
    return render(chip, n);
}

// Multiples 1, 2 and 7 (the setting is the multiple; x 2 in the table for the phase sums).
const RingCase kRingCases[] = {
    {0x201, 2, 2, 0x157, 2, 2},   // voice 8 with a pitch
    {0x2AE, 3, 2, 0x1C9, 4, 4},   //
    {0x120, 5, 14, 0x3FF, 3, 2},  //
    {0x0C0, 1, 2, 0x2F0, 6, 14},  //
    {0x201, 2, 2, 0x000, 0, 2},   // voice 8 silent: the cymbal's bits stay 0
};

class Opl2HiHatRing : public ::testing::TestWithParam<RingCase> {};

// The hi-hat is in the negative half of its wave exactly when the ring is set, taking the
// cymbal's bits of the same sample.
TEST_P(Opl2HiHatRing, SignFollowsTheRingWithTheCymbalPhaseOfTheSameSample) {
    const RingCase c = GetParam();
    const size_t n = 8192;
    const auto out = playDrum(c, 0x01, n);
    int wrong = 0, lagMatters = 0, bit5Matters = 0;
    for (size_t i = 2; i < n; ++i) {
        const uint32_t hh = phaseIndex(c.hhFnum, c.hhBlock, c.hhMultiple, long(i));
        const uint32_t cyBefore = phaseIndex(c.cyFnum, c.cyBlock, c.cyMultiple, long(i) - 2);
        const uint32_t cyNow = phaseIndex(c.cyFnum, c.cyBlock, c.cyMultiple, long(i) - 1);
        const uint32_t expected = ring(hh, cyNow);
        // Doubled, the hi-hat's smallest level (sine index 0x34 at 0 dB) is over 2,000; the
        // silent drums add nothing.
        ASSERT_GT(std::abs(out[i]), 100) << "sample " << i;
        if (uint32_t(out[i] < 0) != expected) ++wrong;
        if (ring(hh, cyBefore) != expected) ++lagMatters;
        if (ringWithoutCymbalBit5(hh, cyNow) != expected) ++bit5Matters;
    }
    EXPECT_EQ(wrong, 0);
    if (c.cyFnum != 0) {
        EXPECT_GT(lagMatters, 0) << "the case tells the current sample from the previous one";
        EXPECT_GT(bit5Matters, 0) << "the case tells the cymbal's bit 5 from none";
    }
}

INSTANTIATE_TEST_SUITE_P(Phases, Opl2HiHatRing, ::testing::ValuesIn(kRingCases));

// The cymbal sits at the wave's peak: the positive one without the ring, the negative one with
// it (phase 0x100 or 0x300), reading the hi-hat's bits as they were on the sample before. At
// total level 0 that is +4,084 or the one's complement of 4,084, each doubled; the silent drums
// add nothing.
class Opl2CymbalLevel : public ::testing::TestWithParam<RingCase> {};

TEST_P(Opl2CymbalLevel, PositivePeakWithoutTheRingNegativePeakWithIt) {
    const RingCase c = GetParam();
    const size_t n = 8192;
    const auto out = playDrum(c, 0x02, n);
    constexpr int kPeak = 4084;
    int rung = 0;
    for (size_t i = 2; i < n; ++i) {
        const uint32_t hhBefore = phaseIndex(c.hhFnum, c.hhBlock, c.hhMultiple, long(i) - 1);
        const uint32_t cy = phaseIndex(c.cyFnum, c.cyBlock, c.cyMultiple, long(i) - 1);
        const int expected = ring(hhBefore, cy) ? 2 * ~kPeak : 2 * kPeak;
        rung += int(ring(hhBefore, cy));
        ASSERT_EQ(out[i], expected) << "sample " << i;
    }
    EXPECT_GT(rung, 0);
    EXPECT_LT(rung, int(n) - 2);
}

INSTANTIATE_TEST_SUITE_P(Phases, Opl2CymbalLevel, ::testing::ValuesIn(kRingCases));

}  // namespace
