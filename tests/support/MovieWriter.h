// Writes small movies for tests and benchmarks through FFmpeg's own
// libraries (linked: Tethyra::FFmpeg): MPEG-1 video in an MPEG program
// stream with MP2 sound (.mpg), MP2 sound alone (.mp3), or, for sizes
// MPEG-1 cannot hold, PNG frames in a NUT file (.nut). Frames are drawn
// from a pattern; the sound is a sine tone.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace movietest {

enum class Pattern {
    // Four quadrants, as seen upright: top left red, top right green,
    // bottom left blue, bottom right white.
    Quadrants,
    // One colour per frame: frame k is grey (k * 8) % 256 with full red.
    Frames,
    // A gradient that moves each frame (real work for a decoder).
    Moving,
};

struct MovieSpec {
    std::string path;
    int width = 352, height = 240;
    int frames = 30;
    int fps = 30;
    Pattern pattern = Pattern::Quadrants;
    // A tone of this frequency over the movie's length; 0 for none. It is
    // the same in every channel.
    double toneHz = 0.0;
    int soundChannels = 2;
    int sampleRate = 44100;
    bool video = true;
    // "mpeg1video" in .mpg; "png" in .nut for sizes MPEG-1 cannot hold.
    const char* codec = "mpeg1video";
    int bitRate = 4000000;
};

// The RGB of pixel (x, y from the top) of frame k.
inline void patternColour(const MovieSpec& spec, int k, int x, int y, std::uint8_t rgb[3]) {
    switch (spec.pattern) {
    case Pattern::Quadrants: {
        const bool right = x >= spec.width / 2, bottom = y >= spec.height / 2;
        static const std::uint8_t colours[4][3] = {
            {230, 20, 20}, {20, 230, 20}, {20, 20, 230}, {235, 235, 235}};
        const std::uint8_t* c = colours[(bottom ? 2 : 0) + (right ? 1 : 0)];
        rgb[0] = c[0], rgb[1] = c[1], rgb[2] = c[2];
        return;
    }
    case Pattern::Frames:
        rgb[0] = 230;
        rgb[1] = rgb[2] = std::uint8_t((k * 8) % 256);
        return;
    case Pattern::Moving:
        rgb[0] = std::uint8_t((x + 3 * k) & 255);
        rgb[1] = std::uint8_t((y + 5 * k) & 255);
        rgb[2] = std::uint8_t(((x ^ y) + k) & 255);
        return;
    }
}

