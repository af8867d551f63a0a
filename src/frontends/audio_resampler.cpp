#include "frontends/audio_resampler.h"

#include <soxr.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "vpc/audio/audio_source.h"

namespace frontends {

AudioResampler::AudioResampler(double outputRate_hz, Engine engine)
    : outputRate_hz_(outputRate_hz), ratio_(outputRate_hz / vpc::kAudioRate_hz) {
    soxr_error_t error = nullptr;
    soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    io.flags |= SOXR_NO_DITHER;  // dither is random: the same input must give the same output
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);  // one thread: deterministic
    // The library picks its engine when created, from SOXR_USE_SIMD if set, else from the
    // processor: set for the portable engine, then put back as it was.
    const char* before = std::getenv("SOXR_USE_SIMD");
    const std::string saved = before ? before : "";
    if (engine == Engine::portable) ::setenv("SOXR_USE_SIMD", "0", 1);
    soxr_ = soxr_create(vpc::kAudioRate_hz, outputRate_hz, 1, &error, &io, &quality, &runtime);
    if (engine == Engine::portable) {
        if (before) {
            ::setenv("SOXR_USE_SIMD", saved.c_str(), 1);
        } else {
            ::unsetenv("SOXR_USE_SIMD");
        }
    }
    if (error) throw std::runtime_error(std::string("audio resampler: ") + error);
}

AudioResampler::~AudioResampler() {
    soxr_delete(soxr_);
}

void AudioResampler::process(std::span<const int16_t> in, std::vector<int16_t>& out) {
    const size_t room = size_t(double(in.size()) * ratio_) + 64;
    const size_t start = out.size();
    out.resize(start + room);
    size_t done = 0;
    soxr_process(soxr_, in.data(), in.size(), nullptr, out.data() + start, room, &done);
    out.resize(start + done);
    drop(out, start);
}

void AudioResampler::skipUntil(vpc::Time t) {
    // The first sample at or after t: ceil(t * rate / units).
    const auto rate = static_cast<unsigned __int128>(outputRate_hz_);
    toSkip_ = uint64_t((t * rate + vpc::kUnitsPerSecond - 1) / vpc::kUnitsPerSecond);
}

void AudioResampler::drop(std::vector<int16_t>& out, size_t from) {
    const size_t n = size_t(std::min<uint64_t>(toSkip_, out.size() - from));
    out.erase(out.begin() + long(from), out.begin() + long(from + n));
    toSkip_ -= n;
}

void AudioResampler::finish(std::vector<int16_t>& out) {
    for (;;) {
        const size_t start = out.size();
        out.resize(start + 4096);
        size_t done = 0;
        soxr_process(soxr_, nullptr, 0, nullptr, out.data() + start, 4096, &done);
        out.resize(start + done);
        drop(out, start);
        if (done == 0) return;
    }
}

}  // namespace frontends
