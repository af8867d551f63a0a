#include "vpc/devices/opl2/opl2_tables.h"

#include <cmath>

namespace vpc::opl2 {

namespace {

// The sine ROM samples a quarter wave at the middle of each of its 256 steps.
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

std::array<std::array<uint16_t, 1024>, 4> buildWaves(const std::array<uint16_t, 256>& logSine) {
    std::array<std::array<uint16_t, 1024>, 4> waves{};
    for (uint32_t i = 0; i < 1024; ++i) {
        const bool secondHalf = (i & 0x200) != 0;
        const bool fallingQuarter = (i & 0x100) != 0;
        const uint16_t level = logSine[fallingQuarter ? (~i & 0xFF) : (i & 0xFF)];
        waves[0][i] = static_cast<uint16_t>(level | (secondHalf ? 0x8000 : 0));
        waves[1][i] = secondHalf ? kSilentLevel : level;
        waves[2][i] = level;
        waves[3][i] = fallingQuarter ? kSilentLevel : level;
    }
    return waves;
}

std::array<uint16_t, 256> buildMagnitudes(const std::array<uint16_t, 256>& exponent) {
    std::array<uint16_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        table[i] = static_cast<uint16_t>((exponent[255 - i] | 0x400) << 1);
    }
    return table;
}

}  // namespace

const std::array<uint16_t, 256> kLogSine = buildLogSine();
const std::array<uint16_t, 256> kExponent = buildExponent();
const std::array<std::array<uint16_t, 1024>, 4> kWaves = buildWaves(kLogSine);
const std::array<uint16_t, 256> kMagnitude = buildMagnitudes(kExponent);

}  // namespace vpc::opl2
