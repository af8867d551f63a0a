// Renders a run into a video file: the display at a 4:3 output size, the VGA's 70.086 Hz
// frames mapped onto the output frame rate by time (output frame k shows what the display
// showed at k / fps), the sound resampled to 48 kHz. A progress line on a terminal.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "frontends/audio_resampler.h"
#include "frontends/display_image.h"
#include "frontends/render/video_encoder.h"
#include "vpc/sinks.h"

namespace frontends {

struct RenderSettings {
    std::string path;
    int width = 1280;
    int height = 960;
    int fps = 60;
    bool progress = true;   // on standard error, when it is a terminal
    vpc::Time startAt = 0;  // the video's first frame: the first output frame at or after this
};

class RenderSink : public vpc::FrameSink, public vpc::AudioSink {
  public:
    explicit RenderSink(const RenderSettings& settings);  // throws std::runtime_error
    void present(vpc::Machine& machine, uint64_t frame, vpc::Time t, bool changed) override;
    void play(std::span<const int16_t> samples, vpc::Time t) override;
    // Completes the file with the pictures up to `end`.
    void finish(vpc::Time end);

  private:
    void emitUntil(vpc::Time t);
    void showProgress(vpc::Time t, bool last);

    RenderSettings settings_;
    VideoEncoder encoder_;
    AudioResampler resampler_{48000};
    std::vector<int16_t> sound_;
    RgbImage display_, shown_;
    int64_t nextOutput_ = 0;
    bool progress_ = false;
    std::chrono::steady_clock::time_point started_;
    int64_t lastProgress_ = -1;
};

}  // namespace frontends
