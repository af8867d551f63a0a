// Output levels: total level, key scale level and tremolo.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "vpc/devices/opl2/opl2_chip.h"
#include "vpc/opl2_test_support.h"

namespace {

using namespace opl2test;

// The chip counts levels in binary: its "6 dB" is a factor of two (6.02 dB), so every nominal
// decibel of the datasheet is 1.0034 real ones.
constexpr double kChipDecibel = 20.0 * 0.30102999566398120 / 6.0;

double toneRms(const OperatorFields& carrier, int fnum, int block) {
    vpc::Opl2Chip chip;
    programCarrierOnly(chip, 2, carrier);
    writeFrequency(chip, 2, fnum, block, true);
    return rms(render(chip, 1 << 16));
}

class Opl2TotalLevel : public ::testing::TestWithParam<int> {};

TEST_P(Opl2TotalLevel, EachStepIsThreeQuartersOfADecibel) {
    const int tl = GetParam();
    OperatorFields loud;
    OperatorFields quiet;
    quiet.totalLevel = tl;
    const double drop = decibels(toneRms(loud, 0x200, 4), toneRms(quiet, 0x200, 4));
    // Below about 30 dB the few output steps left round every level down a little.
    EXPECT_NEAR(drop, 0.75 * tl * kChipDecibel, tl <= 40 ? 0.05 : 0.35);
}

INSTANTIATE_TEST_SUITE_P(Levels, Opl2TotalLevel,
                         ::testing::Values(1, 2, 3, 4, 7, 8, 16, 24, 32, 40, 48, 63));

// Key scale level: the datasheet's attenuation at 3 dB/octave for block 7, by the top four bits
// of the F-number; every block below takes off 3 dB (never below 0). Setting 1 is 3 dB/octave,
// 2 is half of it and 3 twice it.
constexpr double kKslBlock7_dB[16] = {0.000,  9.000,  12.000, 13.875, 15.000, 16.125,
                                      16.875, 17.625, 18.000, 18.750, 19.125, 19.500,
                                      19.875, 20.250, 20.625, 21.000};
constexpr double kKslScale[4] = {0.0, 1.0, 0.5, 2.0};

struct KslCase {
    int ksl;
    int block;
    int fnum;
};

class Opl2KeyScaleLevel : public ::testing::TestWithParam<KslCase> {};

TEST_P(Opl2KeyScaleLevel, AttenuatesAsTheDatasheetTable) {
    const KslCase c = GetParam();
    const double at3 = std::max(0.0, kKslBlock7_dB[c.fnum >> 6] - 3.0 * (7 - c.block));
    const double expected = at3 * kKslScale[c.ksl] * kChipDecibel;
    OperatorFields plain;
    OperatorFields scaled;
    scaled.keyScaleLevel = c.ksl;
    const double drop = decibels(toneRms(plain, c.fnum, c.block), toneRms(scaled, c.fnum, c.block));
    EXPECT_NEAR(drop, expected, expected < 30 ? 0.05 : 0.25);  // quiet tones are coarser
}

INSTANTIATE_TEST_SUITE_P(Settings, Opl2KeyScaleLevel,
                         ::testing::Values(KslCase{1, 7, 0x3FF}, KslCase{2, 7, 0x3FF},
                                           KslCase{3, 7, 0x3FF}, KslCase{1, 4, 0x241},
                                           KslCase{3, 4, 0x241}, KslCase{2, 6, 0x0C0},
                                           KslCase{1, 1, 0x3FF}, KslCase{3, 0, 0x3FF},
                                           KslCase{1, 5, 0x100}, KslCase{3, 2, 0x080},
                                           KslCase{3, 7, 0x040}, KslCase{1, 6, 0x2C0}));

// Tremolo: with the operator's tremolo bit the level swings by 4.8 dB (0xBD bit 7) or 1 dB,
// about 3.7 times a second.
TEST(Opl2Tremolo, DepthAndRateFollowRegisterBD) {
    for (bool deep : {false, true}) {
        vpc::Opl2Chip chip;
        chip.writeRegister(0xBD, deep ? 0x80 : 0x00);
        OperatorFields carrier;
        carrier.tremolo = true;
        programCarrierOnly(chip, 0, carrier);
        writeFrequency(chip, 0, 0x200, 6, true);  // 1.55 kHz: every 64-sample window holds a peak
        const auto samples = render(chip, 13440 * 3);
        std::vector<double> peaks;
        for (size_t start = 0; start + 64 <= samples.size(); start += 64) {
            int16_t peak = 0;
            for (size_t i = start; i < start + 64; ++i) {
                peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(samples[i])));
            }
            peaks.push_back(peak);
        }
        const auto [lo, hi] = std::minmax_element(peaks.begin(), peaks.end());
        EXPECT_NEAR(decibels(*hi, *lo), deep ? 4.8 : 1.0, deep ? 0.25 : 0.2);
        // The quietest windows recur once per tremolo cycle: count the minima.
        int minima = 0;
        for (size_t i = 0; i < peaks.size(); ++i) {
            if (peaks[i] == *lo && (i == 0 || peaks[i - 1] != *lo)) ++minima;
        }
        EXPECT_EQ(minima, 3) << "three cycles of 13,440 samples (3.7 Hz)";
    }
}

TEST(Opl2Tremolo, OperatorsWithoutTheBitAreSteady) {
    vpc::Opl2Chip chip;
    chip.writeRegister(0xBD, 0x80);
    programCarrierOnly(chip, 0, OperatorFields{});
    writeFrequency(chip, 0, 0x200, 6, true);
    const auto a = render(chip, 6720);
    const auto b = render(chip, 6720);
    EXPECT_NEAR(decibels(rms(a), rms(b)), 0.0, 0.01);
}

}  // namespace
