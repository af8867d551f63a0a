// The OPL2 model's tables: the chip's sine and exponent ROMs as the output stage reads them, and
// the operator numbers that rhythm mode gives its drums.
#pragma once

#include <array>
#include <cstdint>

namespace vpc::opl2 {

// The sine ROM: a quarter wave as attenuation, -log2(sin x) in units of 1/256 (256 is 6.02 dB).
extern const std::array<uint16_t, 256> kLogSine;
// The exponent ROM: 2^(i/256) - 1 as a 10-bit mantissa.
extern const std::array<uint16_t, 256> kExponent;
// The four waveforms over a whole cycle, read through the sine ROM: bit 15 is the sign, the rest
// the attenuation (kSilentLevel where a waveform is silent, enough to shift any level to 0). Only
// waveform 0 has a negative half.
constexpr uint16_t kSilentLevel = 0x0C00;
extern const std::array<std::array<uint16_t, 1024>, 4> kWaves;
// The exponent ROM indexed by the fraction of an attenuation: the 13-bit magnitude (at most
// 4,084) before the whole part shifts it down.
extern const std::array<uint16_t, 256> kMagnitude;

// Rhythm-mode operators (numbers 0-17).
constexpr int kBassDrumModulator = 12;  // offset 0x10
constexpr int kBassDrumCarrier = 15;    // offset 0x13
constexpr int kHiHat = 13;              // offset 0x11
constexpr int kSnareDrum = 16;          // offset 0x14
constexpr int kTomTom = 14;             // offset 0x12
constexpr int kCymbal = 17;             // offset 0x15

// The modulator of each channel (its carrier is the operator three further on).
constexpr int kModulatorOf[9] = {0, 1, 2, 6, 7, 8, 12, 13, 14};

}  // namespace vpc::opl2
