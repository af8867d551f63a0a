#include "vpc/devices/keyboard_controller.h"

#include <algorithm>

#include "vpc/scheduler.h"

namespace vpc {

void KeyboardController::press(Time at, uint16_t key) {
    auto pos = std::upper_bound(toCome_.begin() + long(next_), toCome_.end(), at,
                                [](Time t, const ScheduledKey& k) { return t < k.at; });
    toCome_.insert(pos, ScheduledKey{at, key});
}

Time KeyboardController::nextArrival() const {
    return next_ < toCome_.size() ? toCome_[next_].at : kNever;
}

uint16_t KeyboardController::arrive() {
    const uint16_t key = toCome_[next_++].key;
    latched_.push_back(key);
    return key;
}

bool KeyboardController::take(uint16_t& key) {
    if (latched_.empty()) return false;
    key = latched_.front();
    latched_.erase(latched_.begin());
    return true;
}

}  // namespace vpc
