// Writes a video file with sound through the FFmpeg libraries: H.264 pictures and AAC sound in
// an MP4 or MKV container. Pictures come only when they change, each at its output frame
// number; a picture lasts until the next one. The same settings and input give the same file,
// byte for byte: the encoder runs a fixed number of threads.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "frontends/render/yuv_picture.h"
#include "frontends/render_options.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVFrame;
struct AVPacket;

namespace frontends {

struct EncoderSettings {
    std::string path;       // the file written (a temporary file: the caller renames it)
    std::string name;       // the file as the user named it, for messages (empty: path)
    std::string container;  // "mp4" or "matroska"
    int width = 1280;
    int height = 960;
    int fps = 60;
    int audioRate_hz = 48000;
    ColourMatrix matrix = ColourMatrix::bt709;
    // x264's settings; lossless: every picture exactly as given (for quality measurements).
    // For flat-colour pixel art the fastest preset with CABAC turned back on and a constant
    // quantizer measured best (bench/render_quality.sh, docs/performance.md): no deblocking
    // keeps the pixels' edges sharp, CABAC takes back a fifth of the size, and a constant
    // quantizer spares the rate control's look at every picture on the calling thread. The
    // quantizer by size (0): a smaller picture has finer detail per pixel and takes a lower
    // one, so that every size stays above 50 dB against a lossless render.
    std::string preset = "ultrafast";
    std::string tune;
    int qp = 0;
    std::string x264Params = "cabac=1";  // more of x264's options, "key=value:key=value"
    int threads = 4;
    bool lossless = false;
    bool verbose = false;  // FFmpeg's own log lines on standard error
};

class VideoEncoder {
  public:
    // Throws std::runtime_error naming the file and the problem.
    explicit VideoEncoder(const EncoderSettings& settings);
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // The picture shown from output frame `frame` on (frames only grow).
    void addPicture(const YuvPicture& picture, int64_t frame);
    void addSound(std::span<const float> samples);  // -1 to 1
    // Ends the file after `frames` output frames: the last picture lasts to there.
    void finish(int64_t frames);
    int64_t picturesEncoded() const { return encoded_; }

  private:
    // The constructor's steps: the H.264 and AAC encoders, the file's header, the frames that
    // carry pictures and sound to them.
    void openVideo(bool globalHeader);
    void openAudio(bool globalHeader);
    void startFile();
    void makeFrames();
    void sendVideo(AVFrame* frame);
    void sendAudio(AVFrame* frame);
    void drain(AVCodecContext* codec, AVStream* stream);
    [[noreturn]] void fail(const std::string& what, int error) const;

    EncoderSettings settings_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    AVFrame* picture_ = nullptr;
    AVFrame* sound_ = nullptr;
    AVPacket* packet_ = nullptr;
    int64_t lastFrame_ = -1;
    int64_t endFrame_ = -1;   // known once finishing
    std::set<int64_t> sent_;  // frame numbers of pictures given, for each packet's duration
    int64_t encoded_ = 0;
    int64_t samples_ = 0;
    std::vector<float> pending_;
    bool finished_ = false;
};

}  // namespace frontends
