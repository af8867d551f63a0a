#include "frontends/wall_clock_pacer.h"

#include <algorithm>

namespace frontends {

double WallClockPacer::waitBefore(vpc::Time t, double now_ms, std::optional<double> soundAhead_ms) {
    if (t < from_) return 0;
    if (soundAhead_ms) {
        if (*soundAhead_ms > kLeadHigh_ms) resting_ = true;
        const double wait_ms = resting_ ? std::max(0.0, *soundAhead_ms - kLeadLow_ms) : 0.0;
        if (wait_ms == 0) resting_ = false;
        // The wall clock follows the sound's, so that a sound output that stops leaves the show
        // at the pace it had.
        started_ = true;
        wallStart_ms_ = now_ms + wait_ms;
        virtualStart_ = t;
        return wait_ms;
    }
    resting_ = false;
    if (!started_ || t < virtualStart_) {
        started_ = true;
        wallStart_ms_ = now_ms - (soundOutput_ ? kLeadHigh_ms : 0);
        virtualStart_ = t;
        return 0;
    }
    const double target_ms = wallStart_ms_ + double(vpc::toMicroseconds(t - virtualStart_)) / 1000;
    if (target_ms > now_ms) return target_ms - now_ms;
    if (now_ms - target_ms > kMaxLag_ms) {
        // Late: carry on from here at the same pace rather than hurry through the frames missed.
        wallStart_ms_ = now_ms;
        virtualStart_ = t;
    }
    return 0;
}

void WallClockPacer::keepTo(vpc::Time t, PaceClock& clock) {
    const double wait_ms = waitBefore(t, clock.now_ms(), std::nullopt);
    if (wait_ms > 0) clock.sleep_ms(wait_ms);
}

void WallClockPacer::restart(vpc::Time from) {
    from_ = from;
    started_ = false;
    resting_ = false;
}

}  // namespace frontends
