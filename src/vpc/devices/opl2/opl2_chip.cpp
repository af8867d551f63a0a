#include "vpc/devices/opl2/opl2_chip.h"

#include <algorithm>
#include <cmath>

namespace vpc {

namespace {

// The chip's two ROMs. The sine ROM holds a quarter wave as attenuation: -log2(sin x) in units
// of 1/256 (so 256 is 6.02 dB). The exponent ROM turns the fractional part of an attenuation
// back into a linear 10-bit mantissa, 2^(i/256) - 1; the whole part shifts it down.
std::array<uint16_t, 256> buildLogSine() {
    std::array<uint16_t, 256> table{};
    const double pi = std::acos(-1.0);
    for (int i = 0; i < 256; ++i) {
        const double s = std::sin((2.0 * i + 1.0) * pi / 1024.0);
        table[i] = static_cast<uint16_t>(std::lround(-std::log2(s) * 256.0));
    }
    return table;
}

std::array<uint16_t, 256> buildExponent() {
    std::array<uint16_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        table[i] = static_cast<uint16_t>(std::lround((std::exp2(i / 256.0) - 1.0) * 1024.0));
    }
    return table;
}

const std::array<uint16_t, 256> kLogSine = buildLogSine();
const std::array<uint16_t, 256> kExponent = buildExponent();

// The four waveforms over a whole cycle, read through the sine ROM: bit 15 is the sign, the rest
// the attenuation of the sine ROM (0x0C00 where a waveform is silent, enough to shift any level
// to 0).
constexpr uint16_t kSilentLevel = 0x0C00;
std::array<std::array<uint16_t, 1024>, 4> buildWaves() {
    std::array<std::array<uint16_t, 1024>, 4> waves{};
    for (uint32_t i = 0; i < 1024; ++i) {
        const bool secondHalf = (i & 0x200) != 0;
        const bool fallingQuarter = (i & 0x100) != 0;
        const uint16_t level = kLogSine[fallingQuarter ? (~i & 0xFF) : (i & 0xFF)];
        waves[0][i] = static_cast<uint16_t>(level | (secondHalf ? 0x8000 : 0));
        waves[1][i] = secondHalf ? kSilentLevel : level;
        waves[2][i] = level;
        waves[3][i] = fallingQuarter ? kSilentLevel : level;
    }
    return waves;
}
const std::array<std::array<uint16_t, 1024>, 4> kWaves = buildWaves();

// The exponent ROM as the output stage reads it: indexed by the fraction of an attenuation,
// giving the 13-bit magnitude before the whole part shifts it down.
std::array<uint16_t, 256> buildMagnitudes() {
    std::array<uint16_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        table[i] = static_cast<uint16_t>((kExponent[255 - i] | 0x400) << 1);
    }
    return table;
}
const std::array<uint16_t, 256> kMagnitude = buildMagnitudes();

// Frequency multiplier, doubled so that setting 0 (one half) stays an integer.
constexpr uint8_t kMultiplierTimesTwo[16] = {1,  2,  4,  6,  8,  10, 12, 14,
                                             16, 18, 20, 20, 24, 24, 30, 30};

// Key scale level ROM: attenuation at block 7 by the top four F-number bits, in units of
// 0.375 dB at 3 dB/octave; each block below takes off one octave (8 units).
constexpr uint8_t kKeyScaleLevel[16] = {0,  24, 32, 37, 40, 43, 45, 47,
                                        48, 50, 51, 52, 53, 54, 55, 56};
// How far the ROM value is shifted up for each key scale level setting, in envelope units
// (0.1875 dB): none, 3 dB/oct, 1.5 dB/oct, 6 dB/oct.
constexpr int kKeyScaleShift[4] = {-1, 1, 0, 2};

// The envelope advances on eight sub-steps of its period; the two low bits of the rate choose
// on how many of the eight (4, 5, 6 or 7) it moves.
constexpr uint8_t kRatePattern[4][8] = {
    {0, 1, 0, 1, 0, 1, 0, 1},
    {0, 1, 0, 1, 0, 1, 1, 1},
    {0, 1, 1, 1, 0, 1, 1, 1},
    {0, 1, 1, 1, 1, 1, 1, 1},
};

