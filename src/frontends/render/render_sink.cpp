#include "frontends/render/render_sink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "frontends/text_blink.h"
#include "vpc/machine.h"

namespace frontends {
namespace {

constexpr int kSoundRate_hz = 48000;

EncoderSettings encoderSettingsFor(const RenderSettings& settings, const std::string& file) {
    EncoderSettings e = settings.encoder;
    e.path = file;
    e.name = settings.path;
    const auto container = renderContainerFor(settings.path);
    if (!container) {
        throw std::runtime_error(settings.path + ": a render is an .mp4 or an .mkv file");
    }
    e.container = *container;
    e.matrix = e.height >= 720 ? ColourMatrix::bt709 : ColourMatrix::bt601;
    return e;
}

// The first output frame whose time is at or after t.
int64_t firstFrameAtOrAfter(vpc::Time t, int fps) {
    const unsigned __int128 scaled = (unsigned __int128)t * unsigned(fps);
    return int64_t((scaled + vpc::kUnitsPerSecond - 1) / vpc::kUnitsPerSecond);
}

}  // namespace

RenderSink::RenderSink(const RenderSettings& settings)
    : settings_(settings),
      file_(settings.path),
      encoder_(encoderSettingsFor(settings, file_.writingPath().string())),
      converter_(settings.encoder.width, settings.encoder.height,
                 settings.encoder.height >= 720 ? ColourMatrix::bt709 : ColourMatrix::bt601),
      progress_(settings.progress && ::isatty(2)),
      started_(std::chrono::steady_clock::now()) {
    // Output frame k stands at k / fps seconds of the run; the file begins with the first one at
    // or after the start, its sound at the same moment.
    firstOutput_ = firstFrameAtOrAfter(settings.startAt, settings.encoder.fps);
    resampler_.skipUntil(vpc::Time((unsigned __int128)firstOutput_ * vpc::kUnitsPerSecond /
                                   unsigned(settings.encoder.fps)));
}

RenderSink::~RenderSink() = default;  // unfinished, the file is removed

void RenderSink::sendPending() {
    if (pendingFrame_ < 0) return;
    if (!anySent_ || !(pending_ == sent_)) {
        converter_.convert(pending_, yuv_);
        encoder_.addPicture(yuv_, pendingFrame_ - firstOutput_);
        std::swap(sent_, pending_);
        anySent_ = true;
    }
    pendingFrame_ = -1;
}

void RenderSink::present(vpc::Machine& machine, uint64_t frame, vpc::Time t, bool changed) {
    if (changed || displayBlinks(machine, frame) || !anySent_) {
        // What the display shows from t on stands in the output frames from the next at t on;
        // a later change before that frame replaces it.
        // The first picture stands from the video's start.
        const int64_t at =
            anySent_ || pendingFrame_ >= 0
                ? std::max(firstFrameAtOrAfter(t, settings_.encoder.fps), firstOutput_)
                : firstOutput_;
        if (pendingFrame_ != at) sendPending();
        displayIndexed(machine, frame, pending_);
        pendingFrame_ = at;
    }
    showProgress(t, false);
}

void RenderSink::addSound(const std::vector<int16_t>& samples) {
    soundOut_.resize(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        float gain = 1.0f;
        const int64_t k = soundDone_ + int64_t(i);
        if (fadeFrom_ >= 0 && k >= fadeFrom_) {
            gain = k >= fadeUntil_ ? 0.0f : float(fadeUntil_ - k) / float(fadeUntil_ - fadeFrom_);
        }
        soundOut_[i] = float(samples[i]) / 32768.0f * gain;
    }
    soundDone_ += int64_t(samples.size());
    encoder_.addSound(soundOut_);
}

void RenderSink::play(std::span<const int16_t> samples, vpc::Time) {
    sound_.clear();
    resampler_.process(samples, sound_);
    addSound(sound_);
}

void RenderSink::fadeOut(vpc::Time from, vpc::Time until) {
    auto sample = [](vpc::Time t) {
        return int64_t((unsigned __int128)t * kSoundRate_hz / vpc::kUnitsPerSecond);
    };
    fadeFrom_ = sample(from);
    fadeUntil_ = std::max(sample(until), fadeFrom_ + 1);
}

void RenderSink::finish(vpc::Time end) {
    if (finished_) return;
    sendPending();
    sound_.clear();
    resampler_.finish(sound_);
    addSound(sound_);
    // Output frame k stands at k / fps: every one at or before the end.
    const int64_t frames =
        int64_t((unsigned __int128)end * unsigned(settings_.encoder.fps) / vpc::kUnitsPerSecond) +
        1;
    encoder_.finish(frames - firstOutput_);
    file_.commit();
    finished_ = true;
    showProgress(end, true);
}

void RenderSink::showProgress(vpc::Time t, bool last) {
    if (!progress_) return;
    const int64_t tenths = int64_t(vpc::toSeconds(t) * 10);
    if (tenths == lastProgress_ && !last) return;
    lastProgress_ = tenths;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    const double done = vpc::toSeconds(t);
    std::fprintf(stderr, "\rrendering %s: %6.1f s of the show, %5.1fx real time%s",
                 settings_.path.c_str(), done, wall > 0 ? done / wall : 0.0, last ? "\n" : "");
    std::fflush(stderr);
}

}  // namespace frontends
