// The I/O bus: which device answers each port. The cards decode the low ten address lines, as
// on the ISA bus, so port 0x620 reaches the device at 0x220.
#pragma once

#include <array>
#include <cstdint>

#include "vpc/devices/port_device.h"

namespace vpc {

class PortMap {
  public:
    static constexpr uint32_t kDecodedPorts = 0x400;

    // Ports [first, last] go to `device` (ports past the decoded ten bits are not attached).
    void attach(uint16_t first, uint16_t last, PortDevice* device) {
        for (uint32_t p = first; p <= last && p < kDecodedPorts; ++p) devices_[p] = device;
    }
    // The device that answers `port`; null: nothing does (the open bus).
    PortDevice* decoded(uint16_t port) const { return devices_[port & (kDecodedPorts - 1)]; }

  private:
    std::array<PortDevice*, kDecodedPorts> devices_{};
};

}  // namespace vpc
