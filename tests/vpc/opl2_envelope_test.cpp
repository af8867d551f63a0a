// Envelope generator: attack, decay, sustain and release times and steps.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vpc/devices/opl2/opl2_chip.h"
#include "vpc/opl2_test_support.h"

namespace {

using namespace opl2test;
using Stage = vpc::Opl2Chip::EnvelopeStage;

constexpr int kChannel = 3;

// The key scale number a channel setting gives with the key scale rate bit set:
// block * 2 + F-number bit 9.
struct KeyScale {
    int block;
    int fnum;
};
constexpr KeyScale kKeyScale[4] = {{0, 0x100}, {0, 0x200}, {1, 0x100}, {1, 0x200}};

// The datasheet gives its times at a 3.6 MHz master clock, 50,000 samples a second: a time in
// milliseconds is that many times 50 samples, at any clock.
constexpr double kSamplesPerDatasheetMs = 50.0;

struct TimeCase {
    int rate;      // the 4-bit register setting
    int keyScale;  // 0-3, added to 4 x rate
    double datasheet_ms;
};

void keyOnVoice(vpc::Opl2Chip& chip, OperatorFields f, int keyScale) {
    f.keyScaleRate = keyScale != 0;
    programCarrierOnly(chip, kChannel, f);
    writeFrequency(chip, kChannel, kKeyScale[keyScale].fnum, kKeyScale[keyScale].block, true);
}

// The envelope moves on sub-steps of its rate's period (2^(12 - rate / 4) samples, at least 1),
// so where in its period a key-on falls shifts a time by up to one of them; the datasheet
// rounds to a hundredth of a millisecond, half a sample.
double subStep(int effectiveRate) {
    const int n = effectiveRate >> 2;
    return n < 12 ? std::ldexp(1.0, 12 - n) : 1.0;
}

uint16_t attenuation(const vpc::Opl2Chip& chip) {
    return chip.envelopeAttenuation(carrierOffset(kChannel));
}

// Attack, from silence to full level: the datasheet's "0-100 %" time.
class Opl2AttackTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(Opl2AttackTime, MatchesDatasheetWithinOneSubStep) {
    const TimeCase c = GetParam();
    vpc::Opl2Chip chip;
    OperatorFields f;
    f.attack = c.rate;
    keyOnVoice(chip, f, c.keyScale);
    ASSERT_EQ(chip.envelopeStage(carrierOffset(kChannel)), Stage::attack);
    ASSERT_EQ(attenuation(chip), vpc::Opl2Chip::kMaxAttenuation);
    long samples = 0;
    while (chip.envelopeStage(carrierOffset(kChannel)) == Stage::attack && samples < 1000000) {
        chip.generateSample();
        ++samples;
    }
    EXPECT_EQ(attenuation(chip), 0);
    const double expected = c.datasheet_ms * kSamplesPerDatasheetMs;
    EXPECT_NEAR(double(samples), expected, subStep(c.rate * 4 + c.keyScale) + 1.0);
    EXPECT_NEAR(double(samples) / expected, 1.0, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Rates, Opl2AttackTime,
                         ::testing::Values(TimeCase{1, 0, 2826.24}, TimeCase{2, 0, 1413.12},
                                           TimeCase{3, 1, 563.20}, TimeCase{4, 0, 353.28},
                                           TimeCase{5, 1, 140.80}, TimeCase{6, 0, 88.32},
                                           TimeCase{6, 2, 58.88}, TimeCase{8, 0, 22.08},
                                           TimeCase{9, 3, 6.24}, TimeCase{10, 0, 5.52},
                                           TimeCase{11, 2, 1.84}, TimeCase{12, 0, 1.40}));

// The envelope takes a key-on from the sample after the write: at rate 15 that sample still
// plays at full attenuation and the next at full level.
TEST(Opl2Attack, RateFifteenIsImmediateAndRateZeroNeverStarts) {
    vpc::Opl2Chip chip;
    OperatorFields f;
    f.attack = 15;
    keyOnVoice(chip, f, 0);
    EXPECT_EQ(attenuation(chip), vpc::Opl2Chip::kMaxAttenuation);
    EXPECT_EQ(chip.generateSample(), 0) << "phase 0 at full attenuation";
    EXPECT_EQ(attenuation(chip), 0);
    EXPECT_GT(chip.generateSample(), 0);
    OperatorFields still;
    still.attack = 0;
    vpc::Opl2Chip other;
    keyOnVoice(other, still, 3);
    render(other, 100000);
    EXPECT_EQ(other.envelopeAttenuation(carrierOffset(kChannel)), vpc::Opl2Chip::kMaxAttenuation);
    EXPECT_EQ(other.envelopeStage(carrierOffset(kChannel)), Stage::attack);
}

// Release from full level to silence. Decay, sustain and release add one unit a step below rate
// 48, and the attenuation jumps to the maximum once it reaches 0x1F8: 504 steps. Rate 4n + k
// steps on 4 + k of every 8 sub-steps of 2^(12 - n) samples. The datasheet's table counts 480
// steps, so its release times are 5 % shorter than the chip's at every rate.
double releaseSamples(int effectiveRate) {
    const int n = effectiveRate >> 2;
    return 504.0 * std::ldexp(1.0, 12 - n) * 8.0 / (4 + (effectiveRate & 3));
}

long samplesToSilence(vpc::Opl2Chip& chip) {
    long samples = 0;
    while (attenuation(chip) < vpc::Opl2Chip::kMaxAttenuation && samples < 4000000) {
        chip.generateSample();
        ++samples;
    }
    return samples;
}

class Opl2ReleaseTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(Opl2ReleaseTime, TakesFiveHundredAndFourStepsFivePercentOverTheDatasheet) {
    const TimeCase c = GetParam();
    const int rate = c.rate * 4 + c.keyScale;
    SCOPED_TRACE(::testing::Message() << "rate " << rate);
    vpc::Opl2Chip chip;
    OperatorFields f;
    f.release = c.rate;
    keyOnVoice(chip, f, c.keyScale);
    render(chip, 10);
    ASSERT_EQ(attenuation(chip), 0);
    writeFrequency(chip, kChannel, kKeyScale[c.keyScale].fnum, kKeyScale[c.keyScale].block, false);
    ASSERT_EQ(chip.envelopeStage(carrierOffset(kChannel)), Stage::release);
    const long samples = samplesToSilence(chip);
    // Where the key-off falls in the pattern moves the first step by up to two sub-steps.
    EXPECT_NEAR(double(samples), releaseSamples(rate), 2.0 * subStep(rate) + 1.0);
    EXPECT_NEAR(double(samples) / (c.datasheet_ms * kSamplesPerDatasheetMs), 1.05, 0.002);
    EXPECT_TRUE(chip.silent());
}

INSTANTIATE_TEST_SUITE_P(Rates, Opl2ReleaseTime,
                         ::testing::Values(TimeCase{1, 0, 39280.64}, TimeCase{3, 0, 9820.16},
                                           TimeCase{4, 1, 3927.04}, TimeCase{5, 0, 2455.04},
                                           TimeCase{7, 0, 613.76}, TimeCase{8, 2, 204.48},
                                           TimeCase{9, 0, 153.44}, TimeCase{10, 3, 43.84},
                                           TimeCase{11, 0, 38.36}));

// The fast rates, where the sub-step is one sample: rates 48-59 step 1, 2 or 4 units on 4-7 of
// every 8 samples, and rates 60-63 all step 4 units on every sample (never more), so that a
// release from full level takes 126 samples and a decay to sustain level 15 (93 dB) 124.
struct FastCase {
    int rate;
    int keyScale;
    bool decay;  // decay to sustain level 15 instead of release to silence
    double expected_ms;
};

class Opl2FastEnvelope : public ::testing::TestWithParam<FastCase> {};

TEST_P(Opl2FastEnvelope, TimeInMilliseconds) {
    const FastCase c = GetParam();
    SCOPED_TRACE(::testing::Message()
                 << (c.decay ? "decay" : "release") << " rate " << c.rate * 4 + c.keyScale);
    vpc::Opl2Chip chip;
    OperatorFields f;
    f.decay = c.decay ? c.rate : 0;
    f.sustain = c.decay ? 15 : 0;
    f.release = c.decay ? 0 : c.rate;
    keyOnVoice(chip, f, c.keyScale);
    chip.generateSample();
    ASSERT_EQ(attenuation(chip), 0);
    long samples = 0;
    if (c.decay) {
        while (chip.envelopeStage(carrierOffset(kChannel)) == Stage::decay && samples < 100000) {
            chip.generateSample();
            ++samples;
        }
        EXPECT_EQ(attenuation(chip), 496);
    } else {
        writeFrequency(chip, kChannel, kKeyScale[c.keyScale].fnum, kKeyScale[c.keyScale].block,
                       false);
        samples = samplesToSilence(chip);
    }
    EXPECT_NEAR(double(samples) / kSampleRate_hz * 1000.0, c.expected_ms, 0.061)
        << samples << " samples";
}

INSTANTIATE_TEST_SUITE_P(
    Rates, Opl2FastEnvelope,
    ::testing::Values(FastCase{15, 3, false, 2.534}, FastCase{15, 2, false, 2.534},
                      FastCase{15, 1, false, 2.534}, FastCase{15, 0, false, 2.534},
                      FastCase{14, 3, false, 2.896}, FastCase{14, 1, false, 4.055},
                      FastCase{14, 0, false, 5.069}, FastCase{13, 3, false, 5.793},
                      FastCase{13, 0, false, 10.137}, FastCase{12, 0, false, 20.275},
                      FastCase{15, 3, true, 2.494}, FastCase{15, 0, true, 2.494},
                      FastCase{14, 2, true, 3.326}));

// The last attenuation below the maximum that a release passes through: the step that reaches
// 0x1F8 or more lands on 511 instead.
struct JumpCase {
    int rate;
    int keyScale;
    uint16_t lastBelow;
};

class Opl2JumpToSilence : public ::testing::TestWithParam<JumpCase> {};

TEST_P(Opl2JumpToSilence, ReleasePassesStraightFromBelow0x1F8To511) {
    const JumpCase c = GetParam();
    SCOPED_TRACE(::testing::Message() << "rate " << c.rate * 4 + c.keyScale);
    vpc::Opl2Chip chip;
    OperatorFields f;
    f.release = c.rate;
    keyOnVoice(chip, f, c.keyScale);
    chip.generateSample();
    writeFrequency(chip, kChannel, kKeyScale[c.keyScale].fnum, kKeyScale[c.keyScale].block, false);
    uint16_t lastBelow = 0;
    for (long i = 0; i < 100000 && attenuation(chip) < vpc::Opl2Chip::kMaxAttenuation; ++i) {
        lastBelow = attenuation(chip);
        chip.generateSample();
    }
    EXPECT_EQ(attenuation(chip), vpc::Opl2Chip::kMaxAttenuation);
    EXPECT_EQ(lastBelow, c.lastBelow);
    EXPECT_TRUE(chip.silent()) << "a silent operator as soon as it jumps";
}

INSTANTIATE_TEST_SUITE_P(Rates, Opl2JumpToSilence,
                         ::testing::Values(JumpCase{8, 0, 503}, JumpCase{12, 3, 503},
                                           JumpCase{13, 0, 502}, JumpCase{14, 2, 500},
                                           JumpCase{15, 3, 500}));

// The fine structure of a rate: measured on the chip, the attenuation steps of rates 36-45 come
// at these intervals (in samples), repeating.
struct StepCase {
    int rate;
    int keyScale;
    std::vector<int> cycle;
};

class Opl2StepPattern : public ::testing::TestWithParam<StepCase> {};

TEST_P(Opl2StepPattern, DecayStepsComeAtMeasuredIntervals) {
    const StepCase c = GetParam();
    vpc::Opl2Chip chip;
    OperatorFields f;
    f.decay = c.rate;
    f.sustain = 15;
    keyOnVoice(chip, f, c.keyScale);
    chip.generateSample();  // the immediate attack
    std::vector<int> intervals;
    uint16_t last = attenuation(chip);
    int since = 0;
    while (intervals.size() < 40) {
        chip.generateSample();
        ++since;
        const uint16_t now = attenuation(chip);
        if (now != last) {
            ASSERT_EQ(now, last + 1) << "one unit per step";
            intervals.push_back(since);
            since = 0;
            last = now;
        }
    }
    // Skip the first interval (it starts at key-on, not at a step), then find the rotation of
    // the cycle that the steps follow.
    const size_t n = c.cycle.size();
    bool matched = false;
    for (size_t rot = 0; rot < n && !matched; ++rot) {
        bool all = true;
        for (size_t i = 1; i < intervals.size(); ++i) {
            if (intervals[i] != c.cycle[(i + rot) % n]) all = false;
        }
        matched = all;
    }
    EXPECT_TRUE(matched) << "rate " << c.rate * 4 + c.keyScale << ": got "
                         << ::testing::PrintToString(intervals);
}

INSTANTIATE_TEST_SUITE_P(Rates, Opl2StepPattern,
                         ::testing::Values(StepCase{9, 0, {16}}, StepCase{9, 1, {16, 16, 16, 8, 8}},
                                           StepCase{9, 2, {16, 8, 8, 16, 8, 8}},
                                           StepCase{9, 3, {16, 8, 8, 8, 8, 8, 8}},
                                           StepCase{10, 0, {8}}, StepCase{10, 1, {8, 8, 8, 4, 4}},
                                           StepCase{10, 2, {8, 4, 4, 8, 4, 4}},
                                           StepCase{10, 3, {8, 4, 4, 4, 4, 4, 4}},
                                           StepCase{11, 0, {4}}, StepCase{11, 1, {4, 4, 4, 2, 2}}));

// Decay stops at the sustain level (3 dB a step, setting 15 is 93 dB) while the envelope type
// bit holds it; without that bit the level falls on at the release rate though the key is down.
struct SustainCase {
    int sustain;
    bool hold;
    uint16_t expected;
};

class Opl2Sustain : public ::testing::TestWithParam<SustainCase> {};

TEST_P(Opl2Sustain, DecayEndsAtTheSustainLevelOrFallsThrough) {
    const SustainCase c = GetParam();
    vpc::Opl2Chip chip;
    OperatorFields f;
    f.decay = 12;
    f.sustain = c.sustain;
    f.release = 10;
    f.hold = c.hold;
    keyOnVoice(chip, f, 0);
    render(chip, 40000);
    EXPECT_EQ(attenuation(chip), c.expected);
    EXPECT_EQ(chip.envelopeStage(carrierOffset(kChannel)), Stage::sustain);
}

INSTANTIATE_TEST_SUITE_P(Levels, Opl2Sustain,
                         ::testing::Values(SustainCase{0, true, 0}, SustainCase{1, true, 16},
                                           SustainCase{7, true, 112}, SustainCase{14, true, 224},
                                           SustainCase{15, true, 496}, SustainCase{4, false, 511},
                                           SustainCase{15, false, 511}));

// Key-off starts the release from wherever the envelope is; release rate 0 holds the level.
TEST(Opl2KeyOff, ReleasesTheNoteAndSilencesTheOutput) {
    vpc::Opl2Chip chip;
    OperatorFields f;
    f.release = 8;
    keyOnVoice(chip, f, 0);
    const double sounding = rms(render(chip, 4096));
    EXPECT_GT(sounding, 1000.0);
    writeFrequency(chip, kChannel, kKeyScale[0].fnum, kKeyScale[0].block, false);
    EXPECT_EQ(chip.envelopeStage(carrierOffset(kChannel)), Stage::release);
    const double early = rms(render(chip, 2048));
    EXPECT_LT(early, sounding);
    EXPECT_GT(early, 0.0);
    render(chip, 20000);  // rate 32: 504 steps of 32 samples
    EXPECT_EQ(attenuation(chip), vpc::Opl2Chip::kMaxAttenuation);
    EXPECT_TRUE(onlySilentOperators(render(chip, 4096), 1));
    EXPECT_TRUE(chip.silent());
}

TEST(Opl2KeyOff, ReleaseRateZeroHoldsTheLevel) {
    vpc::Opl2Chip chip;
    OperatorFields f;
    f.sustain = 3;
    f.decay = 15;
    f.release = 0;
    keyOnVoice(chip, f, 0);
    render(chip, 1000);
    writeFrequency(chip, kChannel, kKeyScale[0].fnum, kKeyScale[0].block, false);
    render(chip, 100000);
    EXPECT_EQ(attenuation(chip), 48);
    EXPECT_FALSE(chip.silent());
}

// The envelope takes a key-on from the sample after the write: that sample plays at the level
// the operator had, and an attack at rates 60-63 is complete from the one after, whatever the
// level it starts from.
struct KeyOnDelayCase {
    int attack;
    int keyScale;
    bool fromSustain;  // key on again while holding sustain level 3 (attenuation 48)
};

class Opl2KeyOnDelay : public ::testing::TestWithParam<KeyOnDelayCase> {};

TEST_P(Opl2KeyOnDelay, AttackIsHeardFromTheSecondSample) {
    const KeyOnDelayCase c = GetParam();
    SCOPED_TRACE(::testing::Message() << "attack rate " << c.attack * 4 + c.keyScale
                                      << (c.fromSustain ? " from sustain" : " from silence"));
    vpc::Opl2Chip chip;
    OperatorFields f;
    f.attack = c.attack;
    f.decay = 15;
    f.sustain = 3;
    f.release = 0;
    f.keyScaleRate = true;
    programCarrierOnly(chip, kChannel, f);
    const KeyScale k = kKeyScale[c.keyScale];
    const uint16_t before = c.fromSustain ? 48 : vpc::Opl2Chip::kMaxAttenuation;
    if (c.fromSustain) {
        writeFrequency(chip, kChannel, k.fnum, k.block, true);
        render(chip, 1000);
        writeFrequency(chip, kChannel, k.fnum, k.block, false);
        ASSERT_EQ(attenuation(chip), 48);
    }
    writeFrequency(chip, kChannel, k.fnum, k.block, true);
    EXPECT_EQ(chip.envelopeStage(carrierOffset(kChannel)), Stage::attack);
    EXPECT_EQ(attenuation(chip), before) << "at the write";
    chip.generateSample();
    EXPECT_EQ(attenuation(chip), 0) << "after the first sample";
    EXPECT_EQ(chip.envelopeStage(carrierOffset(kChannel)), Stage::decay);
}

INSTANTIATE_TEST_SUITE_P(Rates, Opl2KeyOnDelay,
                         ::testing::Values(KeyOnDelayCase{15, 0, false},
                                           KeyOnDelayCase{15, 3, true}, KeyOnDelayCase{15, 0, true},
                                           KeyOnDelayCase{15, 2, false}));

// A new key-on restarts the attack from the current level, not from silence.
TEST(Opl2KeyOn, AttackStartsFromTheCurrentLevel) {
    vpc::Opl2Chip chip;
    OperatorFields f;
    f.attack = 4;
    f.release = 10;
    keyOnVoice(chip, f, 0);
    render(chip, 60000);
    ASSERT_LT(attenuation(chip), 40);
    writeFrequency(chip, kChannel, kKeyScale[0].fnum, kKeyScale[0].block, false);
    render(chip, 2000);
    const uint16_t released = attenuation(chip);
    ASSERT_GT(released, 40);
    writeFrequency(chip, kChannel, kKeyScale[0].fnum, kKeyScale[0].block, true);
    EXPECT_EQ(attenuation(chip), released);
    EXPECT_EQ(chip.envelopeStage(carrierOffset(kChannel)), Stage::attack);
}

}  // namespace

namespace {

// Key scale rate: the key scale number is block * 2 plus F-number bit 9 (bit 8 when 0x08 bit 6
// is set); without the operator's key scale rate bit only its top two bits count. It adds to
// 4 x the rate setting, here attack rate 4, so the attack times come from the datasheet's rates
// 16-31.
constexpr double kAttackRates16to31_ms[16] = {353.28, 281.60, 235.52, 199.68, 176.76, 140.80,
                                              117.76, 99.84,  88.32,  70.40,  58.88,  49.92,
                                              44.16,  35.20,  29.44,  24.96};

struct KeyScaleRateCase {
    bool keyScaleRate;
    bool noteSelect;
    int block;
    int fnum;
    int keyScale;  // what the chip should add to the rate
};

class Opl2KeyScaleRate : public ::testing::TestWithParam<KeyScaleRateCase> {};

TEST_P(Opl2KeyScaleRate, AttackSpeedsUpWithTheKeyScaleNumber) {
    const KeyScaleRateCase c = GetParam();
    vpc::Opl2Chip chip;
    chip.writeRegister(0x08, c.noteSelect ? 0x40 : 0x00);
    OperatorFields f;
    f.attack = 4;
    f.keyScaleRate = c.keyScaleRate;
    programCarrierOnly(chip, kChannel, f);
    writeFrequency(chip, kChannel, c.fnum, c.block, true);
    long samples = 0;
    while (chip.envelopeStage(carrierOffset(kChannel)) == Stage::attack && samples < 1000000) {
        chip.generateSample();
        ++samples;
    }
    const double expected = kAttackRates16to31_ms[c.keyScale] * kSamplesPerDatasheetMs;
    EXPECT_NEAR(double(samples), expected, subStep(16 + c.keyScale) + 1.0);
}

INSTANTIATE_TEST_SUITE_P(Settings, Opl2KeyScaleRate,
                         ::testing::Values(KeyScaleRateCase{false, false, 1, 0x3FF, 0},  // 3 >> 2
                                           KeyScaleRateCase{false, false, 2, 0x100, 1},  // 4 >> 2
                                           KeyScaleRateCase{false, false, 7, 0x200, 3},  // 15 >> 2
                                           KeyScaleRateCase{true, false, 3, 0x200, 7},
                                           KeyScaleRateCase{true, false, 3, 0x100, 6},
                                           KeyScaleRateCase{true, true, 3, 0x100,
                                                            7},  // bit 8 decides
                                           KeyScaleRateCase{true, true, 3, 0x200, 6},
                                           KeyScaleRateCase{true, false, 7, 0x3FF, 15},
                                           KeyScaleRateCase{true, false, 5, 0x080, 10}));

}  // namespace
