/*
 * Gives milliseconds from the steady clock, which changes to the wall time do not move, and sleeps
 * the calling thread.
 */
#include "frontends/host_clock.h"

#include <chrono>
#include <thread>

namespace frontends {

double HostClock::now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void HostClock::sleep_ms(double wait_ms) {
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(wait_ms));
}

}  // namespace frontends
