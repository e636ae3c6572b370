#include "kelp/AVWriter.h"

#include "kelp/FFmpegLibrary.h"
#include "kelp/ReplacingName.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace kelp {

namespace {

// Beyond what H.264 levels describe; keeps a frame's allocation bounded.
constexpr int kMaxSide = 16384;
constexpr int kMaxFps = 1000;
constexpr int kMaxChannels = 8;

// The encoder's pixel format: 4:2:0 when it takes it, else its first.
AVPixelFormat pictureFormat(const AVCodec* codec) {
    if (!codec->pix_fmts)
        return AV_PIX_FMT_YUV420P;
    for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
        if (*f == AV_PIX_FMT_YUV420P)
            return *f;
    return codec->pix_fmts[0];
}

bool convertibleSound(AVSampleFormat format) {
    return format == AV_SAMPLE_FMT_FLTP || format == AV_SAMPLE_FMT_FLT ||
           format == AV_SAMPLE_FMT_S16 || format == AV_SAMPLE_FMT_S16P;
}

// The encoder's sample format among those the 16-bit input converts to:
// planar float first (AAC's own).
AVSampleFormat soundFormat(const AVCodec* codec) {
    if (!codec->sample_fmts)
        return AV_SAMPLE_FMT_S16;
    for (AVSampleFormat wanted : {AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_S16,
                                  AV_SAMPLE_FMT_S16P})
        for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
            if (*f == wanted)
                return wanted;
    return codec->sample_fmts[0];
}

// The containers a movie is written in, by extension: each is known to
// hold every frame handed to it (read back frame by frame in the tests).
// Others FFmpeg knows (image sequences, animated pictures, raw streams,
// broadcast formats with fixed sizes) are refused at Open.
const char* const kMovieExtensions[] = {"mp4", "m4v", "mov", "mkv", "avi",  "webm",
                                        "ogv", "ogg", "mpg", "mpeg", "ts", "flv",
                                        "nut", "wmv", "asf", "y4m"};

bool isMovieExtension(const std::string& extension) {
    for (const char* known : kMovieExtensions)
        if (extension == known)
            return true;
    return false;
}

std::string movieExtensionList() {
    std::string list;
    for (const char* known : kMovieExtensions)
        list += std::string(list.empty() ? "." : ", .") + known;
    return list;
}

// MPEG-1 video knows a few frame rates only (its encoder refuses others
// with no more than "Invalid argument"): the whole ones among them.
bool refusedRate(const AVCodec* codec, int fps) {
    return codec->id == AV_CODEC_ID_MPEG1VIDEO && fps != 24 && fps != 25 && fps != 30 &&
           fps != 50 && fps != 60;
}

// The rate the sound is encoded at: the one given where the encoder takes
// it, else the nearest it takes (the higher of two as near): Opus, for
// one, takes 48 kHz but not the 44.1 kHz of the sound handed to it.
int encoderRate(const AVCodec* codec, int rate) {
    if (!codec->supported_samplerates)
        return rate;
    int nearest = 0;
    for (const int* r = codec->supported_samplerates; *r; ++r) {
        const long distance = std::labs(static_cast<long>(*r) - rate);
        const long best = std::labs(static_cast<long>(nearest) - rate);
        if (nearest == 0 || distance < best || (distance == best && *r > nearest))
            nearest = *r;
    }
    return nearest > 0 ? nearest : rate;
}

// The container the path's extension names, among those of the list;
// null for any other.
const AVOutputFormat* movieContainer(const FFmpegLibrary& ff, const std::string& path) {
    if (!isMovieExtension(ReplacingName::LowerExtension(path)))
        return nullptr;
    const AVOutputFormat* container = ff.av_guess_format(nullptr, path.c_str(), nullptr);
    return container && !(container->flags & AVFMT_NOFILE) ? container : nullptr;
}

}  // namespace

struct AVWriter::Movie {
    explicit Movie(const FFmpegLibrary& library) : ff(library) {}
    ~Movie() {
        if (format && format->pb)
            ff.avio_closep(&format->pb);
        ff.avformat_free_context(format);
        ff.avcodec_free_context(&video);
        ff.avcodec_free_context(&audio);
        ff.av_frame_free(&picture);
        ff.av_frame_free(&sound);
        ff.av_packet_free(&packet);
        ff.sws_freeContext(scaler);
        ff.swr_free(&resampler);
    }

