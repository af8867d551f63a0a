// Pitch: a channel's tone is F-number x 49,716 Hz x 2^block / 2^20 x multiplier.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "vpc/devices/opl2/opl2_chip.h"
#include "vpc/opl2_test_support.h"

namespace {

using namespace opl2test;

struct ToneCase {
    int fnum;
    int block;
    int multiplierSetting;
    double multiplier;  // what the setting means: 0 is one half; 11, 13 and 14 repeat neighbours
    // The chip forms its 19-bit phase step as ((F-number << block) >> 1) times the multiple, a
    // half being one more shift down; this is how far the truncation puts the tone below the
    // exact F-number x 2^block x multiple, in cents.
    double cents;
};

class Opl2FrequencyTest : public ::testing::TestWithParam<ToneCase> {};

TEST_P(Opl2FrequencyTest, ToneFrequencyFollowsFnumberBlockAndMultiplier) {
    const ToneCase c = GetParam();
    SCOPED_TRACE(::testing::Message()
                 << "F-number " << c.fnum << " block " << c.block << " multiple " << c.multiplier);
    vpc::Opl2Chip chip;
    OperatorFields carrier;
    carrier.multiplier = c.multiplierSetting;
    programCarrierOnly(chip, 4, carrier);
    writeFrequency(chip, 4, c.fnum, c.block, true);
    const auto samples = render(chip, 1 << 18);  // about 5.3 seconds

    const double exact =
        c.fnum * kSampleRate_hz * std::ldexp(1.0, c.block) / 1048576.0 * c.multiplier;
    const double measured = zeroCrossingFrequency(samples);
    EXPECT_NEAR(1200.0 * std::log2(measured / exact), c.cents, 0.1) << "exact " << exact << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Tones, Opl2FrequencyTest,
                         ::testing::Values(ToneCase{0x241, 4, 1, 1.0, 0.0},     // A above middle C
                                           ToneCase{0x157, 4, 1, 1.0, 0.0},     // middle C
                                           ToneCase{0x157, 0, 1, 1.0, -5.05},   // 171 for 171.5
                                           ToneCase{0x157, 0, 0, 0.5, -15.21},  // 85 for 85.75
                                           ToneCase{0x0FF, 0, 1, 1.0, -6.80},   // 127 for 127.5
                                           ToneCase{0x3FF, 0, 1, 1.0, -1.69},   // 511 for 511.5
                                           ToneCase{0x1B1, 1, 0, 0.5, -4.00},   // 216 for 216.5
                                           ToneCase{0x287, 7, 1, 1.0, 0.0},     // highest block
                                           ToneCase{0x3FF, 5, 1, 1.0, 0.0},     // largest F-number
                                           ToneCase{0x200, 3, 0, 0.5, 0.0},     // an octave down
                                           ToneCase{0x1B1, 2, 0, 0.5, 0.0},     //
                                           ToneCase{0x1B1, 5, 2, 2.0, 0.0},     //
                                           ToneCase{0x181, 2, 7, 7.0, 0.0},     //
                                           ToneCase{0x100, 1, 10, 10.0, 0.0},   //
                                           ToneCase{0x100, 1, 11, 10.0, 0.0},   // 11 plays as 10
                                           ToneCase{0x2AA, 2, 13, 12.0, 0.0},   // 13 plays as 12
                                           ToneCase{0x0F0, 3, 14, 15.0, 0.0},   // 14 plays as 15
                                           ToneCase{0x0F0, 3, 15, 15.0, 0.0}));

// Vibrato swings the pitch by about 14 cents (0xBD bit 6 set) or 7 cents. The swing is the
// F-number's top three bits (or half of them), so it is 1/128 of the F-number (13.5 cents) when
// the F-number is a multiple of 128, as 0x300 is.
TEST(Opl2Vibrato, DepthFollowsRegisterBD) {
    for (bool deep : {false, true}) {
        vpc::Opl2Chip chip;
        chip.writeRegister(0xBD, deep ? 0x40 : 0x00);
        OperatorFields carrier;
        carrier.vibrato = true;
        carrier.multiplier = 4;
        programCarrierOnly(chip, 0, carrier);
        writeFrequency(chip, 0, 0x300, 4, true);
        const auto samples = render(chip, 8192 * 4);
        // Frequency over each stretch of 1,024 samples (one vibrato position).
        std::vector<double> pitch;
        for (size_t start = 0; start + 1024 <= samples.size(); start += 1024) {
            std::vector<int16_t> part(samples.begin() + long(start),
                                      samples.begin() + long(start + 1024));
            pitch.push_back(zeroCrossingFrequency(part));
        }
        const auto [lowest, highest] = std::minmax_element(pitch.begin(), pitch.end());
        const double swingCents = 1200.0 * std::log2(*highest / *lowest) / 2.0;
        EXPECT_NEAR(swingCents, deep ? 13.5 : 6.75, 0.5) << (deep ? "deep" : "shallow");
        // One cycle is eight windows of 1,024 samples (6.07 Hz): the pitch repeats after eight
        // and not after four.
        for (size_t i = 0; i + 8 < pitch.size(); ++i) {
            EXPECT_NEAR(pitch[i + 8] / pitch[i], 1.0, 1e-3) << "window " << i;
        }
        EXPECT_GT(std::abs(pitch[6] / pitch[2] - 1.0), 0.005);
    }
}

}  // namespace
