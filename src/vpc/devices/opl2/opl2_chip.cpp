#include "vpc/devices/opl2/opl2_chip.h"

#include "vpc/devices/opl2/opl2_tables.h"

#include <algorithm>

namespace vpc {

using namespace opl2;

namespace {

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

// The rhythm-mode key bits in register 0xBD.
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

uint16_t Opl2Chip::channelFnumber(int op) const {
    return static_cast<uint16_t>(ops_[op].channelA | ((ops_[op].channelB & 0x03) << 8));
}

uint8_t Opl2Chip::channelBlock(int op) const {
    return static_cast<uint8_t>((ops_[op].channelB >> 2) & 0x07);
}

bool Opl2Chip::takesChannelLate(int op) {
    return op < 3 || op >= 15;
}

// The operator takes up its channel's frequency and key registers as they now stand.
void Opl2Chip::takeChannel(int op) {
    const int channel = channelOfOperator(op);
    ops_[op].channelA = regs_[0xA0 + channel];
    ops_[op].channelB = regs_[0xB0 + channel];
    refreshOperator(op);
}

void Opl2Chip::takeRhythmKey(int op) {
    ops_[op].rhythmKey = rhythmMode() && (regs_[0xBD] & rhythmKeyBit(op)) != 0;
}

bool Opl2Chip::takesRhythmKeyLate(int op) {
    return op == kSnareDrum || op == kCymbal || op == kBassDrumModulator;
}

void Opl2Chip::takeLateChannels() {
    for (int op = 0; op < kOperatorCount; ++op) {
        if (takesChannelLate(op) && (lateChannels_ >> channelOfOperator(op)) & 1) takeChannel(op);
        if (lateRhythmKeys_ && (takesRhythmKeyLate(op) || op == kBassDrumCarrier))
            takeRhythmKey(op);
    }
    lateChannels_ = 0;
    lateRhythmKeys_ = false;
    updateKeys();
}

void Opl2Chip::reset() {
    regs_.fill(0);
    ops_.fill(Operator{});
    channels_.fill(Channel{});
    timer1_ = Timer{};
    timer2_ = Timer{};
    clocks_ = Clocks{};
    noiseAdvanced_ = false;
    status_ = 0;
    activeOperators_ = 0;
    lateChannels_ = 0;
    lateCount_ = 0;
    lateRhythmKeys_ = false;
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
    if (reg >= 0x20 && (reg < 0xA0 || reg >= 0xE0)) {
        const int op = operatorOfOffset(reg & 0x1F);
        if (op < 0) return;
        // An operator takes a write to its own registers from the sample after next, except
        // the one whose slot comes after the point of the cycle where the chip takes it.
        if (op == kOperatorTakingWritesAtOnce || lateCount_ == kLateWrites ||
            lateMakesNoDifference(op, reg)) {
            // (More writes in one sample than the chip could ever take: the rest at once.)
            writeOperatorRegister(op, reg, value);
        } else {
            late_[lateCount_++] = LateWrite{reg, value};
        }
        return;
    }
    const bool wasRhythm = rhythmMode();
    regs_[reg] = value;
    if (reg == 0x01 || reg == 0x08) {
        for (int op = 0; op < kOperatorCount; ++op) refreshOperator(op);
    } else if (reg == 0xBD) {
        // Vibrato depth changes every vibrating operator's step; the rhythm bits change keys.
        for (int op = 0; op < kOperatorCount; ++op) refreshPhaseStep(op);
        refreshTremolo();
        // The drums' key bits: the cymbal and the bass drum's modulator take them a sample late;
        // the snare drum and the bass drum's carrier too when the same write turns rhythm mode
        // on. (Taking a key again changes nothing.)
        for (int op = 0; op < kOperatorCount; ++op) {
            if ((takesRhythmKeyLate(op) && !(op == kSnareDrum && wasRhythm)) ||
                (op == kBassDrumCarrier && !wasRhythm)) {
                lateRhythmKeys_ = true;
            } else {
                takeRhythmKey(op);
            }
        }
        const bool hiHatWasKeyed = ops_[kHiHat].keyed;
        updateKeys();
        if (wasRhythm && !hiHatWasKeyed && ops_[kHiHat].keyed) keyHiHatEarly();
    } else if (reg >= 0xC0 && reg <= 0xC8) {
        Channel& c = channels_[reg - 0xC0];
        const int feedback = (value >> 1) & 7;
        c.feedbackShift = static_cast<uint8_t>(feedback ? 9 - feedback : 0);
        c.additive = (value & 1) != 0;
    } else if (reg >= 0xA0 && reg <= 0xB8 && (reg & 0x0F) <= 8) {
        takeChannelWrite(reg & 0x0F);
    }
}

// True when taking the write a sample early changes no output sample, so that the generator need
// not stop for it: the operator is released at full attenuation, where its level and rates do
// not matter, and, for its multiple or waveform, it is a carrier whose phase no other operator
// reads (its own restarts at its next key-on).
bool Opl2Chip::lateMakesNoDifference(int op, uint8_t reg) const {
    const Operator& o = ops_[op];
    if (o.active || o.keyed) return false;
    const uint8_t base = reg & 0xE0;
    if (base == 0x40 || base == 0x60 || base == 0x80) return true;
    return op % 6 >= 3 && op != kCymbal;
}

void Opl2Chip::writeOperatorRegister(int op, uint8_t reg, uint8_t value) {
    if (reg >= 0xE0) {
        // Waveform writes are taken only while waveform select is enabled; others are dropped,
        // and disabling it leaves every operator's waveform as it was.
        if (!(regs_[0x01] & 0x20)) return;
        ops_[op].wave = value & 0x03;
    }
    regs_[reg] = value;
    refreshOperator(op);
}

// After a sample: the writes the late operators take now.
void Opl2Chip::takeLateWrites() {
    const int count = lateCount_;
    lateCount_ = 0;
    for (int i = 0; i < count; ++i) {
        const int op = operatorOfOffset(late_[i].reg & 0x1F);
        writeOperatorRegister(op, late_[i].reg, late_[i].value);
    }
    if (lateChannels_ != 0 || lateRhythmKeys_) takeLateChannels();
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

// The chip takes a write to a channel's frequency or key at one point of its cycle of operator
// slots: the operators whose slots come after it in the cycle use it on the next sample, the
// others (the modulators of channels 0-2, the carriers of channels 6-8) one sample later.
void Opl2Chip::takeChannelWrite(int channel) {
    const int modulator = kModulatorOf[channel];
    for (int op : {modulator, modulator + 3}) {
        if (takesChannelLate(op)) {
            lateChannels_ |= static_cast<uint16_t>(1u << channel);
        } else {
            takeChannel(op);
        }
    }
    updateKeys();
}

void Opl2Chip::refreshOperator(int op) {
    Operator& o = ops_[op];
    const uint16_t fnum = channelFnumber(op);
    const uint8_t block = channelBlock(op);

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
    refreshLevel(o);
    refreshPhaseStep(op);
    refreshRate(op);
    if (o.stage == EnvelopeStage::decay && o.attenuation >= o.sustainLevel) {
        setStage(op, EnvelopeStage::sustain);
    }
}

void Opl2Chip::refreshPhaseStep(int op) {
    Operator& o = ops_[op];
    const uint8_t r20 = operatorRegister(0x20, op);
    int fnum = channelFnumber(op);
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
    const uint32_t shifted = (static_cast<uint32_t>(fnum) << channelBlock(op)) >> 1;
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
    const uint16_t fnum = channelFnumber(op);
    const int split = (regs_[0x08] & 0x40) ? ((fnum >> 8) & 1) : ((fnum >> 9) & 1);
    int keyScale = channelBlock(op) * 2 + split;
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
    for (int op = 0; op < kOperatorCount; ++op) {
        const bool keyed = (ops_[op].channelB & 0x20) != 0 || ops_[op].rhythmKey;
        if (keyed && !ops_[op].keyed) keyOn(op);
        if (!keyed && ops_[op].keyed) keyOff(op);
    }
}

void Opl2Chip::keyOn(int op) {
    Operator& o = ops_[op];
    o.keyed = true;
    o.phase = 0;
    // The envelope takes the key-on from the next sample: that sample still plays the old
    // attenuation (though no longer silent: attacking), and the attack's first step (all of it
    // at rates 60-63) is heard from the one after.
    setStage(op, EnvelopeStage::attack);
}

// With rhythm mode already on, the chip takes the hi-hat's key bit a sample before the write
// lands. That sample is made; the model starts the hi-hat from where the chip has it now: one
// phase step on (the snare drum and the cymbal, reading its phase of the sample before, see 0),
// and its envelope one sample on.
void Opl2Chip::keyHiHatEarly() {
    Operator& o = ops_[kHiHat];
    o.phase = o.phaseStep;
    clocks_.previousHiHatIndex = 0;
    const uint32_t clock = clocks_.envelope - 1;
    if (!o.envPattern || (clock & o.envMask) != 0) return;
    if ((o.envPattern >> ((clock >> o.envShift) & 7)) & 1) stepEnvelope(kHiHat);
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

// ---- levels --------------------------------------------------------------------------------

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

}  // namespace vpc
