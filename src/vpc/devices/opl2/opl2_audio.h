// The OPL2's output as one of the machine's sound sources. The chip runs at the machine's own
// sound rate (24 PIT clocks a sample), so its samples are the stream's samples, one for one.
#pragma once

#include <algorithm>
#include <vector>

#include "vpc/audio/audio_source.h"
#include "vpc/devices/opl2/opl2_device.h"

namespace vpc {

class Opl2Audio : public AudioSource {
  public:
    // The synthesizer's share of the machine's output: five eighths of full scale, so that
    // speech from the sound card stands out over the music, as it does through the speakers.
    static constexpr int32_t kMixNumerator = 5;
    static constexpr int32_t kMixDenominator = 8;

    explicit Opl2Audio(Opl2Device& device) : device_(device) {}

    void mixInto(uint64_t firstSample, std::span<int32_t> out) override {
        if (out.empty()) return;
        device_.advanceTo(Time(firstSample + out.size() - 1) * kAudioSamplePeriod);
        samples_.clear();
        device_.takeSamples(samples_);
        // The device rendered up to the same sample the machine asks for; anything before the
        // first wanted sample was already mixed.
        const size_t skip = samples_.size() > out.size() ? samples_.size() - out.size() : 0;
        const size_t n = std::min(out.size(), samples_.size() - skip);
        for (size_t i = 0; i < n; ++i) {
            out[out.size() - n + i] += samples_[skip + i] * kMixNumerator / kMixDenominator;
        }
    }

  private:
    Opl2Device& device_;
    std::vector<int16_t> samples_;
};

}  // namespace vpc
