#include "frontends/web/wasm/web_sink.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "frontends/text_blink.h"
#include "frontends/web/browser_keys.h"
#include "vpc/audio/audio_source.h"
#include "vpc/machine.h"

// The worker's side of these calls is `self.dialtoneHost` in dialtone-worker.js.
// clang-format off
EM_JS(void, dt_post_frame, (const uint8_t* rgba, int width, int height, double t_us, int mode,
                            double soundAt), {
    self.dialtoneHost.postFrame(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height,
                                t_us, mode, soundAt);
});
EM_JS(void, dt_post_sound, (const float* samples, int count), {
    self.dialtoneHost.postSound(HEAPF32.subarray(samples >> 2, (samples >> 2) + count));
});
EM_JS(int, dt_next_key, (char* buffer, int size), {
    const key = self.dialtoneHost.nextKey();
    if (!key) return 0;
    stringToUTF8(key, buffer, size);
    return 1;
});
EM_JS(int, dt_stop_requested, (), { return self.dialtoneHost.stopRequested() ? 1 : 0; });
EM_JS(double, dt_sound_ahead_ms, (), { return self.dialtoneHost.soundAhead(); });
EM_JS(double, dt_join_sound, (double t_us), { return self.dialtoneHost.joinSound(t_us); });
// clang-format on

namespace frontends {
namespace {

constexpr double kVirtualPostInterval_ms = 50;
constexpr double kSoundBatch_ms = 40;

}  // namespace

WebSink::WebSink(bool realTime, uint32_t outputRate_hz)
    : realTime_(realTime), pacer_(realTime && outputRate_hz) {
    if (realTime && outputRate_hz) startSound(outputRate_hz);
}

void WebSink::startSound(uint32_t outputRate_hz) {
    resampler_.emplace(outputRate_hz);
    soundBatch_ = size_t(outputRate_hz * kSoundBatch_ms / 1000);
}

void WebSink::post(const vpc::Machine& machine, uint64_t frame, vpc::Time t) {
    displayIndexed(machine, frame, image_);
    // RGBA through a table of the 256 colours, as the canvas takes it (byte order R, G, B, A).
    uint32_t colour[256];
    for (int i = 0; i < 256; ++i) {
        const uint8_t* c = &image_.palette[size_t(i) * 3];
        colour[i] = uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | 0xFF000000u;
    }
    const size_t pixels = size_t(image_.width) * image_.height;
    rgba_.resize(pixels);
    for (size_t i = 0; i < pixels; ++i) rgba_[i] = colour[image_.index[i]];
    dt_post_frame(reinterpret_cast<const uint8_t*>(rgba_.data()), image_.width, image_.height,
                  double(vpc::toMicroseconds(t)), machine.vga().mode(), double(soundMade_));
    lastPost_ms_ = emscripten_get_now();
    unposted_ = false;
}

void WebSink::takeKeys(vpc::Machine& machine) {
    char text[96];
    while (dt_next_key(text, sizeof text)) {
        // "code\nkey\nshift"
        const std::string_view all(text);
        const size_t a = all.find('\n');
        const size_t b = a == std::string_view::npos ? a : all.find('\n', a + 1);
        if (b == std::string_view::npos) continue;
        const auto key = biosKeyForBrowser(all.substr(0, a), all.substr(a + 1, b - a - 1),
                                           all.substr(b + 1) == "1");
        if (key) machine.pressKey(machine.now(), *key);
    }
}

void WebSink::sendSound() {
    if (sound_.empty()) return;
    dt_post_sound(sound_.data(), int(sound_.size()));
    sound_.clear();
}

void WebSink::waitForTheClock(vpc::Time t) {
    for (;;) {
        // The output's lead counts the samples still here: they go before any wait.
        const double handed_ms = resampler_ ? dt_sound_ahead_ms() : -1;
        const double ahead_ms =
            handed_ms < 0 ? handed_ms
                          : handed_ms + double(sound_.size()) * 1000 / resampler_->outputRate_hz();
        const double wait_ms = pacer_.waitBefore(
            t, emscripten_get_now(), ahead_ms >= 0 ? std::optional(ahead_ms) : std::nullopt);
        if (wait_ms <= 0) return;
        sendSound();
        // Steps short enough that a stalled sound output is noticed and the wall clock takes over.
        emscripten_sleep(unsigned(std::clamp(std::ceil(wait_ms), 1.0, 50.0)));
        if (dt_stop_requested()) throw vpc::PowerOff{};
    }
}

void WebSink::present(vpc::Machine& machine, uint64_t frame, vpc::Time t, bool changed) {
    if (!realTime_) {
        unposted_ = unposted_ || changed || frame < 2;
        if (unposted_ && emscripten_get_now() - lastPost_ms_ >= kVirtualPostInterval_ms) {
            post(machine, frame, t);
        }
        return;
    }
    if (dt_stop_requested()) throw vpc::PowerOff{};
    if (changed || displayBlinks(machine, frame) || frame < 2) post(machine, frame, t);
    waitForTheClock(t);
    takeKeys(machine);
}

void WebSink::play(std::span<const int16_t> samples, vpc::Time t) {
    // A sound output that came after the run started takes the sound from here on (these
    // samples end at `t`).
    if (!resampler_ && realTime_) {
        const double start_us = double(vpc::toMicroseconds(t)) - double(samples.size()) * 1e6 *
                                                                     vpc::kAudioPitClocksPerSample /
                                                                     vpc::kPitRate_hz;
        const double rate_hz = dt_join_sound(start_us);
        if (rate_hz > 0) startSound(uint32_t(rate_hz));
    }
    if (!resampler_) return;
    const size_t before = sound_.size();
    resampler_->process(samples, sound_);
    soundMade_ += sound_.size() - before;
    if (sound_.size() >= soundBatch_) sendSound();
}

void WebSink::holdFinalScreen(vpc::Machine& machine, uint64_t firstFrame) {
    const vpc::Time t = machine.now();
    post(machine, firstFrame, t);
    if (!realTime_) return;
    // Only the cursor's blink changes the held screen: it is sent again at each change.
    const double start_ms = emscripten_get_now();
    for (uint64_t frame = nextBlinkEdge(firstFrame);; frame = nextBlinkEdge(frame)) {
        const vpc::Time since = vpc::Vga::frameTime(frame) - vpc::Vga::frameTime(firstFrame);
        const double due_ms = start_ms + double(vpc::toMicroseconds(since)) / 1000;
        for (double now_ms = emscripten_get_now(); now_ms < due_ms; now_ms = emscripten_get_now()) {
            emscripten_sleep(unsigned(std::clamp(std::ceil(due_ms - now_ms), 1.0, 20.0)));
            if (dt_stop_requested()) return;
        }
        post(machine, frame, t);
    }
}

}  // namespace frontends
