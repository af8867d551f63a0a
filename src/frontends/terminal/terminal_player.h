// The show in a terminal: the display drawn with 24-bit colour half-block characters, scaled to
// the terminal's size at 4:3, kept to the wall clock, with sound when an audio device exists.
// Keys typed go to the machine's keyboard; Ctrl+C switches the machine off.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "frontends/display_image.h"
#include "frontends/sdl_audio_out.h"
#include "vpc/sinks.h"

namespace frontends {

class TerminalPlayer : public vpc::FrameSink, public vpc::AudioSink {
  public:
    // Sound before virtual time `startAt` is not played.
    explicit TerminalPlayer(bool mute, vpc::Time startAt = 0);
    ~TerminalPlayer() override;  // gives the terminal back as it was

    void present(vpc::Machine& machine, uint64_t frame, vpc::Time t, bool changed) override;
    void play(std::span<const int16_t> samples, vpc::Time t) override;

  private:
    void draw(const vpc::Machine& machine, uint64_t frame);
    void readKeys(vpc::Machine& machine);

    bool raw_ = false;
    SdlAudioOut audio_;
    RgbImage display_, scaled_;
    std::string out_;
    std::chrono::steady_clock::time_point wallStart_;
    std::chrono::steady_clock::time_point lastDraw_;
    vpc::Time virtualStart_ = 0;
    bool started_ = false;
    bool dirty_ = true;
};

}  // namespace frontends
