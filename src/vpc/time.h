// The machine's one clock. Time counts in units of 1/4096 of a PIT input clock (1,193,182 Hz):
// a BIOS timer tick is exactly 65,536 PIT clocks and one OPL2 sample exactly 24, so both are
// whole numbers of units, and CPU costs of a fraction of a microsecond still add up exactly.
#pragma once

#include <cstdint>

namespace vpc {

using Time = uint64_t;
// Later than any time the clock reaches: an event that is not due, a state that never changes.
constexpr Time kNever = UINT64_MAX;

constexpr uint32_t kPitRate_hz = 1193182;
constexpr Time kUnitsPerPitClock = 4096;
constexpr Time kUnitsPerSecond = Time{kPitRate_hz} * kUnitsPerPitClock;
constexpr Time kTickPeriod = 65536 * kUnitsPerPitClock;

constexpr uint64_t toMicroseconds(Time t) {
    return static_cast<uint64_t>((static_cast<unsigned __int128>(t) * 1000000) / kUnitsPerSecond);
}
constexpr Time fromMicroseconds(uint64_t us) {
    return static_cast<Time>((static_cast<unsigned __int128>(us) * kUnitsPerSecond) / 1000000);
}
constexpr Time fromSeconds(double s) {
    return static_cast<Time>(s * double(kUnitsPerSecond));
}
constexpr double toSeconds(Time t) {
    return double(t) / double(kUnitsPerSecond);
}

// The cost of `cycles` CPU cycles at `cpu_hz`, in clock units (rounded to the nearest unit).
constexpr Time cyclesToTime(uint64_t cycles, uint64_t cpu_hz) {
    return static_cast<Time>(
        (static_cast<unsigned __int128>(cycles) * kUnitsPerSecond + cpu_hz / 2) / cpu_hz);
}
constexpr Time nanosecondsToTime(uint64_t ns) {
    return static_cast<Time>((static_cast<unsigned __int128>(ns) * kUnitsPerSecond + 500000000) /
                             1000000000);
}

}  // namespace vpc
