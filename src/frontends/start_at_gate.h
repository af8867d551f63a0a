// A run seen from a moment of the show on: the machine runs from power-on as it always does, as
// fast as the host allows, and the front end sees nothing until that moment. Its first frame is
// the one on display then (the last one to begin at or before the moment), given as changed, so
// that from there on it shows exactly what it shows in a whole run. Sound before the moment is
// skipped by the audio sinks themselves (AudioResampler::skipUntil), so that their samples
// after it are those of a whole run too.
#pragma once

#include "vpc/sinks.h"

namespace frontends {

class StartAtGate : public vpc::FrameSink {
  public:
    StartAtGate(vpc::Time start, vpc::FrameSink* next) : start_(start), next_(next) {}
    void present(vpc::Machine& machine, uint64_t frame, vpc::Time t, bool changed) override;
    bool opened() const { return open_; }

  private:
    vpc::Time start_;
    vpc::FrameSink* next_;
    bool open_ = false;
};

}  // namespace frontends
