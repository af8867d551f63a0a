// A front end where a person watches (the window, the terminal), as --watch drives it: the show
// played again at every change of its folder, a build's problem shown in place of a run.
#pragma once

#include <functional>
#include <string>

#include "vpc/machine.h"

namespace frontends {

class Viewer {
  public:
    virtual ~Viewer() = default;
    // Asked once a frame and on every turn of a hold: true switches the machine off.
    virtual void setInterruption(std::function<bool()> interrupted) = 0;
    // Before the next run: the wall clock taken up again, the sound afresh, the problem gone.
    virtual void restart(vpc::Time startAt) = 0;
    // After a run under --watch: the exit screen kept up until a key, a close or a change.
    virtual void holdAfterRun(vpc::Machine& machine) = 0;
    // A build's problem over the last picture.
    virtual void showProblem(const std::string& text) = 0;
    // Whether the problem goes to standard error too (not into the middle of a terminal's
    // picture).
    virtual bool problemOnStderr() const = 0;
    // Waits until the interruption answers true (returns true) or the viewer is closed or
    // stopped (returns false).
    virtual bool idleUntilInterrupted() = 0;
};

}  // namespace frontends
