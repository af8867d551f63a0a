// The live front end: an SDL2 window with the display at 4:3 (integer-scaled, letterboxed),
// sound from the machine's stream at the device's rate, the host's keys into the keyboard
// controller, and the virtual clock kept to the wall clock. If the host falls behind, the
// machine slows down rather than skipping ticks. Closing the window switches the machine off.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontends/display_image.h"
#include "frontends/host_clock.h"
#include "frontends/sdl_audio_out.h"
#include "vpc/sinks.h"

struct SDL_Window;

namespace frontends {

struct LiveSettings {
    std::string title;
    bool mute = false;
    bool fullscreen = false;
    int scale = 0;          // window size as a multiple of 320 x 240; 0: what fits the screen
    vpc::Time startAt = 0;  // sound before this virtual time is not played
};

class LiveWindow : public vpc::FrameSink, public vpc::AudioSink {
  public:
    // True when a window can be opened here (a display is reachable).
    static bool displayAvailable();

    explicit LiveWindow(const LiveSettings& settings);  // throws std::runtime_error
    ~LiveWindow() override;

    void present(vpc::Machine& machine, uint64_t frame, vpc::Time t, bool changed) override;
    void play(std::span<const int16_t> samples, vpc::Time t) override;
    // After the program has ended: shows the final screen until a key or the window's close
    // (at once, when the window was closed already). It is drawn again only when it changes
    // (the cursor's blink) or the window needs it.
    void holdFinalScreen(vpc::Machine& machine, uint64_t firstFrame);

    // Asked once a frame while the show runs and on every turn of a hold: when it answers true,
    // the machine is switched off (the run ends as powered off) and a hold ends.
    void setInterruption(std::function<bool()> interrupted) {
        interruption_ = std::move(interrupted);
    }
    // Shows `text` over the last picture (an empty text takes it away).
    void showMessage(const std::string& text);
    // Keeps the last picture and the message up until the interruption answers true (returns
    // true) or the window is closed (returns false). Keys are ignored.
    bool idleUntilInterrupted();
    // Before the next run: the wall clock is taken up again at its first frame, the sound starts
    // afresh (nothing before `startAt` played) and the message goes.
    void restart(vpc::Time startAt);
    bool closed() const { return closed_; }

  private:
    // Returns false when the window was closed. Keys go to `machine` when given.
    bool pumpEvents(vpc::Machine* machine, bool* keyPressed);
    // Draws the display into the window's own memory and shows it: no renderer, so that a
    // machine without graphics acceleration does not pay for a software 3D pipeline.
    void draw(const vpc::Machine& machine, uint64_t frame);
    void drawImage();  // the last picture, with the message over it

    WallClockPacer pacer_;
    HostClock clock_;
    SDL_Window* window_ = nullptr;
    std::unique_ptr<SdlAudioOut> audio_;  // opened once the window is
    RgbImage image_;
    std::vector<uint32_t> converted_;  // the picture in 32 bits when the window's are not
    std::function<bool()> interruption_;
    std::string message_;
    bool fullscreen_ = false;
    bool closed_ = false;
    bool needsDraw_ = true;  // the window was exposed or resized
};

}  // namespace frontends
