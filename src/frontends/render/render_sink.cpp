#include "frontends/render/render_sink.h"

#include <unistd.h>

#include <cstdio>

#include "vpc/machine.h"

namespace frontends {

RenderSink::RenderSink(const RenderSettings& settings)
    : settings_(settings),
      encoder_(settings.path, settings.width, settings.height, settings.fps, 48000),
      progress_(settings.progress && ::isatty(2)),
      started_(std::chrono::steady_clock::now()) {
    // Output frame k stands at k / fps seconds of the run; the file begins with the first one at
    // or after the start, its sound at the same moment.
    const auto units = static_cast<unsigned __int128>(vpc::kUnitsPerSecond);
    nextOutput_ = int64_t((settings.startAt * (unsigned __int128)settings.fps + units - 1) / units);
    resampler_.skipUntil(vpc::Time(nextOutput_ * units / unsigned(settings.fps)));
    shown_.width = settings.width;
    shown_.height = settings.height;
    shown_.rgb.assign(size_t(settings.width) * settings.height * 3, 0);
}

void RenderSink::emitUntil(vpc::Time t) {
    // Output frame k stands at k / fps seconds.
    for (;;) {
        const vpc::Time at = vpc::Time((unsigned __int128)nextOutput_ * vpc::kUnitsPerSecond /
                                       unsigned(settings_.fps));
        if (at >= t) return;
        encoder_.addPicture(shown_);
        ++nextOutput_;
    }
}

void RenderSink::present(vpc::Machine& machine, uint64_t frame, vpc::Time t, bool changed) {
    emitUntil(t);
    const bool textBlink = machine.vga().mode() != 0x13 && frame % 16 == 0;
    if (changed || textBlink || frame == 1) {
        renderDisplay(machine, frame, display_);
        scaleImage(display_, settings_.width, settings_.height, shown_);
    }
    showProgress(t, false);
}

void RenderSink::play(std::span<const int16_t> samples, vpc::Time) {
    sound_.clear();
    resampler_.process(samples, sound_);
    encoder_.addSound(sound_);
}

void RenderSink::finish(vpc::Time end) {
    emitUntil(end + 1);
    sound_.clear();
    resampler_.finish(sound_);
    encoder_.addSound(sound_);
    encoder_.finish();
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