// Vibrato: eight positions of a triangle, in quarters of the F-number's top three bits.
constexpr int8_t kVibratoShape[8] = {0, 2, 4, 2, 0, -2, -4, -2};

// Rhythm-mode operators (numbers 0-17) and their key bits in register 0xBD.
constexpr int kBassDrumModulator = 12;  // offset 0x10
constexpr int kBassDrumCarrier = 15;    // offset 0x13
constexpr int kHiHat = 13;              // offset 0x11
constexpr int kSnareDrum = 16;          // offset 0x14
constexpr int kTomTom = 14;             // offset 0x12
constexpr int kCymbal = 17;             // offset 0x15

uint8_t rhythmKeyBit(int op) {
    switch (op) {
        case kBassDrumModulator:
        case kBassDrumCarrier:
            return 0x10;
        case kSnareDrum:
            return 0x08;
        case kTomTom:
            return 0x04;
        case kCymbal:
            return 0x02;
        case kHiHat:
            return 0x01;
        default:
            return 0;
    }
}

// The modulator of each channel (its carrier is the operator three further on).
constexpr int kModulatorOf[9] = {0, 1, 2, 6, 7, 8, 12, 13, 14};

// Operator number to register offset: six operators in each group of eight offsets.
constexpr uint8_t offsetOfOperator(int op) {
    return static_cast<uint8_t>((op / 6) * 8 + op % 6);
}

}  // namespace

Opl2Chip::Opl2Chip() {
    reset();
}

int Opl2Chip::operatorOfOffset(uint8_t offset) {
    if (offset >= 0x16 || (offset & 7) >= 6) return -1;
    return (offset >> 3) * 6 + (offset & 7);
}

int Opl2Chip::channelOfOperator(int op) {
    return (op / 6) * 3 + (op % 6) % 3;
}

uint8_t Opl2Chip::operatorRegister(uint8_t base, int op) const {
    return regs_[static_cast<uint8_t>(base + offsetOfOperator(op))];
}

uint16_t Opl2Chip::channelFnumber(int channel) const {
    return static_cast<uint16_t>(regs_[0xA0 + channel] | ((regs_[0xB0 + channel] & 0x03) << 8));
}

uint8_t Opl2Chip::channelBlock(int channel) const {
    return static_cast<uint8_t>((regs_[0xB0 + channel] >> 2) & 0x07);
}

void Opl2Chip::reset() {
    regs_.fill(0);
    ops_.fill(Operator{});
    channels_.fill(Channel{});
    timer1_ = Timer{};
    timer2_ = Timer{};
    clocks_ = Clocks{};
    status_ = 0;
    activeOperators_ = 0;
    for (int op = 0; op < kOperatorCount; ++op) refreshOperator(op);
}

uint16_t Opl2Chip::envelopeAttenuation(uint8_t offset) const {
    const int op = operatorOfOffset(offset);
    return op < 0 ? kMaxAttenuation : ops_[op].attenuation;
}

Opl2Chip::EnvelopeStage Opl2Chip::envelopeStage(uint8_t offset) const {
    const int op = operatorOfOffset(offset);
    return op < 0 ? EnvelopeStage::release : ops_[op].stage;
}

// ---- register writes -------------------------------------------------------------------------

void Opl2Chip::writeRegister(uint8_t reg, uint8_t value) {
    if (reg == 0x04) {
        writeTimerControl(value);
        return;
    }
    regs_[reg] = value;
    if (reg == 0x01 || reg == 0x08) {
        for (int op = 0; op < kOperatorCount; ++op) refreshOperator(op);
    } else if (reg == 0xBD) {
        // Vibrato depth changes every vibrating operator's step; the rhythm bits change keys.
        for (int op = 0; op < kOperatorCount; ++op) refreshPhaseStep(op);
        refreshTremolo();
        updateKeys();
    } else if ((reg >= 0x20 && reg < 0xA0) || reg >= 0xE0) {
        const int op = operatorOfOffset(reg & 0x1F);
        if (op >= 0) refreshOperator(op);
    } else if (reg >= 0xA0 && reg <= 0xA8) {
        refreshChannel(reg - 0xA0);
    } else if (reg >= 0xB0 && reg <= 0xB8) {
        refreshChannel(reg - 0xB0);
        updateKeys();
    }
}

