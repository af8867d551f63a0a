// The web page's resampler: the machine's 49,716 Hz stream to the output's rate, exact in length,
// the same output however the input is cut, tones in the pass band kept and tones above the
// output's Nyquist frequency removed.
#include "frontends/web/sinc_resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vpc/audio/audio_source.h"

namespace frontends {
namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<int16_t> tone(double frequency_hz, double amplitude, size_t samples) {
    std::vector<int16_t> out(samples);
    for (size_t i = 0; i < samples; ++i) {
        out[i] = int16_t(std::lround(
            amplitude * 32767 * std::sin(2 * kPi * frequency_hz * double(i) / vpc::kAudioRate_hz)));
    }
    return out;
}

// The root mean square of `s` after the filter's start.
double rms(const std::vector<float>& s) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = 200; i < s.size(); ++i, ++n) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(n));
}

TEST(SincResampler, TheOutputKeepsExactlyToTheInputsLengthWhateverThePieces) {
    for (uint32_t rate : {48000u, 44100u, 96000u, 22050u}) {
        SCOPED_TRACE(rate);
        const size_t seconds = 10;
        const auto in = tone(440, 0.5, size_t(vpc::kAudioRate_hz * seconds));
        SincResampler whole(rate), pieces(rate);
        std::vector<float> a, b;
        whole.process(in, a);
        // Pieces of every size from 1 to 1,000 samples.
        for (size_t at = 0, n = 1; at < in.size(); at += n, n = n % 1000 + 1) {
            pieces.process(std::span(in).subspan(at, std::min(n, in.size() - at)), b);
        }
        EXPECT_EQ(a, b) << "cutting the input into pieces changed the output";
        // Output n needs the input up to 24 samples past its position: only those may wait.
        const double expected = double(in.size()) * rate / vpc::kAudioRate_hz;
        EXPECT_LE(double(a.size()), expected + 1);
        EXPECT_GE(double(a.size()), expected - 24.0 * rate / vpc::kAudioRate_hz - 1);
    }
}

TEST(SincResampler, AConstantStaysExactlyConstant) {
    SincResampler r(48000);
    std::vector<float> out;
    r.process(std::vector<int16_t>(20000, 16384), out);
    ASSERT_GT(out.size(), 1000u);
    for (size_t i = 100; i < out.size(); ++i) ASSERT_NEAR(out[i], 0.5f, 1e-5f) << "sample " << i;
}

TEST(SincResampler, PassesThePassBandAndStopsWhatTheOutputCannotCarry) {
    struct Case {
        uint32_t rate_hz;
        double frequency_hz;
        double minGain, maxGain;
    };
    const Case cases[] = {
        {48000, 100, 0.99, 1.01},   {48000, 1000, 0.99, 1.01}, {48000, 15000, 0.99, 1.01},
        {48000, 20000, 0.98, 1.02}, {48000, 24500, 0, 0.001},  {44100, 1000, 0.99, 1.01},
        {44100, 18000, 0.98, 1.02}, {44100, 23000, 0, 0.001},  {22050, 5000, 0.98, 1.02},
        {22050, 12000, 0, 0.001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frequency_hz << " Hz to " << c.rate_hz << " Hz");
        SincResampler r(c.rate_hz);
        std::vector<float> out;
        r.process(tone(c.frequency_hz, 0.5, 50000), out);
        const double gain = rms(out) / (0.5 / std::sqrt(2.0));
        EXPECT_GE(gain, c.minGain);
        EXPECT_LE(gain, c.maxGain);
    }
}

}  // namespace
}  // namespace frontends
