#include "vpc/interrupt_controller.h"

namespace vpc {

bool InterruptController::raise(int irq) {
    const uint8_t bit = uint8_t(1u << irq);
    if (irr_ & bit) return false;
    irr_ |= bit;
    return true;
}

int InterruptController::pending() const {
    for (int irq = 0; irq < 8; ++irq) {
        const uint8_t bit = uint8_t(1u << irq);
        if (isr_ & bit) return -1;  // a line of higher or equal priority is in service
        if ((irr_ & bit) && !(mask_ & bit)) return irq;
    }
    return -1;
}

void InterruptController::acknowledge(int irq) {
    const uint8_t bit = uint8_t(1u << irq);
    irr_ &= uint8_t(~bit);
    isr_ |= bit;
}

void InterruptController::endOfInterrupt() {
    for (int irq = 0; irq < 8; ++irq) {
        const uint8_t bit = uint8_t(1u << irq);
        if (isr_ & bit) {
            isr_ &= uint8_t(~bit);
            return;
        }
    }
}

void InterruptController::portOut(uint16_t port, uint8_t value, Time) {
    if (port == 0x20 && value == 0x20) endOfInterrupt();
    if (port == 0x21) mask_ = value;
    if (afterWrite_) afterWrite_();
}

uint8_t InterruptController::portIn(uint16_t port, Time) {
    if (port == 0x21) return mask_;
    return irr_;
}

}  // namespace vpc
