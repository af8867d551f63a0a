// The web page's sink: the machine runs in the page's worker; every changed display frame goes
// to the page as RGBA, the sound (resampled to the page's output rate) to its audio worklet, the
// page's keys come in at the frames, and in real time the machine waits at each frame until the
// clock (the sound output's while it plays, else the wall clock) has caught up. Waiting hands
// the worker back to the browser (the build unwinds and resumes the machine's stack), so the
// show's busy loops never block the worker's messages.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "frontends/display_image.h"
#include "frontends/wall_clock_pacer.h"
#include "frontends/web/sinc_resampler.h"
#include "vpc/sinks.h"

namespace frontends {

class WebSink : public vpc::FrameSink, public vpc::AudioSink {
  public:
    // `realTime` false: virtual time as fast as the host allows, no sound, a picture at most
    // every 50 ms. `outputRate_hz` 0: no sound output yet (in real time one that comes later
    // takes the sound from then on).
    WebSink(bool realTime, uint32_t outputRate_hz);

    void present(vpc::Machine& machine, uint64_t frame, vpc::Time t, bool changed) override;
    void play(std::span<const int16_t> samples, vpc::Time t) override;
    // After the program has ended: the last screen goes to the page (in real time it is kept
    // there, the cursor blinking, until the page asks to stop).
    void holdFinalScreen(vpc::Machine& machine, uint64_t firstFrame);
    // Hands the sound made so far to the page's output (it goes in batches).
    void sendSound();

  private:
    void startSound(uint32_t outputRate_hz);
    void post(const vpc::Machine& machine, uint64_t frame, vpc::Time t);
    void takeKeys(vpc::Machine& machine);
    void waitForTheClock(vpc::Time t);

    bool realTime_;
    std::optional<SincResampler> resampler_;
    // Output samples made and not yet handed to the page: they go in batches, before each wait
    // and at kSoundBatch_ms, so that the worker and the audio thread wake a few times a second
    // rather than at every frame.
    std::vector<float> sound_;
    uint64_t soundMade_ = 0;  // output samples made, handed over or not
    size_t soundBatch_ = 0;
    IndexedImage image_;
    std::vector<uint32_t> rgba_;
    WallClockPacer pacer_;
    bool unposted_ = false;  // a changed picture not yet sent (virtual time)
    double lastPost_ms_ = -1e9;
};

}  // namespace frontends
