// How long the page's machine waits at a display frame so that the show keeps to real time.
//
// While the page's sound output plays, the sound is the clock: the machine runs ahead of what the
// output has played, so that the output never runs dry between two wake-ups. Once it is
// kLeadHigh_ms ahead it rests until it is only kLeadLow_ms ahead, then runs again: a few
// wake-ups a second rather than one a frame. The output counts only the samples it has played,
// so when the machine falls behind (a busy or hidden tab) the output goes quiet and the show
// carries on from where it was, slower than real time: no tick is ever skipped. Without sound the
// wall clock is the clock, as in the live window, frame by frame: a machine more than 250 ms
// late carries on from there at the same pace.
#pragma once

#include <optional>

#include "vpc/time.h"

namespace frontends {

class WallClockPacer {
  public:
    // The low lead is what a late wake-up may use up: on a busy machine a worker's timer fires
    // 60 ms late and more, and a 60 ms lead ran dry there.
    static constexpr double kLeadHigh_ms = 160;
    static constexpr double kLeadLow_ms = 100;
    static constexpr double kMaxLag_ms = 250;

    // `soundOutput`: the machine's sound goes to an output, which needs the lead from the start,
    // before it reports what it has played.
    explicit WallClockPacer(bool soundOutput) : soundOutput_(soundOutput) {}

    // The milliseconds to wait before the machine goes on past virtual time `t`, at wall time
    // `now_ms`. `soundAhead_ms` is how far the sound handed to the output runs ahead of what it
    // has played, when the output keeps time; nothing when it does not (no output, or it stalls).
    // The caller may wait less and ask again.
    double waitBefore(vpc::Time t, double now_ms, std::optional<double> soundAhead_ms);

  private:
    bool soundOutput_;
    bool resting_ = false;  // ahead of the sound, waiting to come down to kLeadLow_ms
    bool started_ = false;
    double wallStart_ms_ = 0;
    vpc::Time virtualStart_ = 0;
};

}  // namespace frontends
