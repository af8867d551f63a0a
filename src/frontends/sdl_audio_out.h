// Sound to the host's audio device through SDL2: the machine's stream resampled to the
// device's rate and queued with a little slack, so that the device never runs dry between two
// display frames. Silent (and cheap) when there is no device or sound is muted.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "frontends/audio_resampler.h"

namespace frontends {

class SdlAudioOut {
  public:
    explicit SdlAudioOut(bool mute);
    ~SdlAudioOut();
    SdlAudioOut(const SdlAudioOut&) = delete;
    SdlAudioOut& operator=(const SdlAudioOut&) = delete;

    void play(std::span<const int16_t> samples);
    // Sound before virtual time `t` is not played.
    void startAt(vpc::Time t) {
        if (resampler_) resampler_->skipUntil(t);
    }
    // Drops what is queued and not yet played, and takes a new stream from its start: sound
    // before virtual time `startAt` of it is not played.
    void restart(vpc::Time startAt);
    bool active() const { return device_ != 0; }
    // Why there is no sound although it was asked for, as one line to print; empty otherwise.
    const std::string& problem() const { return problem_; }

  private:
    uint32_t device_ = 0;
    int rate_hz_ = 0;
    std::unique_ptr<AudioResampler> resampler_;
    std::vector<int16_t> out_;
    std::string problem_;
};

}  // namespace frontends
