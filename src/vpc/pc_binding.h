// pc.h's functions take no machine, as a DOS program's calls name none: they go to the machine
// bound to the calling thread, the one whose program runs on it. Machine::run and
// Machine::idleUntil bind it for as long as they run (a PcBinding), so that machines on other
// threads (a test's, a benchmark's) never meet, and a machine run inside another's run (a
// nested one, as a test may make) hands the binding back when it ends.
#pragma once

namespace vpc {

class Machine;

class PcBinding {
  public:
    explicit PcBinding(Machine& machine) : previous_(bound_) { bound_ = &machine; }
    ~PcBinding() { bound_ = previous_; }
    PcBinding(const PcBinding&) = delete;
    PcBinding& operator=(const PcBinding&) = delete;

    // The machine the calling thread's program runs on. Only while one runs.
    static Machine& machine() { return *bound_; }

  private:
    Machine* previous_;
    static thread_local Machine* bound_;
};

}  // namespace vpc
