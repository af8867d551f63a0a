// The machine's sound stream (about 49,716 Hz) resampled to a device or file rate.
// Deterministic: the same input gives the same output, bit for bit.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "vpc/time.h"

struct soxr;

namespace frontends {

class AudioResampler {
  public:
    // Portable: the resampler's plain C engine instead of the one the processor's SIMD allows,
    // which rounds differently, so that the output is the same on every machine.
    enum class Engine { fastest, portable };
    explicit AudioResampler(double outputRate_hz, Engine engine = Engine::fastest);
    ~AudioResampler();
    AudioResampler(const AudioResampler&) = delete;
    AudioResampler& operator=(const AudioResampler&) = delete;

    // Appends the output the input so far yields to `out`.
    void process(std::span<const int16_t> in, std::vector<int16_t>& out);
    // The rest of the output, at the end of the stream.
    void finish(std::vector<int16_t>& out);
    // Output sample k stands at k / rate seconds of the stream: those before `t` are made (so
    // that the ones after are exactly those of a whole stream) but not given out.
    void skipUntil(vpc::Time t);

  private:
    void drop(std::vector<int16_t>& out, size_t from);

    soxr* soxr_ = nullptr;
    double outputRate_hz_ = 0;
    double ratio_ = 1;
    uint64_t toSkip_ = 0;
};

}  // namespace frontends
