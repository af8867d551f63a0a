#include "vpc/interrupt_vectors.h"

namespace vpc {

void InterruptVectors::placeRoutine(pc::FarProc where, std::function<void()> routine) {
    routines_[linear(pc::FarPtr{where.offset, where.segment})] = std::move(routine);
}

pc::FarProc InterruptVectors::handlerAddress(pc::InterruptHandler handler, uint16_t codeSegment) {
    auto it = handlerAddresses_.find(handler);
    if (it != handlerAddresses_.end()) return it->second;
    const pc::FarProc where{nextHandlerOffset_, codeSegment};
    nextHandlerOffset_ = uint16_t(nextHandlerOffset_ + 0x10);
    handlerAddresses_[handler] = where;
    placeRoutine(where, handler);
    return where;
}

void InterruptVectors::call(uint8_t vector) const {
    const pc::FarProc to = get(vector);
    auto it = routines_.find(linear(pc::FarPtr{to.offset, to.segment}));
    if (it != routines_.end()) it->second();
}

}  // namespace vpc
