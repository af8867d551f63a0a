#include "frontends/sdl_audio_out.h"

#include <SDL.h>

namespace frontends {

SdlAudioOut::SdlAudioOut(bool mute) {
    if (mute || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (!device_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    rate_hz_ = have.freq;
    resampler_ = std::make_unique<AudioResampler>(double(rate_hz_));
    SDL_PauseAudioDevice(device_, 0);
}

SdlAudioOut::~SdlAudioOut() {
    if (!device_) return;
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioOut::restart(vpc::Time startAt) {
    if (!device_) return;
    SDL_ClearQueuedAudio(device_);
    resampler_ = std::make_unique<AudioResampler>(double(rate_hz_));
    resampler_->skipUntil(startAt);
}

void SdlAudioOut::play(std::span<const int16_t> samples) {
    if (!device_) return;
    out_.clear();
    resampler_->process(samples, out_);
    if (SDL_GetQueuedAudioSize(device_) == 0) {
        std::vector<int16_t> slack(size_t(rate_hz_ / 20), 0);  // 50 ms
        SDL_QueueAudio(device_, slack.data(), uint32_t(slack.size() * 2));
    }
    SDL_QueueAudio(device_, out_.data(), uint32_t(out_.size() * 2));
}

}  // namespace frontends
