// The OPL2 as the machine sees it: an address latch at port 0x388 (reads give the status) and
// the data port at 0x389. Output is rendered in virtual time: sample k belongs to time
// k * kOplSamplePeriod, and before any access at time t every sample whose time is at or before
// t is rendered, so a register write changes the output from the first sample after it.
#pragma once

#include <cstdint>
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

    void portOut(uint16_t port, uint8_t value, Time now) override;
    uint8_t portIn(uint16_t port, Time now) override;

    // Renders every sample whose time is at or before `now`.
    void advanceTo(Time now);
    // Appends the samples rendered since the last call and forgets them.
    void takeSamples(std::vector<int16_t>& out);
    uint64_t samplesRendered() const { return samplesRendered_; }
    // The time of the next sample to be rendered.
    Time nextSampleTime() const { return samplesRendered_ * kOplSamplePeriod; }

    uint8_t addressLatch() const { return address_; }
    const Opl2Chip& chip() const { return chip_; }

  private:
    Opl2Chip chip_{};
    uint8_t address_ = 0;
    uint64_t samplesRendered_ = 0;
    std::vector<int16_t> pending_{};
};

}  // namespace vpc
