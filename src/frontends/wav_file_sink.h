// Writes the machine's sound to a WAV file: 16-bit mono PCM at 48 kHz, written in blocks
// through an output file (whole or not at all). finish() completes the header and puts the file
// in place; a sink destroyed without it leaves nothing. Into a pipe or a FIFO, where the header
// cannot be completed afterwards, its sizes say "as long as the stream lasts" (0xFFFFFFFF).
#pragma once

#include <memory>
#include <string>

#include "frontends/audio_resampler.h"
#include "output/output_file.h"
#include "vpc/sinks.h"

namespace frontends {

class WavFileSink : public vpc::AudioSink {
  public:
    static constexpr int kRate_hz = 48000;
    explicit WavFileSink(const std::string& path);  // throws output::OutputError
    void play(std::span<const int16_t> samples, vpc::Time t) override;
    void finish();  // the sound's tail, the header's sizes, the file put in place; throws
    // The file begins at virtual time `t` (its first sample is the whole run's at or after t).
    void startAt(vpc::Time t) { resampler_.skipUntil(t); }

  private:
    void write(const std::vector<int16_t>& samples);
    output::OutputFile file_;
    AudioResampler resampler_{kRate_hz};
    std::vector<int16_t> out_;
    std::vector<uint8_t> bytes_;
    uint64_t frames_ = 0;
    bool finished_ = false;
};

}  // namespace frontends
