// Voices: waveforms, connection and feedback, rhythm mode, reset, the quiet shortcut, timers.
#include <gtest/gtest.h>

#include <algorithm>

#include "vpc/devices/opl2/opl2_chip.h"
#include "vpc/opl2_test_support.h"

namespace {

using namespace opl2test;

// F-number 0x200 in block 4 cycles every 2^20 / (0x200 * 16) = 128 samples exactly.
constexpr int kPeriodFnum = 0x200;
constexpr int kPeriodBlock = 4;
constexpr size_t kPeriod = 128;

// True when the samples after `settle` repeat exactly every `period`.
bool repeatsEvery(const std::vector<int16_t>& s, size_t period, size_t settle) {
    for (size_t i = settle; i + period < s.size(); ++i) {
        if (s[i] != s[i + period]) return false;
    }
    return true;
}

std::vector<int16_t> waveTone(bool enableSelect, int wave) {
    vpc::Opl2Chip chip;
    chip.writeRegister(0x01, enableSelect ? 0x20 : 0x00);
    OperatorFields carrier;
    carrier.wave = wave;
    programCarrierOnly(chip, 1, carrier);
    writeFrequency(chip, 1, 0x241, 4, true);
    return render(chip, 8192);
}

// Without register 0x01 bit 5 every operator plays a sine, whatever its waveform register holds.
class Opl2Waveform : public ::testing::TestWithParam<int> {};

TEST_P(Opl2Waveform, PlaysASineUnlessWaveformSelectIsEnabled) {
    const int wave = GetParam();
    const auto sine = waveTone(false, 0);
    EXPECT_EQ(waveTone(false, wave), sine);

    const auto shaped = waveTone(true, wave);
    const long negative =
        std::count_if(shaped.begin(), shaped.end(), [](int16_t v) { return v < 0; });
    const long zero = std::count_if(shaped.begin(), shaped.end(), [](int16_t v) { return v == 0; });
    const long n = long(shaped.size());
    switch (wave) {
        case 0:
            EXPECT_EQ(shaped, sine);
            break;
        case 1:  // half sine: no negative half
            EXPECT_EQ(negative, 0);
            EXPECT_NEAR(double(zero) / n, 0.5, 0.02);
            break;
        case 2:  // rectified: the negative half folded up, same energy as the sine
            EXPECT_EQ(negative, 0);
            EXPECT_NEAR(energy(shaped) / energy(sine), 1.0, 0.01);
            break;
        case 3:  // rising quarters only
            EXPECT_EQ(negative, 0);
            EXPECT_NEAR(double(zero) / n, 0.5, 0.02);
            EXPECT_NEAR(energy(shaped) / energy(sine), 0.5, 0.02);
            break;
    }
    if (wave != 0) {
        EXPECT_NE(shaped, sine);
    }
}

INSTANTIATE_TEST_SUITE_P(Waves, Opl2Waveform, ::testing::Values(0, 1, 2, 3));

// Clearing the enable bit leaves every operator's waveform as it was; waveform writes made while
// it is clear are dropped, not kept for when it is set again.
TEST(Opl2Waveform, ClearingTheEnableBitKeepsTheWaveformAndDropsWrites) {
    const auto negatives = [](const std::vector<int16_t>& v) {
        return std::count_if(v.begin(), v.end(), [](int16_t x) { return x < 0; });
    };
    vpc::Opl2Chip chip;
    chip.writeRegister(0x01, 0x20);
    OperatorFields carrier;
    carrier.wave = 1;
    programCarrierOnly(chip, 1, carrier);
    writeFrequency(chip, 1, 0x241, 4, true);
    EXPECT_EQ(negatives(render(chip, 4096)), 0);
    chip.writeRegister(0x01, 0x00);
    EXPECT_EQ(negatives(render(chip, 4096)), 0) << "still the half sine";
    chip.writeRegister(0xE0 + carrierOffset(1), 0x00);
    settle(chip);
    chip.writeRegister(0x01, 0x20);
    EXPECT_EQ(negatives(render(chip, 4096)), 0) << "the sine written meanwhile was dropped";
    chip.writeRegister(0xE0 + carrierOffset(1), 0x00);
    EXPECT_GT(negatives(render(chip, 4096)), 1000) << "taken once enabled";
}

// Connection 1 puts both operators side by side; connection 0 lets the modulator drive the
// carrier's phase, so a silent carrier silences the channel.
TEST(Opl2Connection, AdditiveHearsTheModulatorFrequencyModulationDoesNot) {
    for (int connection : {0, 1}) {
        vpc::Opl2Chip chip;
        OperatorFields mod;
        OperatorFields silent;
        silent.attack = 0;
        writeOperator(chip, modulatorOffset(0), mod);
        writeOperator(chip, carrierOffset(0), silent);
        chip.writeRegister(0xC0, static_cast<uint8_t>(connection));
        writeFrequency(chip, 0, 0x241, 4, true);
        const double level = rms(render(chip, 8192));
        if (connection == 1) {
            EXPECT_GT(level, 2000.0);
        } else {
            EXPECT_TRUE(onlySilentOperators(render(chip, 8192), 1));
        }
    }
}

TEST(Opl2Connection, ModulatorChangesTheTimbreButNotThePitch) {
    vpc::Opl2Chip plain;
    programCarrierOnly(plain, 0, OperatorFields{});
    writeFrequency(plain, 0, kPeriodFnum, kPeriodBlock, true);
    const auto sine = render(plain, 1 << 14);

    vpc::Opl2Chip fm;
    OperatorFields mod;
    mod.totalLevel = 16;
    writeOperator(fm, modulatorOffset(0), mod);
    writeOperator(fm, carrierOffset(0), OperatorFields{});
    fm.writeRegister(0xC0, 0x00);
    settle(fm);
    writeFrequency(fm, 0, kPeriodFnum, kPeriodBlock, true);
    const auto modulated = render(fm, 1 << 14);
    EXPECT_NE(modulated, sine);
    // From the second sample on: the first plays at full attenuation. Channel 0's modulator
    // takes the key-on a sample after its carrier, so the modulated voice repeats from the third.
    EXPECT_TRUE(repeatsEvery(sine, kPeriod, 1));
    EXPECT_TRUE(repeatsEvery(modulated, kPeriod, 2));
    EXPECT_FALSE(repeatsEvery(modulated, kPeriod / 2, 1));
}

// Feedback 0 leaves the modulator a sine; each step up changes its shape more, at the same pitch.
TEST(Opl2Feedback, StrengthensWithTheSettingAndKeepsThePitch) {
    std::vector<int16_t> sine;
    double previousDifference = 0;
    for (int fb = 0; fb <= 5; ++fb) {
        vpc::Opl2Chip chip;
        OperatorFields silent;
        silent.attack = 0;
        writeOperator(chip, modulatorOffset(5), OperatorFields{});
        writeOperator(chip, carrierOffset(5), silent);
        chip.writeRegister(0xC5, static_cast<uint8_t>(fb << 1 | 1));
        writeFrequency(chip, 5, kPeriodFnum, kPeriodBlock, true);
        const auto out = render(chip, 1 << 14);
        if (fb == 0) {
            sine = out;
            continue;
        }
        double difference = 0;
        for (size_t i = 0; i < out.size(); ++i) difference += std::abs(out[i] - sine[i]);
        EXPECT_GT(difference, previousDifference) << "feedback " << fb;
        previousDifference = difference;
        EXPECT_TRUE(repeatsEvery(out, kPeriod, 4 * kPeriod)) << "feedback " << fb;
    }
}

// Rhythm mode: each 0xBD key bit sounds its drum on the operators of channels 6-8.
struct DrumCase {
    const char* name;
    uint8_t keyBit;
    uint8_t offset;  // the operator the drum sounds through (the bass drum's carrier)
};

class Opl2Rhythm : public ::testing::TestWithParam<DrumCase> {};

void programDrums(vpc::Opl2Chip& chip, uint8_t silencedOffset) {
    for (uint8_t offset : {0x10, 0x13, 0x11, 0x14, 0x12, 0x15}) {
        OperatorFields f;
        if (offset == silencedOffset) f.attack = 0;
        writeOperator(chip, offset, f);
    }
    chip.writeRegister(0xC6, 0x00);
    writeFrequency(chip, 6, 0x157, 2, false);
    writeFrequency(chip, 7, 0x201, 2, false);
    writeFrequency(chip, 8, 0x157, 2, false);
    settle(chip);
}

TEST_P(Opl2Rhythm, DrumSoundsOnlyInRhythmModeAndThroughItsOperator) {
    const DrumCase c = GetParam();
    {
        vpc::Opl2Chip chip;
        programDrums(chip, 0xFF);
        chip.writeRegister(0xBD, static_cast<uint8_t>(0x20 | c.keyBit));
        EXPECT_GT(rms(render(chip, 8192)), 500.0) << c.name << " keyed in rhythm mode";
        chip.writeRegister(0xBD, 0x20);
        settle(chip);  // the snare drum and the cymbal take the key bits a sample late
        EXPECT_EQ(chip.envelopeStage(c.offset), vpc::Opl2Chip::EnvelopeStage::release);
    }
    {
        // Rhythm mode off: the key bits do nothing; channels 6-8 are three silent carriers.
        vpc::Opl2Chip chip;
        programDrums(chip, 0xFF);
        chip.writeRegister(0xBD, c.keyBit);
        EXPECT_TRUE(onlySilentOperators(render(chip, 8192), 3)) << c.name << " without rhythm mode";
    }
    {
        // The five drums silent, each doubled.
        vpc::Opl2Chip chip;
        programDrums(chip, c.offset);
        chip.writeRegister(0xBD, static_cast<uint8_t>(0x20 | c.keyBit));
        EXPECT_TRUE(onlySilentOperators(render(chip, 8192), 10))
            << c.name << " with its operator silent";
    }
}

INSTANTIATE_TEST_SUITE_P(Drums, Opl2Rhythm,
                         ::testing::Values(DrumCase{"bass drum", 0x10, 0x13},
                                           DrumCase{"snare drum", 0x08, 0x14},
                                           DrumCase{"tom-tom", 0x04, 0x12},
                                           DrumCase{"cymbal", 0x02, 0x15},
                                           DrumCase{"hi-hat", 0x01, 0x11}));

// The snare drum and hi-hat carry noise: unlike the tom-tom, their output never repeats with the
// channel's period.
TEST(Opl2Rhythm, SnareAndHiHatAreNoisyTomTomIsTonal) {
    auto renderDrum = [](uint8_t bit) {
        vpc::Opl2Chip chip;
        programDrums(chip, 0xFF);
        chip.writeRegister(0xBD, static_cast<uint8_t>(0x20 | bit));
        return render(chip, 1 << 15);
    };
    // Channel 8 at F-number 0x157, block 2 repeats every 2^20 / (0x157 * 4) = 764.3 samples.
    auto selfSimilarity = [](const std::vector<int16_t>& s, size_t lag) {
        double num = 0, den = 0;
        for (size_t i = 0; i + lag < s.size(); ++i) {
            num += double(s[i]) * s[i + lag];
            den += double(s[i]) * s[i];
        }
        return num / den;
    };
    const size_t period = 764;
    EXPECT_GT(selfSimilarity(renderDrum(0x04), period), 0.9) << "tom-tom";
    EXPECT_LT(selfSimilarity(renderDrum(0x08), period), 0.5) << "snare drum";
    EXPECT_LT(selfSimilarity(renderDrum(0x01), period), 0.5) << "hi-hat";
}

// The tonal drums are the channel's own operators heard at twice the level: the bass drum is
// channel 6 as a melodic voice, the tom-tom channel 8's modulator alone.
TEST(Opl2Rhythm, BassDrumAndTomTomAreTheirOperatorsDoubled) {
    struct Tonal {
        int channel;
        uint8_t keyBit;
        uint8_t connection;  // for the melodic reference: 1 lets the modulator be heard alone
        bool silenceCarrier;
    };
    for (const Tonal t : {Tonal{6, 0x10, 0x00, false}, Tonal{8, 0x04, 0x01, true}}) {
        auto setup = [&](vpc::Opl2Chip& chip) {
            OperatorFields mod;
            mod.totalLevel = 12;
            mod.multiplier = 2;
            OperatorFields car;
            car.attack = t.silenceCarrier ? 0 : 15;
            writeOperator(chip, modulatorOffset(t.channel), mod);
            writeOperator(chip, carrierOffset(t.channel), car);
            chip.writeRegister(static_cast<uint8_t>(0xC0 + t.channel), t.connection);
        };
        vpc::Opl2Chip melodic;
        setup(melodic);
        writeFrequency(melodic, t.channel, 0x1C9, 3, true);
        const auto reference = render(melodic, 4096);

        vpc::Opl2Chip drums;
        setup(drums);
        writeFrequency(drums, t.channel, 0x1C9, 3, false);
        drums.writeRegister(0xBD, static_cast<uint8_t>(0x20 | t.keyBit));
        const auto drum = render(drums, 4096);
        ASSERT_GT(rms(reference), 500.0);
        for (size_t i = 0; i < drum.size(); ++i) {
            // The tom-tom's differ by the reference's silent carrier (0 or -1), doubled. (The
            // bass drum's modulator takes its key a sample after the carrier, so the bass drum
            // is the melodic voice doubled in level, not sample for sample: the chip's own
            // samples of it are in the chip's figures.)
            const int difference = drum[i] - 2 * reference[i];
            if (t.channel != 6) {
                ASSERT_TRUE(difference == 0 || difference == 2)
                    << "tom-tom sample " << i << ": " << difference;
            }
        }
        if (t.channel == 6) {
            EXPECT_NEAR(decibels(rms(drum), 2 * rms(reference)), 0.0, 0.05);
        }
    }
}

TEST(Opl2Reset, SilencesAndClearsEveryRegister) {
    vpc::Opl2Chip chip;
    for (int ch = 0; ch < 9; ++ch) {
        programCarrierOnly(chip, ch, OperatorFields{});
        writeFrequency(chip, ch, 0x200 + ch * 16, 4, true);
    }
    chip.writeRegister(0x02, 0xF0);
    chip.writeRegister(0x04, 0x01);
    render(chip, 4096);
    ASSERT_GT(rms(render(chip, 1024)), 1000.0);
    ASSERT_NE(chip.status(), 0);
    chip.reset();
    EXPECT_TRUE(chip.silent());
    EXPECT_EQ(chip.status(), 0);
    for (int reg = 0; reg < 256; ++reg) EXPECT_EQ(chip.registerImage(uint8_t(reg)), 0) << reg;
    EXPECT_EQ(rms(render(chip, 8192)), 0.0);
    EXPECT_EQ(chip.status(), 0) << "timers stopped";
}

// The shortcut for quiet operators (72 dB down or more: only their sign is left) must not change
// what comes out: a chip that goes silent between notes plays exactly as one that is kept busy
// by a channel that never leaves full attenuation.
TEST(Opl2Silence, FastPathGivesTheSameOutput) {
    auto play = [](bool keepBusy) {
        vpc::Opl2Chip chip;
        chip.writeRegister(0x01, 0x20);
        chip.writeRegister(0xBD, 0xC0);
        writeFrequency(chip, 7, 0x201, 2, false);
        writeFrequency(chip, 8, 0x157, 2, false);
        if (keepBusy) {
            // Keyed at attack rate 0 and F-number 0: never leaves full attenuation, and its
            // phase stays at 0, where a silent operator gives 0.
            OperatorFields stuck;
            stuck.attack = 0;
            writeOperator(chip, modulatorOffset(5), stuck);
            writeOperator(chip, carrierOffset(5), stuck);
            writeFrequency(chip, 5, 0, 3, true);
        }
        OperatorFields mod;
        mod.totalLevel = 10;
        mod.release = 12;
        mod.vibrato = true;
        mod.wave = 1;
        OperatorFields car;
        car.release = 11;
        car.tremolo = true;
        writeOperator(chip, modulatorOffset(0), mod);
        writeOperator(chip, carrierOffset(0), car);
        chip.writeRegister(0xC0, 0x0E);  // feedback 7, frequency modulation
        std::vector<int16_t> out;
        for (int note = 0; note < 4; ++note) {
            writeFrequency(chip, 0, 0x180 + note * 40, 4, true);
            auto on = render(chip, 3000 + note * 111);
            writeFrequency(chip, 0, 0x180 + note * 40, 4, false);
            auto off = render(chip, 9000 + note * 37);
            out.insert(out.end(), on.begin(), on.end());
            out.insert(out.end(), off.begin(), off.end());
        }
        // The hi-hat alone: its phase mixes in the cymbal operator's, which has run freely (never
        // keyed, so never reset) since power-on.
        const bool silentBeforeDrums = chip.silent();
        OperatorFields hat;
        hat.release = 13;
        writeOperator(chip, 0x11, hat);
        chip.writeRegister(0xBD, 0xE1);
        auto drum = render(chip, 2000);
        chip.writeRegister(0xBD, 0xE0);
        auto tail = render(chip, 2000);
        out.insert(out.end(), drum.begin(), drum.end());
        out.insert(out.end(), tail.begin(), tail.end());
        return std::make_pair(out, silentBeforeDrums);
    };
    const auto [quiet, wentSilent] = play(false);
    const auto [busy, stayedBusy] = play(true);
    EXPECT_TRUE(wentSilent);
    EXPECT_FALSE(stayedBusy);
    EXPECT_EQ(quiet, busy);
}

// Timer 1 overflows after (256 - preset) counts of 4 samples, timer 2 after counts of 16.
struct TimerCase {
    int timer;
    uint8_t preset;
};

class Opl2Timer : public ::testing::TestWithParam<TimerCase> {};

TEST_P(Opl2Timer, FlagRisesAtOverflowUnlessMasked) {
    const TimerCase c = GetParam();
    const int perCount = c.timer == 1 ? 4 : 16;
    const uint8_t start = c.timer == 1 ? 0x01 : 0x02;
    const uint8_t mask = c.timer == 1 ? 0x40 : 0x20;
    const uint8_t flag = c.timer == 1 ? 0x40 : 0x20;
    const int overflow = (256 - c.preset) * perCount;

    vpc::Opl2Chip chip;
    render(chip, 7);  // start off the timers' count boundary
    chip.writeRegister(c.timer == 1 ? 0x02 : 0x03, c.preset);
    chip.writeRegister(0x04, start);
    render(chip, size_t(overflow - perCount));
    EXPECT_EQ(chip.status(), 0) << "not yet";
    render(chip, size_t(perCount));
    EXPECT_EQ(chip.status(), 0x80 | flag);
    chip.writeRegister(0x04, 0x80);
    EXPECT_EQ(chip.status(), 0) << "cleared";
    render(chip, size_t(overflow));
    EXPECT_EQ(chip.status(), 0x80 | flag) << "reloaded from the preset and overflowed again";

    vpc::Opl2Chip masked;
    masked.writeRegister(c.timer == 1 ? 0x02 : 0x03, c.preset);
    masked.writeRegister(0x04, static_cast<uint8_t>(start | mask));
    render(masked, size_t(overflow * 3));
    EXPECT_EQ(masked.status(), 0);
}

INSTANTIATE_TEST_SUITE_P(Presets, Opl2Timer,
                         ::testing::Values(TimerCase{1, 0x00}, TimerCase{1, 0x9C},
                                           TimerCase{1, 0xFF}, TimerCase{2, 0x00},
                                           TimerCase{2, 0xC0}, TimerCase{2, 0xFF}));

}  // namespace