    // Hands one frame (null: the end) to the encoder and writes what it
    // gives back; an FFmpeg error code, or 0.
    int encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
        int status = ff.avcodec_send_frame(codec, frame);
        if (status < 0)
            return status;
        for (;;) {
            status = ff.avcodec_receive_packet(codec, packet);
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
                return 0;
            if (status < 0)
                return status;
            // A video packet lasts one frame; the container's index ends
            // the movie after the last frame's duration.
            if (packet->duration == 0 && codec->codec_type == AVMEDIA_TYPE_VIDEO)
                packet->duration = 1;
            ff.av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            status = ff.av_interleaved_write_frame(format, packet);
            if (status < 0)
                return status;
        }
    }

    // Converts count interleaved samples (whole sample frames) to the
    // encoder's rate and adds them to the pending ones; with no samples,
    // what the converter still holds. An FFmpeg error code, or 0.
    int resample(const std::int16_t* samples, std::size_t count) {
        const int ch = audio->ch_layout.nb_channels;
        const int frames = static_cast<int>(count / std::size_t(ch));
        for (;;) {
            const int room = ff.swr_get_out_samples(resampler, frames);
            if (room < 0)
                return room;
            if (room == 0)
                return 0;
            converted.resize(std::size_t(room) * std::size_t(ch));
            auto* out = reinterpret_cast<std::uint8_t*>(converted.data());
            const auto* in = reinterpret_cast<const std::uint8_t*>(samples);
            const int made = ff.swr_convert(resampler, &out, room, samples ? &in : nullptr,
                                            samples ? frames : 0);
            if (made < 0)
                return made;
            pending.insert(pending.end(), converted.begin(),
                           converted.begin() + std::ptrdiff_t(made) * ch);
            // Samples go in once; only a flush asks until nothing comes.
            if (samples || made == 0)
                return 0;
        }
    }

    // Encodes every whole sound frame of the pending samples; an FFmpeg
    // error code, or 0.
    int encodePending() {
        const std::size_t ch = std::size_t(audio->ch_layout.nb_channels);
        const std::size_t frame = std::size_t(soundFrameSize) * ch;
        std::size_t first = 0;
        int status = 0;
        for (; status >= 0 && pending.size() - first >= frame; first += frame)
            status = encodeSound(first, soundFrameSize);
        pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(first));
        return status;
    }

    // Encodes count sample frames from the pending samples at first.
    int encodeSound(std::size_t first, int count) {
        int status = ff.av_frame_make_writable(sound);
        if (status < 0)
            return status;
        sound->nb_samples = count;
        const int ch = audio->ch_layout.nb_channels;
        const std::int16_t* in = pending.data() + first;
        switch (audio->sample_fmt) {
        case AV_SAMPLE_FMT_FLTP:
            for (int c = 0; c < ch; ++c) {
                auto* out = reinterpret_cast<float*>(sound->data[c]);
                for (int i = 0; i < count; ++i)
                    out[i] = in[i * ch + c] / 32768.0f;
            }
            break;
        case AV_SAMPLE_FMT_FLT: {
            auto* out = reinterpret_cast<float*>(sound->data[0]);
            for (int i = 0; i < count * ch; ++i)
                out[i] = in[i] / 32768.0f;
            break;
        }
        case AV_SAMPLE_FMT_S16P:
            for (int c = 0; c < ch; ++c) {
                auto* out = reinterpret_cast<std::int16_t*>(sound->data[c]);
                for (int i = 0; i < count; ++i)
                    out[i] = in[i * ch + c];
            }
            break;
        default:
            std::memcpy(sound->data[0], in, sizeof(std::int16_t) * std::size_t(count) * ch);
            break;
        }
        sound->pts = soundSamples;
        soundSamples += count;
        return encode(audio, audioStream, sound);
    }

    const FFmpegLibrary& ff;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    // Converts the sound to the encoder's rate where it does not take the
    // rate given; null where it does.
    SwrContext* resampler = nullptr;
    std::vector<std::int16_t> converted;
    int soundFrameSize = 1024;
    // Interleaved samples (at the encoder's rate) not yet a whole sound
    // frame of the encoder.
    std::vector<std::int16_t> pending;
    long frames = 0;
    long soundSamples = 0;
    std::string path;
    std::string temporary;
    // Removes the temporary file with the movie unless it was placed.
    std::unique_ptr<ReplacingName> name;
};

AVWriter::AVWriter() = default;

AVWriter::~AVWriter() { Abandon(); }

bool AVWriter::IsOpen() const { return movie != nullptr; }

long AVWriter::GetFrameCount() const { return movie ? movie->frames : 0; }

