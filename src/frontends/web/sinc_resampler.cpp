#include "frontends/web/sinc_resampler.h"

#include <algorithm>
#include <cmath>

#include "vpc/audio/audio_source.h"

namespace frontends {
namespace {

// Input sample k lies at k * 24 / 1,193,182 s: the input rate is this numerator over 24.
constexpr uint64_t kInputNumerator = vpc::kPitRate_hz;
constexpr uint64_t kInputDenominator = vpc::kAudioPitClocksPerSample;
constexpr int kHalf = SincResampler::kTaps / 2;
constexpr double kKaiserBeta = 5.65;  // about 60 dB of stop-band attenuation
constexpr double kTransition_hz = 1900;
constexpr double kPi = 3.14159265358979323846;

// The modified Bessel function of the first kind, order 0, by its power series.
double besselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

}  // namespace

SincResampler::SincResampler(uint32_t outputRate_hz)
    : outputRate_hz_(outputRate_hz),
      denominator_(kInputDenominator * outputRate_hz),
      history_(kTaps, 0.0f) {
    const double inputRate_hz = vpc::kAudioRate_hz;
    const double cutoff_hz = std::min(inputRate_hz, double(outputRate_hz)) / 2 - kTransition_hz;
    const double fc = cutoff_hz / inputRate_hz;  // cycles per input sample
    table_.resize(size_t(kPhases + 1) * kTaps);
    for (int p = 0; p <= kPhases; ++p) {
        const double phase = double(p) / kPhases;
        float* row = &table_[size_t(p) * kTaps];
        double sum = 0;
        for (int j = 0; j < kTaps; ++j) {
            // Tap j weighs input sample (whole position) + j - (kHalf - 1).
            const double t = double(j - (kHalf - 1)) - phase;
            const double x = 2 * fc * t;
            const double sinc = x == 0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
            const double r = t / kHalf;
            const double w = std::fabs(r) >= 1 ? 0.0
                                               : besselI0(kKaiserBeta * std::sqrt(1 - r * r)) /
                                                     besselI0(kKaiserBeta);
            const double c = 2 * fc * sinc * w;
            row[j] = float(c);
            sum += c;
        }
        // Each row passes a constant exactly: no hum from the phase pattern.
        for (int j = 0; j < kTaps; ++j) row[j] = float(row[j] / sum);
    }
}

void SincResampler::process(std::span<const int16_t> in, std::vector<float>& out) {
    // window_[j] is input sample base + j.
    const int64_t base = int64_t(inputDone_) - kTaps;
    window_.assign(history_.begin(), history_.end());
    for (int16_t s : in) window_.push_back(float(s) * (1.0f / 32768.0f));
    inputDone_ += in.size();

    // An output needs the input up to kHalf samples past its whole position.
    while (nextIndex_ + kHalf < inputDone_) {
        const double where = double(nextFraction_) * kPhases / double(denominator_);
        const int p = std::min(int(where), kPhases - 1);
        const float a = float(where - p);
        const float* r0 = &table_[size_t(p) * kTaps];
        const float* r1 = r0 + kTaps;
        const float* x = &window_[size_t(int64_t(nextIndex_) - (kHalf - 1) - base)];
        float y0 = 0, y1 = 0;
        for (int j = 0; j < kTaps; ++j) {
            y0 += r0[j] * x[j];
            y1 += r1[j] * x[j];
        }
        out.push_back(y0 + a * (y1 - y0));
        nextFraction_ += kInputNumerator;
        nextIndex_ += nextFraction_ / denominator_;
        nextFraction_ %= denominator_;
    }
    std::copy(window_.end() - kTaps, window_.end(), history_.begin());
}

}  // namespace frontends
