// The show in a terminal: the display drawn with 24-bit colour half-block characters, scaled to
// the terminal's size at 4:3, kept to the wall clock, with sound when an audio device exists.
// Keys typed go to the machine's keyboard; Ctrl+C (the program's stop signal) switches the
// machine off. The terminal is given back on every way out and for Ctrl+Z, and taken again
// (the picture redrawn) after fg.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontends/display_image.h"
#include "frontends/host_clock.h"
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

    // Asked once a frame: when it answers true, the machine is switched off.
    void setInterruption(std::function<bool()> interrupted) {
        interruption_ = std::move(interrupted);
    }
    // A status line on the terminal's last row under the picture (empty: none): the text's first
    // line, cut to the terminal's width.
    void showStatus(const std::string& text);
    // Keeps the picture and the status line until the interruption answers true (returns true)
    // or Ctrl+C (returns false).
    bool idleUntilInterrupted();
    // Before the next run: the wall clock is taken up again at its first frame, the sound starts
    // afresh (nothing before `startAt` played) and the status line goes.
    void restart(vpc::Time startAt);

  private:
    void draw(const vpc::Machine& machine, uint64_t frame);
    void readKeys(vpc::Machine& machine);
    void drawStatus(int cols, int rows);

    bool raw_ = false;
    SdlAudioOut audio_;
    RgbImage display_, scaled_;
    std::string out_;
    std::string status_;
    std::function<bool()> interruption_;
    WallClockPacer pacer_;
    HostClock clock_;
    std::chrono::steady_clock::time_point lastDraw_;
    bool dirty_ = true;
};

}  // namespace frontends
