// A device on the I/O bus. The machine hands each access to the device that decodes the port,
// stamped with its virtual time, after everything due before that time has run.
#pragma once

#include <cstdint>

#include "vpc/time.h"

namespace vpc {

class PortDevice {
  public:
    virtual ~PortDevice() = default;
    virtual void portOut(uint16_t port, uint8_t value, Time now) = 0;
    // Ports a device decodes but cannot be read return what an open bus does: 0xFF.
    virtual uint8_t portIn(uint16_t port, Time now) {
        (void)port;
        (void)now;
        return 0xFF;
    }
    // Whether the device traces its writes to `port` itself (the DAC's data port: a palette
    // load is one line, not 768); the machine then writes no "port_out" line for them.
    virtual bool tracesOwnWrites(uint16_t port) const {
        (void)port;
        return false;
    }
    // For a wait on status bits: a time before which every read of `port` gives the same
    // (value & mask) as a read at `now`, the reads changing nothing, as long as no other access
    // or event reaches the device meanwhile. `now` itself promises nothing: each read is made.
    virtual Time steadyUntil(uint16_t port, uint8_t mask, Time now) {
        (void)port;
        (void)mask;
        return now;
    }
};

}  // namespace vpc