void Opl2Chip::writeTimerControl(uint8_t value) {
    if (value & 0x80) {
        status_ = 0;  // flags cleared; the mask and start bits are left as they were
        return;
    }
    regs_[0x04] = value;
    const bool start1 = (value & 0x01) != 0;
    const bool start2 = (value & 0x02) != 0;
    if (start1 && !timer1_.running) timer1_.counter = regs_[0x02];
    if (start2 && !timer2_.running) timer2_.counter = regs_[0x03];
    timer1_.running = start1;
    timer2_.running = start2;
}

void Opl2Chip::refreshChannel(int channel) {
    const int modulator = (channel / 3) * 6 + channel % 3;
    refreshOperator(modulator);
    refreshOperator(modulator + 3);
}

void Opl2Chip::refreshOperator(int op) {
    Operator& o = ops_[op];
    const int channel = channelOfOperator(op);
    const uint16_t fnum = channelFnumber(channel);
    const uint8_t block = channelBlock(channel);

    const uint8_t r40 = operatorRegister(0x40, op);
    int attenuation = (r40 & 0x3F) << 2;  // total level: 0.75 dB = 4 envelope units
    const int kslShift = kKeyScaleShift[r40 >> 6];
    if (kslShift >= 0) {
        const int ksl = kKeyScaleLevel[fnum >> 6] - 8 * (7 - block);
        if (ksl > 0) attenuation += ksl << kslShift;
    }
    o.baseAttenuation = static_cast<uint16_t>(attenuation);

    const uint8_t sl = operatorRegister(0x80, op) >> 4;
    o.sustainLevel = static_cast<uint16_t>((sl == 15 ? 31 : sl) << 4);
    o.tremoloMask = (operatorRegister(0x20, op) & 0x80) ? 0xFFFF : 0;
    o.wave = (regs_[0x01] & 0x20) ? (operatorRegister(0xE0, op) & 0x03) : 0;
    refreshLevel(o);
    refreshPhaseStep(op);
    refreshRate(op);
    if (o.stage == EnvelopeStage::decay && o.attenuation >= o.sustainLevel) {
        setStage(op, EnvelopeStage::sustain);
    }
}

void Opl2Chip::refreshPhaseStep(int op) {
    Operator& o = ops_[op];
    const int channel = channelOfOperator(op);
    const uint8_t r20 = operatorRegister(0x20, op);
    int fnum = channelFnumber(channel);
    if (r20 & 0x40) {
        // Vibrato swings the F-number by up to its top three bits (about 14 cents) or half that.
        const int top = fnum >> 7;
        int delta = (kVibratoShape[clocks_.vibratoPosition] * top) / 4;
        if (!(regs_[0xBD] & 0x40)) delta /= 2;
        fnum += delta;
    }
    // The chip's counter is 19 bits a cycle. Its step is formed with truncating shifts: the
    // F-number shifted up by the block and down by one, times the multiple (a half is one more
    // shift down), so odd F-numbers in block 0 lose their lowest bit.
    const uint32_t shifted = (static_cast<uint32_t>(fnum) << channelBlock(channel)) >> 1;
    const uint32_t step = (shifted * kMultiplierTimesTwo[r20 & 0x0F]) >> 1;
    // Our counter is 32 bits a cycle: the chip's step sits in its top 19.
    o.phaseStep = step << 13;
}

