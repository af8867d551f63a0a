// The machine's timed events: a handful of sources (the timer, the display, the keyboard,
// devices), each due at one virtual time or never. The machine asks for the earliest and fires
// it when the clock reaches it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "vpc/time.h"

namespace vpc {

class Scheduler {
  public:
    using Fire = std::function<void(Time due)>;

    // A new source, not due until set().
    int add(Fire fire);
    void set(int source, Time due);
    void cancel(int source) { set(source, kNever); }
    Time due(int source) const { return sources_[source].due; }
    Time next() const { return next_; }

    // Takes the earliest source due at or before `now` (it becomes not due) and returns it, or
    // returns false when none is due.
    bool takeDue(Time now, int& source, Time& due);
    void fire(int source, Time due) { sources_[source].fire(due); }

  private:
    struct Source {
        Fire fire;
        Time due = kNever;
    };
    void recompute();

    std::vector<Source> sources_;
    Time next_ = kNever;
};

}  // namespace vpc
