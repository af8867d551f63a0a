// The OPL2 as the machine sees it: an address latch at port 0x388 (reads give the status) and
// the data port at 0x389. Output is rendered in virtual time: sample k belongs to time
// k * kOplSamplePeriod. A data write at time t lands before the first sample after t, as the
// chip takes it: the chip takes a register only once its address has stayed on its bus for a
// whole cycle of its 18 operator slots, so it takes at most one register every 2 samples, and a
// write that comes sooner after the one before waits for its turn (two writes that fall in one
// sample land 2 samples apart). Before any access at time t every sample whose time is at or
// before t is rendered, with each waiting write applied before the sample it lands on.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "vpc/devices/opl2/opl2_chip.h"
#include "vpc/devices/port_device.h"
#include "vpc/time.h"

namespace vpc {

// 72 master clocks at 3,579,545 Hz is exactly 24 PIT clocks (the PIT runs at a third of it).
constexpr Time kOplSamplePeriod = 24 * kUnitsPerPitClock;

class Opl2Device : public PortDevice {
  public:
    static constexpr uint16_t kAddressPort = 0x388;
    static constexpr uint16_t kDataPort = 0x389;
    // The fewest samples between two registers the chip takes.
    static constexpr uint64_t kSamplesPerWrite = 2;

    // The sample a data write at time `t` lands before, when the write before it landed before
    // `previous` (or there was none: `first`).
    static uint64_t landingSample(Time t, uint64_t previous, bool first) {
        const uint64_t asked = t / kOplSamplePeriod + 1;
        return first || asked >= previous + kSamplesPerWrite ? asked : previous + kSamplesPerWrite;
    }

    void portOut(uint16_t port, uint8_t value, Time now) override;
    uint8_t portIn(uint16_t port, Time now) override;

    // Renders every sample whose time is at or before `now`.
    void advanceTo(Time now);
    // Appends the samples rendered since the last call and forgets them.
    void takeSamples(std::vector<int16_t>& out);
    uint64_t samplesRendered() const { return samplesRendered_; }
    // The time of the next sample to be rendered.
    Time nextSampleTime() const { return samplesRendered_ * kOplSamplePeriod; }

    const Opl2Chip& chip() const { return chip_; }

  private:
    struct Write {
        uint64_t sample;  // applied before this sample is made
        uint8_t reg;
        uint8_t value;
    };
    void renderTo(uint64_t end);

    Opl2Chip chip_{};
    uint8_t address_ = 0;
    uint64_t samplesRendered_ = 0;
    std::vector<int16_t> pending_{};
    std::deque<Write> waiting_{};
    uint64_t lastLanding_ = 0;
    bool anyWrite_ = false;
};

}  // namespace vpc