void Opl2Chip::refreshRate(int op) {
    Operator& o = ops_[op];
    int setting = 0;
    switch (o.stage) {
        case EnvelopeStage::attack:
            setting = operatorRegister(0x60, op) >> 4;
            break;
        case EnvelopeStage::decay:
            setting = operatorRegister(0x60, op) & 0x0F;
            break;
        case EnvelopeStage::sustain:
            setting = (operatorRegister(0x20, op) & 0x20) ? 0 : (operatorRegister(0x80, op) & 0x0F);
            break;
        case EnvelopeStage::release:
            setting = operatorRegister(0x80, op) & 0x0F;
            break;
    }
    o.envPattern = 0;
    if (setting == 0) {
        o.rate = 0;
        return;
    }
    // Key scaling: the block and one F-number bit make a 4-bit key scale number; without the
    // key scale rate bit only its top two bits count.
    const int channel = channelOfOperator(op);
    const uint16_t fnum = channelFnumber(channel);
    const int split = (regs_[0x08] & 0x40) ? ((fnum >> 8) & 1) : ((fnum >> 9) & 1);
    int keyScale = channelBlock(channel) * 2 + split;
    if (!(operatorRegister(0x20, op) & 0x10)) keyScale >>= 2;
    o.rate = static_cast<uint8_t>(std::min(63, setting * 4 + keyScale));
    if (o.stage == EnvelopeStage::attack && o.rate >= 60) {
        // Immediate: due on the next sample whatever the clock.
        o.envMask = 0;
        o.envShift = 0;
        o.envPattern = 0xFF;
        o.envStep = 0;
        return;
    }
    const int period = o.rate >> 2;
    o.envShift = static_cast<uint8_t>(period < 12 ? 12 - period : 0);
    o.envMask = (1u << o.envShift) - 1;
    o.envPattern = 0;
    for (int i = 0; i < 8; ++i)
        o.envPattern |= static_cast<uint8_t>(kRatePattern[o.rate & 3][i] << i);
    o.envStep = static_cast<uint8_t>(period <= 12 ? 1 : 1 << (period - 12));
    if (period == 15) {
        // Decay and release never move more than 4 units a sample: rates 60-63 all move by 4 on
        // every sample.
        o.envPattern = 0xFF;
        o.envStep = 4;
    }
}

// ---- keys and envelope stages ----------------------------------------------------------------

void Opl2Chip::updateKeys() {
    const bool rhythm = rhythmMode();
    for (int op = 0; op < kOperatorCount; ++op) {
        const int channel = channelOfOperator(op);
        bool keyed = (regs_[0xB0 + channel] & 0x20) != 0;
        if (rhythm && (regs_[0xBD] & rhythmKeyBit(op))) keyed = true;
        if (keyed && !ops_[op].keyed) keyOn(op);
        if (!keyed && ops_[op].keyed) keyOff(op);
    }
}

void Opl2Chip::keyOn(int op) {
    Operator& o = ops_[op];
    o.keyed = true;
    o.phase = 0;
    // The envelope takes the key-on from the next sample: that sample still plays the old
    // attenuation, and the attack's first step (all of it at rates 60-63) is heard from the one
    // after.
    setStage(op, EnvelopeStage::attack);
}

void Opl2Chip::keyOff(int op) {
    ops_[op].keyed = false;
    setStage(op, EnvelopeStage::release);
}

void Opl2Chip::updateActive(Operator& o) {
    const bool active = !(o.stage == EnvelopeStage::release && o.attenuation >= kMaxAttenuation);
    activeOperators_ += int(active) - int(o.active);
    o.active = active;
}

void Opl2Chip::setStage(int op, EnvelopeStage stage) {
    Operator& o = ops_[op];
    o.stage = stage;
    refreshRate(op);
    updateActive(o);
}

// One due step of an operator's envelope (the caller has checked the rate's clock and pattern).
void Opl2Chip::stepEnvelope(int op) {
    Operator& o = ops_[op];
    if (o.stage == EnvelopeStage::attack) {
        if (o.rate >= 60) {
            o.attenuation = 0;
        } else {
            // Each step removes an eighth of the remaining attenuation (rounded up), so the level
            // rises fast at first and eases into full volume.
            const int a = o.attenuation;
            const int next = a - (((a + 1) * o.envStep + 7) >> 3);
            o.attenuation = static_cast<uint16_t>(std::max(next, 0));
        }
        refreshLevel(o);
        if (o.attenuation == 0) {
            setStage(op, EnvelopeStage::decay);
            if (o.sustainLevel == 0) setStage(op, EnvelopeStage::sustain);
        }
        return;
    }
    // Once the attenuation reaches 0x1F8 (its top six bits all set) it jumps to the maximum.
    int next = o.attenuation + o.envStep;
    if (next >= kJumpToSilence) next = kMaxAttenuation;
    o.attenuation = static_cast<uint16_t>(next);
    refreshLevel(o);
    if (o.stage == EnvelopeStage::decay && next >= o.sustainLevel) {
        setStage(op, EnvelopeStage::sustain);
    } else if (next == kMaxAttenuation) {
        updateActive(o);
    }
}

