// The keyboard controller of the main board: keys arrive at the virtual times they are pressed,
// each is latched for IRQ 1, and the BIOS's keyboard interrupt takes them one at a time (the
// controller offers the next once the last is taken).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vpc/time.h"

namespace vpc {

class KeyboardController {
  public:
    // A key pressed at virtual time `at` (any order; ties keep the order of the calls).
    void press(Time at, uint16_t key);
    // When the next key arrives; kNever when none is to come.
    Time nextArrival() const;
    // The next key arrives: it is latched for IRQ 1 and returned.
    uint16_t arrive();
    // The oldest latched key, taken by the BIOS; false when none is latched.
    bool take(uint16_t& key);
    bool holding() const { return !latched_.empty(); }

  private:
    struct ScheduledKey {
        Time at;
        uint16_t key;
    };
    std::vector<ScheduledKey> toCome_;  // sorted by time
    size_t next_ = 0;
    std::vector<uint16_t> latched_;
};

}  // namespace vpc
