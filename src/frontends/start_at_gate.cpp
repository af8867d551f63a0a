#include "frontends/start_at_gate.h"

#include "vpc/devices/vga.h"

namespace frontends {

void StartAtGate::present(vpc::Machine& machine, uint64_t frame, vpc::Time t, bool changed) {
    if (!open_) {
        if (vpc::Vga::frameTime(frame + 1) <= start_) return;  // not yet on display at the start
        open_ = true;
        changed = true;  // the front end has not seen this picture yet
    }
    if (next_) next_->present(machine, frame, t, changed);
}

}  // namespace frontends
