// Several sinks fed from one run: a window or the terminal with a --wav file or --frames beside
// it, each getting every frame and every sample in the order they were added.
#pragma once

#include <vector>

#include "vpc/sinks.h"

namespace frontends {

class FrameTee : public vpc::FrameSink {
  public:
    void add(vpc::FrameSink* sink) { sinks_.push_back(sink); }
    // What the machine is given: null for none, the one sink itself, or this tee.
    vpc::FrameSink* single() {
        return sinks_.empty() ? nullptr : sinks_.size() == 1 ? sinks_[0] : this;
    }
    void present(vpc::Machine& machine, uint64_t frame, vpc::Time t, bool changed) override {
        for (vpc::FrameSink* s : sinks_) s->present(machine, frame, t, changed);
    }

  private:
    std::vector<vpc::FrameSink*> sinks_;
};

class AudioTee : public vpc::AudioSink {
  public:
    void add(vpc::AudioSink* sink) { sinks_.push_back(sink); }
    vpc::AudioSink* single() {
        return sinks_.empty() ? nullptr : sinks_.size() == 1 ? sinks_[0] : this;
    }
    void play(std::span<const int16_t> samples, vpc::Time t) override {
        for (vpc::AudioSink* s : sinks_) s->play(samples, t);
    }

  private:
    std::vector<vpc::AudioSink*> sinks_;
};

}  // namespace frontends