long AVWriter::GetAudioSampleCount() const { return movie ? movie->soundSamples : 0; }

unsigned int AVWriter::GetAudioFrameSize() const {
    return movie && movie->audio ? static_cast<unsigned int>(movie->soundFrameSize) : 1024u;
}

bool AVWriter::fail(const std::string& why) {
    error = why;
    Abandon();
    return false;
}

bool AVWriter::HoldsSound(const std::string& path) {
    const FFmpegLibrary* ff = FFmpegLibrary::get();
    const AVOutputFormat* container = ff ? movieContainer(*ff, path) : nullptr;
    return !container || container->audio_codec != AV_CODEC_ID_NONE;
}

std::string AVWriter::SoundContainers() {
    std::string list;
    const FFmpegLibrary* ff = FFmpegLibrary::get();
    if (!ff)
        return list;
    for (const char* known : kMovieExtensions) {
        const std::string name = std::string("movie.") + known;
        const AVOutputFormat* container = movieContainer(*ff, name);
        if (container && container->audio_codec != AV_CODEC_ID_NONE)
            list += std::string(list.empty() ? "." : ", .") + known;
    }
    return list;
}

void AVWriter::Abandon() {
    if (!movie)
        return;
    movie.reset();
}

bool AVWriter::Open(const std::string& path, bool withAudio) {
    Abandon();
    error.clear();
    if (frameWidth <= 0 || frameHeight <= 0 || frameWidth % 2 || frameHeight % 2 ||
        frameWidth > kMaxSide || frameHeight > kMaxSide)
        return fail("movie size " + std::to_string(frameWidth) + " x " +
                    std::to_string(frameHeight) + " is not even and within 2 to " +
                    std::to_string(kMaxSide));
    if (fps <= 0 || fps > kMaxFps)
        return fail("movie frame rate " + std::to_string(fps) + " is not within 1 to " +
                    std::to_string(kMaxFps));
    if (videoBitrate == 0)
        return fail("movie video bitrate is 0");
    if (withAudio && (sampleRate <= 0 || channels <= 0 || channels > kMaxChannels ||
                      audioBitrate == 0))
        return fail("movie sound settings out of range");

    const FFmpegLibrary* ff = FFmpegLibrary::get();
    if (!ff)
        return fail("cannot open FFmpeg: " + FFmpegLibrary::openError());
    const AVOutputFormat* container = ff->av_guess_format(nullptr, path.c_str(), nullptr);
    const std::string extension = ReplacingName::LowerExtension(path);
    if (container && (container->flags & AVFMT_NOFILE))
        return fail("not a movie container: " + path);
    if (!container || !isMovieExtension(extension))
        return fail("unknown movie extension: " + path + " (movies are written as " +
                    movieExtensionList() + ")");
    // The movie replaces what is at the path when it is finished: a
    // folder there could never be replaced, and the whole recording would
    // be lost at its end.
    struct stat there {};
    if (::stat(path.c_str(), &there) == 0 && S_ISDIR(there.st_mode))
        return fail("cannot write " + path + ": it is a folder");

    movie = std::make_unique<Movie>(*ff);
    Movie& m = *movie;
    m.path = path;
    // Written as every file of ours is: complete or not at all, through a
    // link into the file it names, a read-only file refused.
    m.name = std::make_unique<ReplacingName>(path, ".part");
    const int made = m.name->Create(std::nullopt, true);
    if (made < 0)
        return fail("cannot write " + path + ": " + m.name->Error());
    ::close(made);
    m.temporary = m.name->Temporary();
    if (ff->avformat_alloc_output_context2(&m.format, container, nullptr, m.temporary.c_str()) <
            0 ||
        !m.format)
        return fail("cannot make a movie container for " + path);

    const bool mp4 = extension == "mp4";
    // Video.
    const AVCodec* videoCodec =
        ff->avcodec_find_encoder(mp4 ? AV_CODEC_ID_H264 : container->video_codec);
    if (!videoCodec)
        return fail("no video encoder for " + path);
    if (refusedRate(videoCodec, fps))
        return fail("." + extension + " movies (MPEG-1) take 24, 25, 30, 50 or 60 frames a "
                    "second, not " + std::to_string(fps));
    m.video = ff->avcodec_alloc_context3(videoCodec);
    if (!m.video)
        return fail("out of memory for the video encoder");
    m.video->width = frameWidth;
    m.video->height = frameHeight;
    m.video->time_base = AVRational{1, fps};
    m.video->framerate = AVRational{fps, 1};
    m.video->bit_rate = videoBitrate;
    m.video->pix_fmt = pictureFormat(videoCodec);
    // As many encoding threads as the encoder finds useful (FFmpeg's own
    // default is one).
    m.video->thread_count = 0;
    if (container->flags & AVFMT_GLOBALHEADER)
        m.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Theora codes a frame that repeats the one before as an empty packet,
    // which the muxer drops: a still scene would leave a movie of a frame
    // or two. A key frame is always coded, so every frame is one.
    if (videoCodec->id == AV_CODEC_ID_THEORA)
        m.video->gop_size = 1;
    int status = ff->avcodec_open2(m.video, videoCodec, nullptr);
    if (status < 0)
        return fail("cannot open the video encoder: " + ff->describe(status));
    m.videoStream = ff->avformat_new_stream(m.format, nullptr);
    if (!m.videoStream)
        return fail("out of memory for the video stream");
    m.videoStream->time_base = m.video->time_base;
    if (ff->avcodec_parameters_from_context(m.videoStream->codecpar, m.video) < 0)
        return fail("cannot describe the video stream");

    // Sound.
    if (withAudio) {
        const AVCodec* audioCodec =
            ff->avcodec_find_encoder(mp4 ? AV_CODEC_ID_AAC : container->audio_codec);
        if (container->audio_codec == AV_CODEC_ID_NONE)
            return fail("." + extension + " movies hold no sound (sound goes into " +
                        SoundContainers() + ")");
        if (!audioCodec)
            return fail("no sound encoder for " + path);
        const AVSampleFormat sampleFormat = soundFormat(audioCodec);
        if (!convertibleSound(sampleFormat))
            return fail("the sound encoder does not take 16-bit sound");
        const int rate = encoderRate(audioCodec, sampleRate);
        m.audio = ff->avcodec_alloc_context3(audioCodec);
        if (!m.audio)
            return fail("out of memory for the sound encoder");
        m.audio->sample_fmt = sampleFormat;
        m.audio->sample_rate = rate;
        ff->av_channel_layout_default(&m.audio->ch_layout, channels);
        m.audio->bit_rate = audioBitrate;
        m.audio->time_base = AVRational{1, rate};
        if (container->flags & AVFMT_GLOBALHEADER)
            m.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        status = ff->avcodec_open2(m.audio, audioCodec, nullptr);
        if (status < 0)
            return fail("cannot open the sound encoder: " + ff->describe(status));
        if (m.audio->frame_size > 0)
            m.soundFrameSize = m.audio->frame_size;
        m.audioStream = ff->avformat_new_stream(m.format, nullptr);
        if (!m.audioStream)
            return fail("out of memory for the sound stream");
        m.audioStream->time_base = m.audio->time_base;
        if (ff->avcodec_parameters_from_context(m.audioStream->codecpar, m.audio) < 0)
            return fail("cannot describe the sound stream");
        if (rate != sampleRate) {
            AVChannelLayout layout{};
            ff->av_channel_layout_default(&layout, channels);
            status = ff->swr_alloc_set_opts2(&m.resampler, &layout, AV_SAMPLE_FMT_S16, rate,
                                             &layout, AV_SAMPLE_FMT_S16, sampleRate, 0, nullptr);
            ff->av_channel_layout_uninit(&layout);
            if (status >= 0)
                status = ff->swr_init(m.resampler);
            if (status < 0)
                return fail("cannot convert " + std::to_string(sampleRate) + " Hz sound to the " +
                            std::to_string(rate) + " Hz the sound encoder takes: " +
                            ff->describe(status));
        }
    }

    // Buffers.
    m.packet = ff->av_packet_alloc();
    m.picture = ff->av_frame_alloc();
    if (!m.packet || !m.picture)
        return fail("out of memory for the movie's frames");
    m.picture->format = m.video->pix_fmt;
    m.picture->width = frameWidth;
    m.picture->height = frameHeight;
    if (ff->av_frame_get_buffer(m.picture, 0) < 0)
        return fail("out of memory for a movie frame");
    if (m.audio) {
        m.sound = ff->av_frame_alloc();
        if (!m.sound)
            return fail("out of memory for the movie's sound");
        m.sound->format = m.audio->sample_fmt;
        m.sound->sample_rate = m.audio->sample_rate;
        m.sound->nb_samples = m.soundFrameSize;
        ff->av_channel_layout_default(&m.sound->ch_layout, channels);
        if (ff->av_frame_get_buffer(m.sound, 0) < 0)
            return fail("out of memory for the movie's sound");
    }

    // The file.
    status = ff->avio_open(&m.format->pb, m.temporary.c_str(), AVIO_FLAG_WRITE);
    if (status < 0) {
        m.format->pb = nullptr;
        return fail("cannot write " + path + ": " + ff->describe(status));
    }
    status = ff->avformat_write_header(m.format, nullptr);
    if (status < 0)
        return fail("cannot start " + path + ": " + ff->describe(status));
    return true;
}

