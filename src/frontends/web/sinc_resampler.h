// The machine's sound stream (1,193,182 / 24 Hz, about 49,716 Hz) resampled to the rate of the
// page's audio output with a windowed-sinc filter: 48 taps, Kaiser window (about 60 dB in the
// stop band), the pass band ending 1.9 kHz below the lower of the two Nyquist frequencies.
// The output position is kept as an exact fraction of input samples, so that the output never
// drifts from the input however long it runs, and the same input gives the same output however it
// is cut into pieces.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace frontends {

class SincResampler {
  public:
    static constexpr int kTaps = 48;
    static constexpr int kPhases = 256;

    explicit SincResampler(uint32_t outputRate_hz);

    // Appends to `out` (full scale ±1.0) every output sample the input so far decides.
    void process(std::span<const int16_t> in, std::vector<float>& out);
    uint32_t outputRate_hz() const { return outputRate_hz_; }

  private:
    uint32_t outputRate_hz_;
    // Output sample n lies at input position n * kInputNumerator / denominator_.
    uint64_t denominator_;
    uint64_t nextIndex_ = 0;     // whole input samples of the next output's position
    uint64_t nextFraction_ = 0;  // and its fraction, over denominator_
    uint64_t inputDone_ = 0;     // input samples received so far
    // The last kTaps input samples before the ones of the current call (zeros at the start).
    std::vector<float> history_;
    std::vector<float> window_;  // history_ and the current call's input, as floats
    // kPhases + 1 rows of kTaps coefficients: row p is the filter for a position p / kPhases of
    // a sample past a whole input sample.
    std::vector<float> table_;
};

}  // namespace frontends
