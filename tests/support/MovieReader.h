// Reads a movie file back through FFmpeg's own demuxers and decoders
// (linked: Tethyra::FFmpeg), for tests of what the program writes: the
// streams, every decoded video frame as RGB rows from the top, and the
// count of decoded sound samples with their loudness.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace movietest {

// Opens a movie, picks the first video and the first audio stream that have a decoder, and runs
// the file through both decoders in one pass, gathering everything in one plain value. Names,
// sizes and rates come from the stream parameters, while the frame and sample counts and the
// loudness come from what was decoded. A caller checks error first, since the other fields keep
// their defaults when the open fails. Pixel lookups work only on frames that were kept.
struct Movie {
    std::string error;  // empty when the file was read
    std::string container;
    std::string videoCodec, audioCodec, pixelFormat;
    int width = 0, height = 0;
    double fps = 0;             // the video stream's average frame rate
    double videoDuration = 0;   // seconds, from the video stream
    long videoFrames = 0;       // decoded
    int audioRate = 0, audioChannels = 0;
    long audioSamples = 0;      // decoded, per channel
    double audioRms = 0;        // of every decoded sample, -1 to 1
    std::vector<std::vector<std::uint8_t>> frames;  // RGB, top row first

    // The colour of pixel (x, y from the top) of a decoded frame.
    std::vector<int> rgb(std::size_t frame, int x, int y) const {
        // Rows are packed without padding, so at width 352 pixel (2, 1) starts at byte (352 + 2) *
        // 3 = 1062. The frame number and both coordinates must be in range.
        const std::uint8_t* p = frames[frame].data() + (std::size_t(y) * width + x) * 3;
        return {p[0], p[1], p[2]};
    }
};

// With keepFrames false the video is still decoded and counted, but not converted or stored; a
// kept 352 by 240 frame takes 253440 bytes.
inline Movie readMovie(const std::string& path, bool keepFrames = true) {
    Movie movie;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        movie.error = "cannot open " + path;
        return movie;
    }
    avformat_find_stream_info(format, nullptr);
    movie.container = format->iformat->name;
    // Slot 0 is video and slot 1 is sound, here and in drain.
    AVCodecContext* decoders[2] = {nullptr, nullptr};
    int indices[2] = {-1, -1};
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* stream = format->streams[i];
        const int kind = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO   ? 0
                         : stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO ? 1
                                                                              : -1;
        // A slot is taken only once a decoder is found, so a stream without one leaves it open for
        // a later stream of its kind.
        if (kind < 0 || indices[kind] >= 0)
            continue;
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec)
            continue;
        indices[kind] = int(i);
        decoders[kind] = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoders[kind], stream->codecpar);
        avcodec_open2(decoders[kind], codec, nullptr);
        if (kind == 0) {
            movie.videoCodec = codec->name;
            movie.width = stream->codecpar->width;
            movie.height = stream->codecpar->height;
            movie.fps = av_q2d(stream->avg_frame_rate);
            // An unknown duration is a negative number in FFmpeg and leaves videoDuration at 0.
            if (stream->duration > 0)
                movie.videoDuration = stream->duration * av_q2d(stream->time_base);
            const char* name =
                av_get_pix_fmt_name(static_cast<AVPixelFormat>(stream->codecpar->format));
            movie.pixelFormat = name ? name : "";
        } else {
            movie.audioCodec = codec->name;
            movie.audioRate = stream->codecpar->sample_rate;
            movie.audioChannels = stream->codecpar->ch_layout.nb_channels;
        }
    }
    SwsContext* toRgb = nullptr;
    double squares = 0;
    long values = 0;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Takes frames until the decoder wants more input or has ended, since one packet may yield
    // none or several.
    auto drain = [&](int kind) {
        while (avcodec_receive_frame(decoders[kind], frame) == 0) {
            if (kind == 1) {
                movie.audioSamples += frame->nb_samples;
                // AAC decodes to planar floats.
                if (frame->format == AV_SAMPLE_FMT_FLTP)
                    for (int c = 0; c < frame->ch_layout.nb_channels; ++c)
                        for (int s = 0; s < frame->nb_samples; ++s) {
                            // Planar sound has one array per channel, so a stereo frame of 1152
                            // samples adds 2304 to values but 1152 to audioSamples.
                            const double v = reinterpret_cast<float*>(frame->data[c])[s];
                            squares += v * v;
                            ++values;
                        }
                continue;
            }
            ++movie.videoFrames;
            if (!keepFrames)
                continue;
            toRgb = sws_getCachedContext(toRgb, frame->width, frame->height,
                                         static_cast<AVPixelFormat>(frame->format),
                                         frame->width, frame->height, AV_PIX_FMT_RGB24,
                                         SWS_POINT, nullptr, nullptr, nullptr);
            std::vector<std::uint8_t> rgb(std::size_t(frame->width) * frame->height * 3);
            std::uint8_t* planes[1] = {rgb.data()};
            // The tight stride is what the lookup in rgb relies on; the decoder's own rows may be
            // padded.
            const int strides[1] = {frame->width * 3};
            sws_scale(toRgb, frame->data, frame->linesize, 0, frame->height, planes, strides);
            movie.frames.push_back(std::move(rgb));
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        for (int kind = 0; kind < 2; ++kind)
            if (packet->stream_index == indices[kind] && decoders[kind]) {
                avcodec_send_packet(decoders[kind], packet);
                drain(kind);
            }
        av_packet_unref(packet);
    }
    for (int kind = 0; kind < 2; ++kind)
        if (decoders[kind]) {
            // A null packet flushes the decoder; without it, frames held back for reordering would
            // be lost from the counts.
            avcodec_send_packet(decoders[kind], nullptr);
            drain(kind);
            avcodec_free_context(&decoders[kind]);
        }
    // Samples 0.5 and -0.5 give sqrt(0.5 / 2) = 0.5; with no values, the division is skipped.
    movie.audioRms = values ? std::sqrt(squares / values) : 0;
    sws_freeContext(toRgb);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&format);
    return movie;
}

}  // namespace movietest