bool AVWriter::AddFrame(const std::uint8_t* rgba, int width, int height, int bytesPerPixel) {
    if (!movie) {
        error = "no movie is open";
        return false;
    }
    if (!rgba || width != frameWidth || height != frameHeight || bytesPerPixel != 4) {
        error = "a movie frame must be RGBA of " + std::to_string(frameWidth) + " x " +
                std::to_string(frameHeight);
        return false;
    }
    Movie& m = *movie;
    m.scaler = m.ff.sws_getCachedContext(m.scaler, width, height, AV_PIX_FMT_RGBA, width,
                                         height, m.video->pix_fmt, SWS_BILINEAR, nullptr,
                                         nullptr, nullptr);
    if (!m.scaler)
        return fail("cannot convert RGBA frames for " + m.path);
    int status = m.ff.av_frame_make_writable(m.picture);
    if (status < 0)
        return fail("cannot write a frame of " + m.path + ": " + m.ff.describe(status));
    // The bottom row first: read from the last row up, with a negative stride.
    const int stride = -4 * width;
    const std::uint8_t* source = rgba + std::size_t(height - 1) * std::size_t(4 * width);
    m.ff.sws_scale(m.scaler, &source, &stride, 0, height, m.picture->data, m.picture->linesize);
    m.picture->pts = m.frames++;
    status = m.encode(m.video, m.videoStream, m.picture);
    if (status < 0)
        return fail("cannot encode a frame of " + m.path + ": " + m.ff.describe(status));
    return true;
}

