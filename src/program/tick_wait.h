// The wait on the timer tick, which every part of the program may use (the walking figure waits
// a tick between its steps). The show's tick handler counts the ticks and serves it
// (show/tick.cpp).
#pragma once

#include <cstdint>

namespace show {

// Busy-waits until the (n+1)-th tick from now. Only while the tick hook is installed. A count of
// 65535 could never end and returns at once.
void waitTicks(uint16_t n);

}  // namespace show