// ---- generation ------------------------------------------------------------------------------

// One operator's output for a 10-bit phase, as a signed 13-bit value (+4084 to -4085). The
// negative half is the one's complement of the magnitude, so a silent operator gives -1 there.
inline int32_t Opl2Chip::operatorOutput(const Operator& op, uint32_t phaseIndex) const {
    const uint32_t entry = kWaves[op.wave][phaseIndex & 0x3FF];
    const uint32_t level = (entry & 0x7FFF) + op.level;
    const int32_t magnitude = kMagnitude[level & 0xFF] >> (level >> 8);
    const int32_t sign = -static_cast<int32_t>(entry >> 15);
    return magnitude ^ sign;
}

void Opl2Chip::refreshTremolo() {
    const int p = clocks_.tremoloPosition;
    const int triangle = p < 105 ? p : 209 - p;  // 0-104
    // Deep: up to 26 units (4.875 dB); shallow: up to 6 units (1.125 dB).
    clocks_.tremoloAttenuation = static_cast<uint16_t>(triangle >> ((regs_[0xBD] & 0x80) ? 2 : 4));
    for (Operator& o : ops_) {
        if (o.tremoloMask) refreshLevel(o);
    }
}

void Opl2Chip::refreshLevel(Operator& o) const {
    uint32_t attenuation =
        o.attenuation + o.baseAttenuation + (clocks_.tremoloAttenuation & o.tremoloMask);
    if (attenuation > kMaxAttenuation) attenuation = kMaxAttenuation;
    o.level = static_cast<uint16_t>(attenuation << 3);
}

inline void Opl2Chip::stepClocks() {
    ++clocks_.envelope;
    ++clocks_.samples;
    if ((clocks_.samples & 63) == 0) {
        clocks_.tremoloPosition = static_cast<uint16_t>((clocks_.tremoloPosition + 1) % 210);
        refreshTremolo();
    }
    if ((clocks_.samples & 1023) == 0) {
        clocks_.vibratoPosition = static_cast<uint8_t>((clocks_.vibratoPosition + 1) & 7);
        for (int op = 0; op < kOperatorCount; ++op) {
            if (operatorRegister(0x20, op) & 0x40) refreshPhaseStep(op);
        }
    }
    // Noise: a 23-bit maximal-length shift register (x^23 + x^5 + 1), stepped every sample.
    const uint32_t n = clocks_.noise;
    const uint32_t bit = ((n >> 22) ^ (n >> 4)) & 1;
    clocks_.noise = ((n << 1) | bit) & 0x7FFFFF;
    stepTimers();
}

inline void Opl2Chip::stepTimers() {
    // Timer 1 counts every 4 samples (80.5 us), timer 2 every 16 (321.8 us).
    if (timer1_.running && (clocks_.samples & 3) == 0) {
        if (++timer1_.counter == 0) {
            timer1_.counter = regs_[0x02];
            if (!(regs_[0x04] & 0x40)) status_ |= 0xC0;
        }
    }
    if (timer2_.running && (clocks_.samples & 15) == 0) {
        if (++timer2_.counter == 0) {
            timer2_.counter = regs_[0x03];
            if (!(regs_[0x04] & 0x20)) status_ |= 0xA0;
        }
    }
}

