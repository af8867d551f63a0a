// How long a front end's machine waits at a display frame so that the show keeps to real time:
// the one pacer of the live window, the terminal and the web page.
//
// Without a sound output that reports what it has played, the wall clock is the clock, frame by
// frame: a machine more than kMaxLag_ms late carries on from there at the same pace rather than
// hurrying through the frames it missed, so no tick is ever skipped and a stalled host shows the
// show slower, not faster. A run seen from a later moment (`from`) gets there as fast as the host
// allows; the wall clock is taken up at the first virtual time at or after it.
//
// While the web page's sound output plays, the sound is the clock: the machine runs ahead of
// what the output has played, so that the output never runs dry between two wake-ups. Once it
// is kLeadHigh_ms ahead it rests until it is only kLeadLow_ms ahead, then runs again: a few
// wake-ups a second rather than one a frame. The output counts only the samples it has played,
// so when the machine falls behind (a busy or hidden tab) the output goes quiet and the show
// carries on from where it was.
#pragma once

#include <optional>

#include "vpc/time.h"

namespace frontends {

// The clock a pacer reads and waits on: the host's (HostClock), or a test's.
class PaceClock {
  public:
    virtual ~PaceClock() = default;
    virtual double now_ms() = 0;
    virtual void sleep_ms(double wait_ms) = 0;
};

class WallClockPacer {
  public:
    // The low lead is what a late wake-up may use up: on a busy machine a worker's timer fires
    // 60 ms late and more, and a 60 ms lead ran dry there.
    static constexpr double kLeadHigh_ms = 160;
    static constexpr double kLeadLow_ms = 100;
    static constexpr double kMaxLag_ms = 250;

    // `soundOutput`: the machine's sound goes to an output, which needs the lead from the start,
    // before it reports what it has played. Virtual times before `from` are not paced.
    explicit WallClockPacer(bool soundOutput, vpc::Time from = 0)
        : soundOutput_(soundOutput), from_(from) {}

    // The milliseconds to wait before the machine goes on past virtual time `t`, at wall time
    // `now_ms`. `soundAhead_ms` is how far the sound handed to the output runs ahead of what it
    // has played, when the output keeps time; nothing when it does not (no output, or it stalls).
    // The caller may wait less and ask again.
    double waitBefore(vpc::Time t, double now_ms, std::optional<double> soundAhead_ms);
    // Waits on `clock` until the machine may go on past `t` (no sound output keeping time).
    void keepTo(vpc::Time t, PaceClock& clock);
    // Before the next run: the wall clock is taken up again at its first time at or after `from`.
    void restart(vpc::Time from);

  private:
    bool soundOutput_;
    vpc::Time from_;
    bool resting_ = false;  // ahead of the sound, waiting to come down to kLeadLow_ms
    bool started_ = false;
    double wallStart_ms_ = 0;
    vpc::Time virtualStart_ = 0;
};

}  // namespace frontends
