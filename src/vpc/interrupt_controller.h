// The master interrupt controller: eight request lines, a mask, and the in-service bits of fully
// nested mode. A request that comes while the same line is already requested is lost: the
// controller holds one request per line, so a second timer tick held longer than a period
// coalesces with the first.
//
//   IRQ 0  timer (vector 08h)      IRQ 1  keyboard (09h)      IRQ 7  sound card (0Fh)
//   port 0x20  command: 0x20 = non-specific end of interrupt
//   port 0x21  mask register (a set bit masks the line)
#pragma once

#include <cstdint>
#include <functional>

#include "vpc/devices/port_device.h"

namespace vpc {

class InterruptController : public PortDevice {
  public:
    // Raises a request; returns false when the line was already requested (the request is lost).
    bool raise(int irq);
    // The line the CPU would take now, or -1: the highest-priority request that is unmasked and
    // above every line in service.
    int pending() const;
    // The CPU takes the request: the line goes from requested to in service.
    void acknowledge(int irq);
    void endOfInterrupt();  // clears the highest-priority in-service line

    uint8_t mask() const { return mask_; }
    uint8_t requests() const { return irr_; }
    uint8_t inService() const { return isr_; }

    void portOut(uint16_t port, uint8_t value, Time now) override;
    uint8_t portIn(uint16_t port, Time now) override;
    // Called after every write to its ports: an end of interrupt or a new mask may let a held
    // request through, which the CPU then takes at once.
    void setAfterWrite(std::function<void()> afterWrite) { afterWrite_ = std::move(afterWrite); }

  private:
    std::function<void()> afterWrite_;
    uint8_t irr_ = 0;
    uint8_t isr_ = 0;
    // As the BIOS leaves it: the timer (0), the keyboard (1), the cascade (2) and the floppy (6)
    // unmasked; the serial ports (3, 4), line 5 and line 7 masked until a driver opens them.
    uint8_t mask_ = 0xB8;
};

}  // namespace vpc
