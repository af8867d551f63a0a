#include "frontends/sdl_audio_out.h"

#include <SDL.h>

#include "frontends/quiet_stderr.h"

namespace frontends {

SdlAudioOut::SdlAudioOut(bool mute) {
    if (mute) return;
    {
        // The sound libraries under SDL print their own complaints (ALSA: eight lines when
        // there is no card); one line of ours says what happened instead.
        QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            SDL_AudioSpec want{}, have{};
            want.freq = 48000;
            want.format = AUDIO_S16SYS;
            want.channels = 1;
            want.samples = 1024;
            device_ =
                SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
            if (device_) {
                rate_hz_ = have.freq;
            } else {
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
            }
        }
    }
    if (!device_) {
        problem_ = std::string("dialtone: no sound device could be opened (") + SDL_GetError() +
                   "); playing without sound";
        return;
    }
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
