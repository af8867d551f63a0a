// Renders a run into a video file: the display at a 4:3 output size, the VGA's 70.086 Hz
// frames mapped onto the output frame rate by time (output frame k shows what the display
// showed at k / fps), only the pictures that change sent to the encoder, the sound resampled
// to 48 kHz. The file is written beside the target under a temporary name and renamed into
// place by finish(); a sink destroyed before that leaves nothing. A progress line on a
// terminal.
#pragma once

#include <chrono>
#include <string>

#include "frontends/audio_resampler.h"
#include "frontends/display_image.h"
#include "frontends/render/video_encoder.h"
#include "frontends/render/yuv_picture.h"
#include "frontends/render_options.h"
#include "output/output_file.h"
#include "vpc/sinks.h"

namespace frontends {

struct RenderSettings {
    std::string path;  // .mp4 or .mkv
    // The video's size and rate and x264's settings; the sink fills in the file, the container
    // and the colour matrix (BT.709 from 720 lines up, BT.601 below).
    EncoderSettings encoder;
    bool progress = true;   // on standard error, when it is a terminal
    vpc::Time startAt = 0;  // the video's first frame: the first output frame at or after this
};

class RenderSink : public vpc::FrameSink, public vpc::AudioSink {
  public:
    explicit RenderSink(const RenderSettings& settings);  // throws std::runtime_error
    ~RenderSink() override;
    void present(vpc::Machine& machine, uint64_t frame, vpc::Time t, bool changed) override;
    void play(std::span<const int16_t> samples, vpc::Time t) override;
    // The sound fades out from `from` to `until` (silent after it).
    void fadeOut(vpc::Time from, vpc::Time until);
    // Completes the file with the pictures up to `end` and renames it into place.
    void finish(vpc::Time end);
    int64_t picturesEncoded() const { return encoder_.picturesEncoded(); }

  private:
    void sendPending();
    void addSound(const std::vector<int16_t>& samples);
    void showProgress(vpc::Time t, bool last);

    RenderSettings settings_;
    // The file, written by FFmpeg by its name (a temporary one beside the target, or the device
    // or FIFO itself) and put in place by finish().
    output::OutputFile file_;
    VideoEncoder encoder_;
    YuvConverter converter_;
    AudioResampler resampler_{48000, AudioResampler::Engine::portable};
    std::vector<int16_t> sound_;
    std::vector<float> soundOut_;
    int64_t soundDone_ = 0;  // output samples so far
    int64_t fadeFrom_ = -1, fadeUntil_ = -1;
    IndexedImage pending_, sent_;
    YuvPicture yuv_;
    int64_t firstOutput_ = 0;    // the output frame the file begins with
    int64_t pendingFrame_ = -1;  // the output frame the pending picture starts at (-1: none)
    bool anySent_ = false;
    bool finished_ = false;
    bool progress_ = false;
    std::chrono::steady_clock::time_point started_;
    int64_t lastProgress_ = -1;
};

}  // namespace frontends
