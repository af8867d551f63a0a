#include "frontends/render/video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace frontends {

void VideoEncoder::fail(const std::string& what, int error) const {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (error < 0) av_strerror(error, text, sizeof text);
    const std::string& name = settings_.name.empty() ? settings_.path : settings_.name;
    throw std::runtime_error(name + ": " + what + (error < 0 ? std::string(": ") + text : ""));
}

VideoEncoder::VideoEncoder(const EncoderSettings& settings) : settings_(settings) {
    av_log_set_level(settings.verbose ? AV_LOG_INFO : AV_LOG_QUIET);
    int err = avformat_alloc_output_context2(&format_, nullptr, settings.container.c_str(),
                                             settings.path.c_str());
    if (err < 0 || !format_) fail("cannot make a " + settings.container + " file", err);
    const bool globalHeader = (format_->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    openVideo(globalHeader);
    openAudio(globalHeader);
    startFile();
    makeFrames();
}

void VideoEncoder::openVideo(bool globalHeader) {
    const EncoderSettings& settings = settings_;
    int err = 0;
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264) fail("no H.264 encoder (libx264) in this FFmpeg", 0);
    videoStream_ = avformat_new_stream(format_, nullptr);
    video_ = avcodec_alloc_context3(h264);
    video_->width = settings.width;
    video_->height = settings.height;
    video_->pix_fmt = AV_PIX_FMT_YUV420P;
    video_->time_base = AVRational{1, settings.fps};
    video_->framerate = AVRational{settings.fps, 1};
    video_->gop_size = settings.fps * 2;
    // A fixed count: the same file on every machine ("auto" follows the processor count).
    video_->thread_count = settings.threads;
    const bool hd = settings.matrix == ColourMatrix::bt709;
    video_->colorspace = hd ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
    video_->color_primaries = hd ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
    video_->color_trc = hd ? AVCOL_TRC_BT709 : AVCOL_TRC_SMPTE170M;
    video_->color_range = AVCOL_RANGE_MPEG;
    if (globalHeader) video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(video_->priv_data, "preset", settings.preset.c_str(), 0);
    if (!settings.tune.empty()) av_opt_set(video_->priv_data, "tune", settings.tune.c_str(), 0);
    if (!settings.x264Params.empty()) {
        av_opt_set(video_->priv_data, "x264-params", settings.x264Params.c_str(), 0);
    }
    const int qp = settings.qp > 0 ? settings.qp : std::min(20, 13 + 2 * (settings.width / 320));
    av_opt_set_int(video_->priv_data, "qp", settings.lossless ? 0 : qp, 0);
    if ((err = avcodec_open2(video_, h264, nullptr)) < 0) fail("cannot start H.264", err);
    avcodec_parameters_from_context(videoStream_->codecpar, video_);
    videoStream_->time_base = video_->time_base;
}

void VideoEncoder::openAudio(bool globalHeader) {
    const EncoderSettings& settings = settings_;
    int err = 0;
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!aac) fail("no AAC encoder in this FFmpeg", 0);
    audioStream_ = avformat_new_stream(format_, nullptr);
    audio_ = avcodec_alloc_context3(aac);
    audio_->sample_rate = settings.audioRate_hz;
    audio_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&audio_->ch_layout, 1);
    audio_->bit_rate = 128000;
    audio_->time_base = AVRational{1, settings.audioRate_hz};
    audio_->flags |= AV_CODEC_FLAG_BITEXACT;
    if (globalHeader) audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(audio_->priv_data, "aac_coder", "fast", 0);
    if ((err = avcodec_open2(audio_, aac, nullptr)) < 0) fail("cannot start AAC", err);
    avcodec_parameters_from_context(audioStream_->codecpar, audio_);
    audioStream_->time_base = audio_->time_base;
}

void VideoEncoder::startFile() {
    int err = 0;
    if ((err = avio_open(&format_->pb, settings_.path.c_str(), AVIO_FLAG_WRITE)) < 0) {
        fail("cannot write", err);
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "fflags", "+bitexact", 0);
    // The index at the front, so that a player can start before the whole file has come.
    if (settings_.container == "mp4") av_dict_set(&options, "movflags", "+faststart", 0);
    format_->flags |= AVFMT_FLAG_BITEXACT;
    err = avformat_write_header(format_, &options);
    av_dict_free(&options);
    if (err < 0) fail("cannot start the file", err);
}