int16_t Opl2Chip::generateSample() {
    int32_t mix = 0;
    const bool rhythm = rhythmMode();
    const int melodicChannels = rhythm ? 6 : 9;
    // Modulators first, then carriers: the channels' chains are independent, so the two passes
    // let their table look-ups overlap. A silent operator is computed like any other: its
    // output is 0 or -1.
    int32_t modOut[kChannelCount];
    for (int ch = 0; ch < melodicChannels; ++ch) {
        const Operator& mod = ops_[kModulatorOf[ch]];
        const Channel& c = channels_[ch];
        const int fb = (regs_[0xC0 + ch] >> 1) & 7;
        const int32_t self = fb ? (c.feedback[0] + c.feedback[1]) >> (9 - fb) : 0;
        modOut[ch] = operatorOutput(mod, (mod.phase >> 22) + static_cast<uint32_t>(self));
    }
    for (int ch = 0; ch < melodicChannels; ++ch) {
        const Operator& car = ops_[kModulatorOf[ch] + 3];
        Channel& c = channels_[ch];
        c.feedback[1] = c.feedback[0];
        c.feedback[0] = modOut[ch];
        if (regs_[0xC0 + ch] & 1) {
            mix += modOut[ch] + operatorOutput(car, car.phase >> 22);
        } else {
            mix += operatorOutput(car, (car.phase >> 22) + static_cast<uint32_t>(modOut[ch]));
        }
    }
    const uint32_t cy = ops_[kCymbal].phase >> 22;
    if (rhythm) {
        // Bass drum: channel 6 as a two-operator voice (with connection 1 only the carrier is
        // heard), doubled.
        {
            const Operator& mod = ops_[kBassDrumModulator];
            const Operator& car = ops_[kBassDrumCarrier];
            Channel& c = channels_[6];
            const uint8_t rc0 = regs_[0xC6];
            const int fb = (rc0 >> 1) & 7;
            const int32_t self = fb ? (c.feedback[0] + c.feedback[1]) >> (9 - fb) : 0;
            const int32_t bdMod =
                operatorOutput(mod, (mod.phase >> 22) + static_cast<uint32_t>(self));
            c.feedback[1] = c.feedback[0];
            c.feedback[0] = bdMod;
            const uint32_t drive = (rc0 & 1) ? 0 : static_cast<uint32_t>(bdMod);
            mix += 2 * operatorOutput(car, (car.phase >> 22) + drive);
        }
        const uint32_t hh = ops_[kHiHat].phase >> 22;
        const uint32_t noise = clocks_.noise & 1;
        // The metallic ring of hi-hat and cymbal: phase bits of both counters mixed. The hi-hat
        // reads the cymbal's bits as they were on the previous sample.
        const auto ring = [hh](uint32_t cymbal) {
            return ((((hh >> 2) ^ (hh >> 7)) | ((hh >> 3) ^ (cymbal >> 5)) |
                     ((cymbal >> 3) ^ (cymbal >> 5))) &
                    1);
        };
        const uint32_t hhRing = ring(clocks_.previousCymbalIndex);
        const uint32_t cyRing = ring(cy);
        const uint32_t hhPhase = (hhRing << 9) | ((hhRing ^ noise) ? 0xD0u : 0x34u);
        const uint32_t sdBit = (hh >> 8) & 1;
        const uint32_t sdPhase = (sdBit << 9) | ((sdBit ^ noise) << 8);
        // With the ring bit the cymbal takes the sine an eighth of a cycle into the negative
        // half (sin 45 degrees), without it the positive peak.
        const uint32_t cyPhase = cyRing ? 0x280u : 0x100u;
        mix += 2 * operatorOutput(ops_[kHiHat], hhPhase);
        mix += 2 * operatorOutput(ops_[kSnareDrum], sdPhase);
        mix += 2 * operatorOutput(ops_[kTomTom], ops_[kTomTom].phase >> 22);
        mix += 2 * operatorOutput(ops_[kCymbal], cyPhase);
    }
    clocks_.previousCymbalIndex = cy;
    const uint32_t clock = clocks_.envelope;
    for (int op = 0; op < kOperatorCount; ++op) {
        Operator& o = ops_[op];
        o.phase += o.phaseStep;
        if (o.active && (clock & o.envMask) == 0 &&
            ((o.envPattern >> ((clock >> o.envShift) & 7)) & 1)) {
            stepEnvelope(op);
        }
    }
    stepClocks();
    return static_cast<int16_t>(std::clamp<int32_t>(mix, -32768, 32767));
}

void Opl2Chip::generate(int16_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = generateSample();
}

}  // namespace vpc