// Writes the movie; "" when it was written, else what failed.
inline std::string writeMovie(const MovieSpec& spec) {
    av_log_set_level(AV_LOG_ERROR);
    const bool soundOnly = !spec.video;
    AVFormatContext* format = nullptr;
    const char* container = soundOnly ? "mp2" : (std::string(spec.codec) == "mpeg1video" ? "mpeg" : "nut");
    if (avformat_alloc_output_context2(&format, nullptr, container, spec.path.c_str()) < 0)
        return "no container " + std::string(container);
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    std::string failure;
    if (spec.video) {
        const AVCodec* codec = avcodec_find_encoder_by_name(spec.codec);
        video = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!video)
            return "no video encoder";
        video->width = spec.width;
        video->height = spec.height;
        video->time_base = AVRational{1, spec.fps};
        video->framerate = AVRational{spec.fps, 1};
        video->pix_fmt = std::string(spec.codec) == "png" ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_YUV420P;
        video->bit_rate = spec.bitRate;
        video->gop_size = 12;
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(video, codec, nullptr) < 0)
            return "cannot open the video encoder";
        videoStream = avformat_new_stream(format, nullptr);
        videoStream->time_base = video->time_base;
        avcodec_parameters_from_context(videoStream->codecpar, video);
    }
    if (spec.toneHz > 0) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP2);
        audio = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!audio)
            return "no audio encoder";
        audio->sample_rate = spec.sampleRate;
        audio->sample_fmt = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&audio->ch_layout, spec.soundChannels);
        audio->bit_rate = 192000;
        audio->time_base = AVRational{1, spec.sampleRate};
        if (avcodec_open2(audio, codec, nullptr) < 0)
            return "cannot open the audio encoder";
        audioStream = avformat_new_stream(format, nullptr);
        audioStream->time_base = audio->time_base;
        avcodec_parameters_from_context(audioStream->codecpar, audio);
    }
    if (avio_open(&format->pb, spec.path.c_str(), AVIO_FLAG_WRITE) < 0)
        return "cannot write " + spec.path;
    if (avformat_write_header(format, nullptr) < 0)
        return "cannot write the header";

    AVPacket* packet = av_packet_alloc();
    auto drain = [&](AVCodecContext* codec, AVStream* stream) {
        while (avcodec_receive_packet(codec, packet) == 0) {
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame(format, packet);
        }
    };
    AVFrame* picture = nullptr;
    SwsContext* toYuv = nullptr;
    std::vector<std::uint8_t> rgb;
    if (video) {
        picture = av_frame_alloc();
        picture->format = video->pix_fmt;
        picture->width = spec.width;
        picture->height = spec.height;
        av_frame_get_buffer(picture, 0);
        rgb.resize(std::size_t(spec.width) * spec.height * 3);
        toYuv = sws_getContext(spec.width, spec.height, AV_PIX_FMT_RGB24, spec.width, spec.height,
                               video->pix_fmt, SWS_POINT, nullptr, nullptr, nullptr);
    }
    AVFrame* sound = nullptr;
    if (audio) {
        sound = av_frame_alloc();
        sound->format = audio->sample_fmt;
        sound->nb_samples = audio->frame_size;
        sound->sample_rate = spec.sampleRate;
        av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
        av_frame_get_buffer(sound, 0);
    }
    const double seconds = double(spec.frames) / spec.fps;
    const long totalSamples = long(seconds * spec.sampleRate);
    long samplesWritten = 0;
    // Sound up to a time (in samples), in the encoder's frames.
    auto writeSound = [&](long until) {
        while (audio && samplesWritten < until) {
            av_frame_make_writable(sound);
            auto* samples = reinterpret_cast<std::int16_t*>(sound->data[0]);
            for (int i = 0; i < sound->nb_samples; ++i) {
                const double t = double(samplesWritten + i) / spec.sampleRate;
                const auto value = std::int16_t(12000 * std::sin(2 * M_PI * spec.toneHz * t));
                for (int c = 0; c < spec.soundChannels; ++c)
                    samples[spec.soundChannels * i + c] = value;
            }
            sound->pts = samplesWritten;
            samplesWritten += sound->nb_samples;
            avcodec_send_frame(audio, sound);
            drain(audio, audioStream);
        }
    };
    for (int k = 0; k < spec.frames; ++k) {
        writeSound(long(double(k) / spec.fps * spec.sampleRate));
        if (!video)
            continue;
        for (int y = 0; y < spec.height; ++y)
            for (int x = 0; x < spec.width; ++x)
                patternColour(spec, k, x, y, rgb.data() + (std::size_t(y) * spec.width + x) * 3);
        av_frame_make_writable(picture);
        const std::uint8_t* source[1] = {rgb.data()};
        const int stride[1] = {spec.width * 3};
        sws_scale(toYuv, source, stride, 0, spec.height, picture->data, picture->linesize);
        picture->pts = k;
        avcodec_send_frame(video, picture);
        drain(video, videoStream);
    }
    writeSound(totalSamples);
    if (video) {
        avcodec_send_frame(video, nullptr);
        drain(video, videoStream);
    }
    if (audio) {
        avcodec_send_frame(audio, nullptr);
        drain(audio, audioStream);
    }
    av_write_trailer(format);
    sws_freeContext(toYuv);
    av_frame_free(&picture);
    av_frame_free(&sound);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    avio_closep(&format->pb);
    avformat_free_context(format);
    return failure;
}

}  // namespace movietest