bool AVWriter::AddAudio(const std::int16_t* samples, std::size_t count) {
    if (!movie || !movie->audio) {
        error = "no movie with sound is open";
        return false;
    }
    Movie& m = *movie;
    const std::size_t ch = std::size_t(m.audio->ch_layout.nb_channels);
    if (!samples || count % ch != 0 || count / ch > std::size_t(INT_MAX)) {
        error = "sound must come in whole sample frames of " + std::to_string(ch) + " channels";
        return false;
    }
    int status = 0;
    if (m.resampler)
        status = m.resample(samples, count);
    else
        m.pending.insert(m.pending.end(), samples, samples + count);
    if (status >= 0)
        status = m.encodePending();
    if (status < 0)
        return fail("cannot encode the sound of " + m.path + ": " + m.ff.describe(status));
    return true;
}

bool AVWriter::Close() {
    if (!movie) {
        error = "no movie is open";
        return false;
    }
    Movie& m = *movie;
    int status = 0;
    // What the rate converter still holds, then the last whole frames.
    if (m.resampler)
        status = m.resample(nullptr, 0);
    if (status >= 0 && m.audio)
        status = m.encodePending();
    if (status >= 0 && m.audio && !m.pending.empty()) {
        // A shorter last frame where the encoder takes one, else silence
        // makes it whole.
        const std::size_t ch = std::size_t(m.audio->ch_layout.nb_channels);
        if (!(m.audio->codec->capabilities &
              (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE)))
            m.pending.resize(std::size_t(m.soundFrameSize) * ch, 0);
        status = m.encodeSound(0, int(m.pending.size() / ch));
        m.pending.clear();
    }
    if (status >= 0)
        status = m.encode(m.video, m.videoStream, nullptr);
    if (status >= 0 && m.audio)
        status = m.encode(m.audio, m.audioStream, nullptr);
    if (status >= 0)
        status = m.ff.av_write_trailer(m.format);
    if (status < 0)
        return fail("cannot finish " + m.path + ": " + m.ff.describe(status));
    status = m.ff.avio_closep(&m.format->pb);
    const std::string path = m.path;
    const std::string temporary = m.temporary;
    if (status < 0) {
        movie.reset();
        error = "cannot finish " + path;
        return false;
    }
    // The movie is whole: when it cannot take its name, it stays under the
    // name it was written to, and the error says where.
    const bool placed = m.name->Place(true);
    const std::string why = m.name->Error();
    movie.reset();
    if (placed)
        return true;
    error = "cannot put the movie in place at " + path + ": " + why + "; it is kept as " + temporary;
    return false;
}

}  // namespace kelp