void VideoEncoder::makeFrames() {
    picture_ = av_frame_alloc();
    picture_->format = AV_PIX_FMT_YUV420P;
    picture_->width = settings_.width;
    picture_->height = settings_.height;
    picture_->colorspace = video_->colorspace;
    picture_->color_primaries = video_->color_primaries;
    picture_->color_trc = video_->color_trc;
    picture_->color_range = video_->color_range;
    if (av_frame_get_buffer(picture_, 0) < 0) fail("out of memory", 0);
    sound_ = av_frame_alloc();
    sound_->format = AV_SAMPLE_FMT_FLTP;
    sound_->sample_rate = settings_.audioRate_hz;
    av_channel_layout_default(&sound_->ch_layout, 1);
    sound_->nb_samples = audio_->frame_size;
    if (av_frame_get_buffer(sound_, 0) < 0) fail("out of memory", 0);
    packet_ = av_packet_alloc();
}

VideoEncoder::~VideoEncoder() {
    av_packet_free(&packet_);
    av_frame_free(&picture_);
    av_frame_free(&sound_);
    avcodec_free_context(&video_);
    avcodec_free_context(&audio_);
    if (format_) avio_closep(&format_->pb);
    avformat_free_context(format_);
}

void VideoEncoder::addPicture(const YuvPicture& picture, int64_t frame) {
    if (frame <= lastFrame_) return;
    if (av_frame_make_writable(picture_) < 0) fail("out of memory", 0);
    const uint8_t* planes[3] = {picture.y.data(), picture.cb.data(), picture.cr.data()};
    const int widths[3] = {picture.width, picture.width / 2, picture.width / 2};
    const int heights[3] = {picture.height, picture.height / 2, picture.height / 2};
    for (int p = 0; p < 3; ++p) {
        for (int row = 0; row < heights[p]; ++row) {
            std::memcpy(picture_->data[p] + size_t(row) * size_t(picture_->linesize[p]),
                        planes[p] + size_t(row) * size_t(widths[p]), size_t(widths[p]));
        }
    }
    picture_->pts = frame;
    lastFrame_ = frame;
    sent_.insert(frame);
    ++encoded_;
    sendVideo(picture_);
}

void VideoEncoder::addSound(std::span<const float> samples) {
    pending_.insert(pending_.end(), samples.begin(), samples.end());
    const int n = audio_->frame_size;
    size_t used = 0;
    while (pending_.size() - used >= size_t(n)) {
        if (av_frame_make_writable(sound_) < 0) fail("out of memory", 0);
        std::memcpy(sound_->data[0], pending_.data() + used, size_t(n) * sizeof(float));
        sound_->pts = samples_;
        samples_ += n;
        used += size_t(n);
        sendAudio(sound_);
    }
    pending_.erase(pending_.begin(), pending_.begin() + long(used));
}

void VideoEncoder::sendVideo(AVFrame* frame) {
    const int err = avcodec_send_frame(video_, frame);
    if (err < 0) fail("cannot encode a picture", err);
    drain(video_, videoStream_);
}

void VideoEncoder::sendAudio(AVFrame* frame) {
    const int err = avcodec_send_frame(audio_, frame);
    if (err < 0) fail("cannot encode sound", err);
    drain(audio_, audioStream_);
}

void VideoEncoder::drain(AVCodecContext* codec, AVStream* stream) {
    for (;;) {
        const int err = avcodec_receive_packet(codec, packet_);
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return;
        if (err < 0) fail("cannot encode", err);
        if (codec == video_) {
            // A picture lasts until the next one given, the last one to the end.
            const auto next = sent_.upper_bound(packet_->pts);
            if (next != sent_.end()) {
                packet_->duration = *next - packet_->pts;
            } else {
                packet_->duration = endFrame_ > packet_->pts ? endFrame_ - packet_->pts : 1;
            }
        }
        av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
        packet_->stream_index = stream->index;
        const int w = av_interleaved_write_frame(format_, packet_);
        if (w < 0) fail("cannot write", w);
    }
}

void VideoEncoder::finish(int64_t frames) {
    if (finished_) return;
    finished_ = true;
    endFrame_ = std::max(frames, lastFrame_ + 1);
    if (lastFrame_ >= 0 && lastFrame_ < endFrame_ - 1) {
        // The last picture once more at the last frame, so that every container ends there.
        picture_->pts = endFrame_ - 1;
        lastFrame_ = endFrame_ - 1;
        sent_.insert(lastFrame_);
        sendVideo(picture_);
    }
    if (!pending_.empty()) {
        pending_.resize(size_t(audio_->frame_size), 0.0f);  // the last sound, padded with silence
        addSound({});
    }
    sendVideo(nullptr);
    sendAudio(nullptr);
    int err = av_write_trailer(format_);
    if (err < 0) fail("cannot finish the file", err);
    err = avio_closep(&format_->pb);
    if (err < 0) fail("cannot write", err);
}

}  // namespace frontends
