// Helpers for the OPL2 tests: program one voice by its fields, and measure what comes out.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "vpc/devices/opl2/opl2_chip.h"

namespace opl2test {

constexpr double kSampleRate_hz = 3579545.0 / 72.0;

inline uint8_t modulatorOffset(int channel) {
    return static_cast<uint8_t>((channel / 3) * 8 + channel % 3);
}
inline uint8_t carrierOffset(int channel) {
    return static_cast<uint8_t>(modulatorOffset(channel) + 3);
}

// One operator's fields, written into registers 0x20/0x40/0x60/0x80/0xE0 + offset.
struct OperatorFields {
    int multiplier = 1;
    int totalLevel = 0;
    int keyScaleLevel = 0;
    int attack = 15;
    int decay = 0;
    int sustain = 0;
    int release = 0;
    bool hold = true;  // envelope type bit: hold at the sustain level while keyed
    bool keyScaleRate = false;
    bool tremolo = false;
    bool vibrato = false;
    int wave = 0;
};

inline void writeOperator(vpc::Opl2Chip& chip, uint8_t offset, const OperatorFields& f) {
    chip.writeRegister(0x20 + offset,
                       static_cast<uint8_t>((f.tremolo << 7) | (f.vibrato << 6) | (f.hold << 5) |
                                            (f.keyScaleRate << 4) | f.multiplier));
    chip.writeRegister(0x40 + offset, static_cast<uint8_t>((f.keyScaleLevel << 6) | f.totalLevel));
    chip.writeRegister(0x60 + offset, static_cast<uint8_t>((f.attack << 4) | f.decay));
    chip.writeRegister(0x80 + offset, static_cast<uint8_t>((f.sustain << 4) | f.release));
    chip.writeRegister(0xE0 + offset, static_cast<uint8_t>(f.wave));
}

// The chip takes an operator's own registers one sample after a write lands (a channel's key
// and frequency sooner): a program is taken up once one sample has passed.
inline void settle(vpc::Opl2Chip& chip) {
    chip.generateSample();
}

inline void writeFrequency(vpc::Opl2Chip& chip, int channel, int fnum, int block, bool key) {
    chip.writeRegister(static_cast<uint8_t>(0xA0 + channel), static_cast<uint8_t>(fnum & 0xFF));
    chip.writeRegister(static_cast<uint8_t>(0xB0 + channel),
                       static_cast<uint8_t>((key << 5) | (block << 2) | (fnum >> 8)));
}

// A channel whose carrier alone is heard: the modulator has attack rate 0, so it never leaves
// full attenuation and its output is exactly 0.
inline void programCarrierOnly(vpc::Opl2Chip& chip, int channel, const OperatorFields& carrier) {
    OperatorFields silent;
    silent.attack = 0;
    writeOperator(chip, modulatorOffset(channel), silent);
    writeOperator(chip, carrierOffset(channel), carrier);
    chip.writeRegister(static_cast<uint8_t>(0xC0 + channel), 0x00);
    settle(chip);
}

inline std::vector<int16_t> render(vpc::Opl2Chip& chip, size_t n) {
    std::vector<int16_t> out(n);
    chip.generate(out.data(), n);
    return out;
}

inline double rms(const std::vector<int16_t>& s) {
    double sum = 0;
    for (int16_t v : s) sum += double(v) * v;
    return s.empty() ? 0.0 : std::sqrt(sum / double(s.size()));
}

// True when the output is no more than what `operators` silent operators give: each is 0 in the
// positive half of its wave and -1 (the one's complement of 0) in the negative half.
inline bool onlySilentOperators(const std::vector<int16_t>& s, int operators) {
    for (int16_t v : s) {
        if (v > 0 || v < -operators) return false;
    }
    return true;
}

inline double energy(const std::vector<int16_t>& s) {
    double sum = 0;
    for (int16_t v : s) sum += double(v) * v;
    return sum;
}

inline double decibels(double a, double b) {
    return 20.0 * std::log10(a / b);
}

// Frequency from rising zero crossings, each located by linear interpolation between samples.
inline double zeroCrossingFrequency(const std::vector<int16_t>& s) {
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double t = double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    return double(crossings - 1) / (last - first) * kSampleRate_hz;
}

}  // namespace opl2test
