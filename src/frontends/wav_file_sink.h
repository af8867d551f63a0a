// Writes the machine's sound to a WAV file: 16-bit mono PCM at 48 kHz.
#pragma once

#include <cstdio>
#include <string>

#include "frontends/audio_resampler.h"
#include "vpc/sinks.h"

namespace frontends {

class WavFileSink : public vpc::AudioSink {
  public:
    static constexpr int kRate_hz = 48000;
    explicit WavFileSink(const std::string& path);  // throws std::runtime_error naming the file
    ~WavFileSink() override;
    void play(std::span<const int16_t> samples, vpc::Time t) override;
    void finish();  // completes the file; also done by the destructor
    // The file begins at virtual time `t` (its first sample is the whole run's at or after t).
    void startAt(vpc::Time t) { resampler_.skipUntil(t); }

  private:
    void write(const std::vector<int16_t>& samples);
    std::string path_;
    std::FILE* file_ = nullptr;
    AudioResampler resampler_{kRate_hz};
    std::vector<int16_t> out_;
    uint64_t frames_ = 0;
};

}  // namespace frontends
