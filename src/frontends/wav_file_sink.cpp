#include "frontends/wav_file_sink.h"

#include <cstring>

namespace frontends {
namespace {

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

void header(uint8_t h[44], uint32_t dataBytes, uint32_t rate) {
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    h[20] = 1;  // PCM
    h[21] = 0;
    h[22] = 1;  // mono
    h[23] = 0;
    put32(h + 24, rate);
    put32(h + 28, rate * 2);
    h[32] = 2;
    h[33] = 0;
    h[34] = 16;
    h[35] = 0;
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, dataBytes);
}

}  // namespace

// A RIFF file's sizes are 32 bits: at 96,000 bytes a second, a little over 12 hours.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

WavFileSink::WavFileSink(const std::string& path) : file_(path) {
    uint8_t h[44];
    header(h, file_.seekable() ? 0 : uint32_t(kMaxDataBytes), kRate_hz);
    if (!file_.seekable()) put32(h + 4, 0xFFFFFFFFu);
    file_.write(h, sizeof h);
}

void WavFileSink::play(std::span<const int16_t> samples, vpc::Time) {
    out_.clear();
    resampler_.process(samples, out_);
    write(out_);
}

void WavFileSink::write(const std::vector<int16_t>& samples) {
    if ((frames_ + samples.size()) * 2 > kMaxDataBytes) {
        throw output::OutputError(file_.path().string() +
                                  ": a WAV file holds at most 4 GiB of sound (about 12 hours)");
    }
    bytes_.resize(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        bytes_[i * 2] = uint8_t(samples[i]);
        bytes_[i * 2 + 1] = uint8_t(uint16_t(samples[i]) >> 8);
    }
    file_.write(bytes_.data(), bytes_.size());
    frames_ += samples.size();
}

void WavFileSink::finish() {
    if (finished_) return;
    finished_ = true;
    out_.clear();
    resampler_.finish(out_);
    write(out_);
    if (file_.seekable()) {
        uint8_t h[44];
        header(h, uint32_t(frames_ * 2), kRate_hz);
        file_.writeAt(0, h, sizeof h);
    }
    file_.commit();
}

}  // namespace frontends
