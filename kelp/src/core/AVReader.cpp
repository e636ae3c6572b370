/*
 * Decodes a movie, from a file or from copied bytes, into RGBA pictures and interleaved sound.
 * Opening builds a Media; Play then starts one thread that reads a packet at a time, scales
 * pictures into back and swaps them into front when their time comes, where TakeFrame finds them.
 * Sound goes into a ring that ReadAudio drains. Media itself has no lock, so Close, Play and
 * Rewind stop the thread before they touch it. frameMutex covers the front picture and its serial,
 * audioMutex the ring, and waitMutex pairs with the condition that paces or stops the thread.
 */
#include "kelp/AVReader.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "kelp/FFmpegLibrary.h"

namespace kelp {

namespace {

// A steady clock, so that setting the system time does not shift the pictures' due times.
double secondsNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Packed formats only: the converter then writes one interleaved plane, which is what step hands
// it and what the ring stores.
AVSampleFormat avFormatOf(AVReader::SampleFormat format) {
    switch (format) {
    case AVReader::SampleFormat::U8:
        return AV_SAMPLE_FMT_U8;
    case AVReader::SampleFormat::S16:
        return AV_SAMPLE_FMT_S16;
    case AVReader::SampleFormat::S32:
        return AV_SAMPLE_FMT_S32;
    case AVReader::SampleFormat::F32:
        return AV_SAMPLE_FMT_FLT;
    default:
        return AV_SAMPLE_FMT_NONE;
    }
}

// 0 marks a format without samples, which SetAudioOutput takes as unusable.
int bytesOf(AVReader::SampleFormat format) {
    switch (format) {
    case AVReader::SampleFormat::U8:
        return 1;
    case AVReader::SampleFormat::S16:
        return 2;
    case AVReader::SampleFormat::S32:
    case AVReader::SampleFormat::F32:
        return 4;
    default:
        return 0;
    }
}

// Limits on what a stream may claim about its sound.
constexpr int kMaxChannels = 16;
constexpr int kMaxSampleRate = 768000;

}  // namespace

// Everything FFmpeg holds for one open movie.
struct AVReader::Media {
    // Null until openMedia sets it, before anything else is allocated; the destructor relies on
    // that order.
    const FFmpegLibrary* ff = nullptr;
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoIndex = -1, audioIndex = -1;
    AVRational videoBase{0, 1};
    // Subtracted from timestamps so that pictures count from 0; when the stream names no start,
    // the first timestamp decoded becomes it.
    std::int64_t videoStart = AV_NOPTS_VALUE;
    // Seconds per picture, 25 a second until openMedia learns a usable rate.
    double frameStep = 0.04;
    // The time given to a picture that carries no timestamp: that of the one before plus
    // frameStep.
    double nextVideoTime = 0.0;
    SwsContext* scale = nullptr;
    SwrContext* resample = nullptr;
    // What the converter was built for: the output, and the sound of the
    // frame it was built from.
    AVSampleFormat resampleFormat = AV_SAMPLE_FMT_NONE;
    int resampleRate = 0, resampleChannels = 0;
    AVChannelLayout resampleInLayout{};
    AVSampleFormat resampleInFormat = AV_SAMPLE_FMT_NONE;
    int resampleInRate = 0;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    bool ended = false;
    std::vector<std::uint8_t> converted;
    // The bytes of a movie read from memory, and where the reader is.
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0, position = 0;

    ~Media() {
        if (!ff)
            return;
        ff->sws_freeContext(scale);
        ff->swr_free(&resample);
        ff->av_channel_layout_uninit(&resampleInLayout);
        ff->av_frame_free(&frame);
        ff->av_packet_free(&packet);
        ff->avcodec_free_context(&video);
        ff->avcodec_free_context(&audio);
        // The demuxer goes before the reader under it. With AVFMT_FLAG_CUSTOM_IO it leaves pb
        // alone, so io is still ours to free below.
        ff->avformat_close_input(&format);
        if (io) {
            // Taken from the context and not from the pointer first allocated, since FFmpeg may
            // have replaced the buffer. Freeing the context does not free it.
            ff->av_free(io->buffer);
            ff->avio_context_free(&io);
        }
    }

    // A converter from the sound of frame f to the output, built again
    // whenever the frame's layout, sample format or rate, or the output,
    // differs from what it was built for: a stream may change them midway
    // (a damaged or joined program stream, a broadcast that switches
    // channels), and a converter reads a frame's planes by the layout it
    // was built for. Null when none takes the frame.
    SwrContext* converterFor(const AVFrame* f, AVSampleFormat outFormat, int outRate,
                             int outChannels) {
        AVChannelLayout in{};
        // Some streams give only a channel count. The converter needs positions, so the default
        // layout for that count stands in, such as stereo for 2.
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            ff->av_channel_layout_default(&in, f->ch_layout.nb_channels);
        else if (ff->av_channel_layout_copy(&in, &f->ch_layout) < 0)
            return nullptr;
        if (resample && resampleFormat == outFormat && resampleRate == outRate &&
            resampleChannels == outChannels && resampleInFormat == f->format &&
            resampleInRate == f->sample_rate &&
            ff->av_channel_layout_compare(&in, &resampleInLayout) == 0) {
            ff->av_channel_layout_uninit(&in);
            return resample;
        }
        // From here the old converter is gone. If building the new one fails, resample stays null,
        // the test above cannot match, and the next frame tries again.
        ff->swr_free(&resample);
        ff->av_channel_layout_uninit(&resampleInLayout);
        resampleInLayout = in;  // owned from here on
        resampleInFormat = AVSampleFormat(f->format);
        resampleInRate = f->sample_rate;
        resampleFormat = outFormat;
        resampleRate = outRate;
        resampleChannels = outChannels;
        AVChannelLayout out{};
        ff->av_channel_layout_default(&out, outChannels);
        const int code = ff->swr_alloc_set_opts2(&resample, &out, outFormat, outRate,
                                                 &resampleInLayout, resampleInFormat,
                                                 resampleInRate, 0, nullptr);
        ff->av_channel_layout_uninit(&out);
        if (code < 0 || ff->swr_init(resample) < 0)
            ff->swr_free(&resample);
        return resample;
    }

    static int read(void* opaque, std::uint8_t* into, int wanted) {
        auto* m = static_cast<Media*>(opaque);
        // Cannot wrap around: seek and this function keep position within size.
        const std::size_t left = m->size - m->position;
        if (left == 0 || wanted <= 0)
            return AVERROR_EOF;
        // Near the end fewer bytes than wanted are given: with 10000 bytes and the position at
        // 8192, a request for 4096 yields 1808, and the next one the end.
        const std::size_t n = std::min(left, std::size_t(wanted));
        std::memcpy(into, m->bytes + m->position, n);
        m->position += n;
        return int(n);
    }

    static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
        auto* m = static_cast<Media*>(opaque);
        // A question about the size, not a move: the position stays as it is.
        if (whence & AVSEEK_SIZE)
            return std::int64_t(m->size);
        whence &= ~AVSEEK_FORCE;
        std::int64_t base = 0;
        if (whence == SEEK_CUR)
            base = std::int64_t(m->position);
        else if (whence == SEEK_END)
            base = std::int64_t(m->size);
        else if (whence != SEEK_SET)
            return -1;
        // Checked before the addition: with base between 0 and size and the offset no larger than
        // size either way, the sum cannot overflow.
        if (offset > std::int64_t(m->size) || offset < -std::int64_t(m->size))
            return -1;
        const std::int64_t target = base + offset;
        // A target equal to size is allowed; the next read then reports the end.
        if (target < 0 || target > std::int64_t(m->size))
            return -1;
        m->position = std::size_t(target);
        return target;
    }
};

AVReader::AVReader() = default;

AVReader::~AVReader() { Close(); }

bool AVReader::IsOpen() const { return media != nullptr; }

// The thread uses media, so it is joined before media goes, and media goes before the memory its
// reader points into. The sound output settings and the ring's capacity stay for the next movie;
// only the waiting sound is dropped.
void AVReader::Close() {
    stopThread();
    playing = false;
    media.reset();
    memory.clear();
    path.clear();
    info = Info();
    std::lock_guard<std::mutex> hold(audioMutex);
    ringStart = ringSize = 0;
}

bool AVReader::Open(const std::string& file) {
    Close();
    // An empty path is how openMedia recognises a movie in memory, so it must not get through from
    // here.
    if (file.empty()) {
        error = "no movie file named";
        return false;
    }
    path = file;
    return openMedia();
}

// Copies the bytes, so the caller's may go once this returns. Close empties the old copy first, so
// data must not point into it.
bool AVReader::OpenMemory(const std::uint8_t* data, std::size_t size) {
    Close();
    if (!data || size == 0) {
        error = "no movie bytes";
        return false;
    }
    memory.assign(data, data + size);
    return openMedia();
}

// Works on a local Media and a local Info, and hands them to the members only at the end. A
// failure on the way frees what was built through Media's destructor and leaves the reader closed
// with error set.
bool AVReader::openMedia() {
    error.clear();
    auto opened = std::make_unique<Media>();
    Media& m = *opened;
    m.ff = FFmpegLibrary::get();
    if (!m.ff) {
        error = "FFmpeg cannot be opened: " + FFmpegLibrary::openError();
        return false;
    }
    const FFmpegLibrary& ff = *m.ff;
    m.format = ff.avformat_alloc_context();
    if (!m.format) {
        error = "out of memory";
        return false;
    }
    const bool fromMemory = path.empty();
    if (fromMemory) {
        m.bytes = memory.data();
        m.size = memory.size();
        constexpr int kBuffer = 4096;
        auto* buffer = static_cast<std::uint8_t*>(ff.av_malloc(kBuffer));
        // The callbacks keep this address. It stays valid when opened moves into media, because
        // only the pointer moves, not the object.
        m.io = buffer ? ff.avio_alloc_context(buffer, kBuffer, 0, &m, &Media::read, nullptr,
                                              &Media::seek)
                      : nullptr;
        if (!m.io) {
            // Without a context the destructor has no io to find the buffer through, so it is
            // freed here.
            ff.av_free(buffer);
            error = "out of memory";
            return false;
        }
        m.format->pb = m.io;
        m.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    // Files only: a name never reaches a network or another program
    // through FFmpeg's other protocols.
    AVDictionary* options = nullptr;
    ff.av_dict_set(&options, "protocol_whitelist", "file", 0);
    // The explicit prefix keeps a name that holds a colon, such as "a:b.mp4", from being read as a
    // protocol.
    const std::string url = "file:" + path;
    // On failure this frees the context and sets m.format to null, so the destructor does not
    // close it twice.
    int code = ff.avformat_open_input(&m.format, fromMemory ? nullptr : url.c_str(), nullptr,
                                      fromMemory ? nullptr : &options);
    ff.av_dict_free(&options);
    if (code < 0) {
        error = "cannot read " + (fromMemory ? std::string("the movie") : path) + ": " +
                ff.describe(code);
        return false;
    }
    code = ff.avformat_find_stream_info(m.format, nullptr);
    if (code < 0) {
        error = "cannot find the streams: " + ff.describe(code);
        return false;
    }

    Info found;
    const AVCodec* codec = nullptr;
    const int videoIndex = ff.av_find_best_stream(m.format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (videoIndex >= 0 && codec) {
        AVStream* stream = m.format->streams[videoIndex];
        const AVCodecParameters* parameters = stream->codecpar;
        // Too large a picture refuses the whole movie, while a decoder that does not open below
        // only leaves the pictures out and lets the sound play.
        if (parameters->width > kMaxSide || parameters->height > kMaxSide) {
            error = "frames of " + std::to_string(parameters->width) + " x " +
                    std::to_string(parameters->height) + " are larger than " +
                    std::to_string(kMaxSide) + " a side";
            return false;
        }
        if (parameters->width > 0 && parameters->height > 0) {
            m.video = ff.avcodec_alloc_context3(codec);
            if (m.video && ff.avcodec_parameters_to_context(m.video, parameters) >= 0 &&
                ff.avcodec_open2(m.video, codec, nullptr) >= 0) {
                m.videoIndex = videoIndex;
                m.videoBase = stream->time_base;
                m.videoStart = stream->start_time;
                found.hasVideo = true;
                found.width = parameters->width;
                found.height = parameters->height;
                AVRational rate = stream->avg_frame_rate;
                if (rate.num <= 0 || rate.den <= 0)
                    rate = stream->r_frame_rate;
                if (rate.num > 0 && rate.den > 0)
                    found.frameRate = av_q2d(rate);
                // For 30000/1001 the rate is about 29.97 and the step about 0.0334 s. A rate of
                // 1000 or more is still reported, but the step keeps its default.
                if (found.frameRate > 0.0 && found.frameRate < 1000.0)
                    m.frameStep = 1.0 / found.frameRate;
            } else {
                // Also sets the pointer to null, which is how step and seekToStart know there are
                // no pictures to decode.
                ff.avcodec_free_context(&m.video);
            }
        }
    }
    codec = nullptr;
    const int audioIndex = ff.av_find_best_stream(m.format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (audioIndex >= 0 && codec) {
        const AVCodecParameters* parameters = m.format->streams[audioIndex]->codecpar;
        const int channels = parameters->ch_layout.nb_channels;
        if (parameters->sample_rate > 0 && parameters->sample_rate <= kMaxSampleRate &&
            channels > 0 && channels <= kMaxChannels) {
            m.audio = ff.avcodec_alloc_context3(codec);
            if (m.audio && ff.avcodec_parameters_to_context(m.audio, parameters) >= 0 &&
                ff.avcodec_open2(m.audio, codec, nullptr) >= 0) {
                m.audioIndex = audioIndex;
                found.hasAudio = true;
                found.sampleRate = parameters->sample_rate;
                found.channels = channels;
            } else {
                ff.avcodec_free_context(&m.audio);
            }
        }
    }
    if (!found.hasVideo && !found.hasAudio) {
        error = "the movie holds neither pictures nor sound that can be decoded";
        return false;
    }
    // FFmpeg counts in microseconds, so 90500000 becomes 90.5 s. An unknown duration is negative
    // and is not taken over.
    if (m.format->duration > 0)
        found.duration = double(m.format->duration) / AV_TIME_BASE;
    m.packet = ff.av_packet_alloc();
    m.frame = ff.av_frame_alloc();
    if (!m.packet || !m.frame) {
        error = "out of memory";
        return false;
    }
    info = found;
    media = std::move(opened);
    serial = taken = 0;
    lastShown = 0.0;
    return true;
}

// 0, or anything below it, selects the movie's own side. The thread reads the size for each
// picture, so a change shows from the next one decoded.
void AVReader::SetOutputSize(int width, int height) {
    std::lock_guard<std::mutex> hold(frameMutex);
    outputWidth = std::clamp(width, 0, kMaxSide);
    outputHeight = std::clamp(height, 0, kMaxSide);
}

// The thread reads the format, rate and frame size without a lock, so it must be joined before
// they change. It is not started again here; that takes another Play.
void AVReader::SetAudioOutput(int rate, int channels, SampleFormat format) {
    stopThread();
    std::lock_guard<std::mutex> hold(audioMutex);
    const bool usable = rate > 0 && rate <= kMaxSampleRate && channels > 0 &&
                        channels <= kMaxChannels && bytesOf(format) > 0;
    audioRate = usable ? rate : 0;
    audioChannels = usable ? channels : 0;
    audioFormat = usable ? format : SampleFormat::Unset;
    // Stereo S16 makes 4 bytes a frame; at 44100 Hz the ring below then holds 176400 bytes.
    // Unusable settings leave it empty, and pushAudio and ReadAudio both test for that before
    // dividing by its size.
    bytesPerFrame = usable ? channels * bytesOf(format) : 0;
    // One second of sound waits at most.
    ring.assign(usable ? std::size_t(rate) * bytesPerFrame : 0, 0);
    ringStart = ringSize = 0;
}

void AVReader::SetUnthrottled(bool on) { unthrottled = on; }

std::uint64_t AVReader::GetFrameSerial() const {
    std::lock_guard<std::mutex> hold(frameMutex);
    return serial;
}

// Joins the thread if there is one, including one that ran to the end by itself: it stays
// joinable, and assigning a new thread over it would terminate the program. The flag is cleared
// only after the join, ready for the next thread.
void AVReader::stopThread() {
    stopRequested = true;
    {
        // Waits out a thread that has tested its condition but is not yet asleep. Without this the
        // notification could fall into that gap and be lost.
        std::lock_guard<std::mutex> hold(waitMutex);
    }
    wake.notify_all();
    if (decoder.joinable())
        decoder.join();
    stopRequested = false;
}

void AVReader::Play() {
    if (!media)
        return;
    stopThread();
    // A movie that ran to its end plays again from the start.
    if (media->ended && !playing) {
        seekToStart();
        lastShown = 0.0;
    }
    // Ties the movie's time to the clock. After a stop at 12.0 s, a picture stamped 12.04 is due
    // 40 ms after this call.
    clockBase = lastShown;
    clockStartedAt = secondsNow();
    // Set before the thread starts, because the thread itself clears it at the end of the movie.
    playing = true;
    decoder = std::thread([this] { decodeLoop(); });
}

// Keeps the position, so Play goes on from here.
void AVReader::Stop() {
    stopThread();
    playing = false;
}

void AVReader::Rewind() {
    stopThread();
    playing = false;
    if (media)
        seekToStart();
    lastShown = 0.0;
    std::lock_guard<std::mutex> hold(audioMutex);
    // Sound decoded before the jump must not be heard after it.
    ringStart = ringSize = 0;
}

// Needs an open movie and nobody else using it: it runs on the decoder thread itself or after
// stopThread.
bool AVReader::seekToStart() {
    Media& m = *media;
    const FFmpegLibrary& ff = *m.ff;
    const std::int64_t start = m.format->start_time != AV_NOPTS_VALUE ? m.format->start_time : 0;
    // Formats that cannot seek by time get a second try, to byte 0.
    if (ff.av_seek_frame(m.format, -1, start, AVSEEK_FLAG_BACKWARD) < 0 &&
        ff.av_seek_frame(m.format, -1, 0, AVSEEK_FLAG_BYTE) < 0)
        return false;
    // A decoder that was told of the end accepts no more packets until it is flushed; the flush
    // also drops pictures from before the jump.
    if (m.video)
        ff.avcodec_flush_buffers(m.video);
    if (m.audio)
        ff.avcodec_flush_buffers(m.audio);
    m.ended = false;
    m.nextVideoTime = 0.0;
    return true;
}

void AVReader::decodeLoop() {
    while (!stopRequested) {
        if (step(true))
            continue;
        // step returns false both for a stop and for the end of the movie; this tells them apart.
        // After a stop, playing is left to whoever asked for it.
        if (stopRequested)
            return;
        // The end of the movie.
        if (loop && seekToStart()) {
            // The clock starts over with the movie, else the first pictures of the new round would
            // be due far in the past.
            clockBase = 0.0;
            clockStartedAt = secondsNow();
            lastShown = 0.0;
            continue;
        }
        playing = false;
        return;
    }
}

bool AVReader::DecodeNextFrame() {
    // A thread that has finished by itself still counts as joinable, so after a movie has played
    // out this refuses until Stop, Rewind or another call joins it.
    if (!media || !media->video || decoder.joinable())
        return false;
    const std::uint64_t before = GetFrameSerial();
    // One packet may give no picture, as decoders hold some back to reorder them, so steps repeat
    // until the serial moves.
    while (GetFrameSerial() == before)
        if (!step(false))
            return GetFrameSerial() != before;
    return true;
}

// Feeds at most one packet, then takes out whatever both decoders have ready. False means a stop
// or that the movie is used up.
bool AVReader::step(bool paced) {
    Media& m = *media;
    const FFmpegLibrary& ff = *m.ff;
    // With no output set, sound packets are read and dropped.
    const bool decodeAudio = m.audio && audioFormat != SampleFormat::Unset;
    if (!m.ended) {
        const int code = ff.av_read_frame(m.format, m.packet);
        if (code < 0) {
            // Whatever the decoders still hold comes out below.
            m.ended = true;
            if (m.video)
                ff.avcodec_send_packet(m.video, nullptr);
            if (decodeAudio)
                ff.avcodec_send_packet(m.audio, nullptr);
        } else {
            // Without pictures videoIndex is -1, which no packet carries, so m.video is not null
            // here.
            if (m.packet->stream_index == m.videoIndex)
                ff.avcodec_send_packet(m.video, m.packet);
            else if (decodeAudio && m.packet->stream_index == m.audioIndex)
                ff.avcodec_send_packet(m.audio, m.packet);
            ff.av_packet_unref(m.packet);
        }
    }
    bool produced = false;
    // Emptying the decoder before the next packet matters: a full one would refuse it.
    while (m.video && ff.avcodec_receive_frame(m.video, m.frame) == 0) {
        produced = true;
        AVFrame* f = m.frame;
        double at = m.nextVideoTime;
        if (f->best_effort_timestamp != AV_NOPTS_VALUE) {
            if (m.videoStart == AV_NOPTS_VALUE)
                m.videoStart = f->best_effort_timestamp;
            // With a time base of 1/90000 and a start of 1000, timestamp 181000 gives 2.0 s.
            at = double(f->best_effort_timestamp - m.videoStart) * av_q2d(m.videoBase);
        }
        m.nextVideoTime = at + m.frameStep;
        // Checked for each picture, because a stream may change its size after the header that
        // openMedia looked at.
        const bool sane = f->width > 0 && f->height > 0 && f->width <= kMaxSide &&
                          f->height <= kMaxSide && f->format >= 0;
        if (sane) {
            int w, h;
            {
                std::lock_guard<std::mutex> hold(frameMutex);
                w = outputWidth > 0 ? outputWidth : info.width;
                h = outputHeight > 0 ? outputHeight : info.height;
            }
            // Keeps the scaler while sizes and format stay the same and replaces it otherwise. If
            // null comes back, this picture is skipped.
            m.scale = ff.sws_getCachedContext(m.scale, f->width, f->height,
                                              AVPixelFormat(f->format), w, h, AV_PIX_FMT_RGBA,
                                              SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (m.scale) {
                // At 640 x 360 this is 921600 bytes in rows of 2560. Scaling runs without
                // frameMutex, since only the decoding side uses back.
                back.resize(std::size_t(w) * h * 4);
                std::uint8_t* planes[4] = {back.data(), nullptr, nullptr, nullptr};
                int strides[4] = {w * 4, 0, 0, 0};
                ff.sws_scale(m.scale, f->data, f->linesize, 0, f->height, planes, strides);
                {
                    std::lock_guard<std::mutex> hold(frameMutex);
                    frontWidth = w;
                    frontHeight = h;
                }
                if (!present(paced, at)) {
                    ff.av_frame_unref(f);
                    return false;
                }
            }
        }
        ff.av_frame_unref(f);
    }
    while (decodeAudio && ff.avcodec_receive_frame(m.audio, m.frame) == 0) {
        produced = true;
        AVFrame* f = m.frame;
        const bool sane = f->nb_samples > 0 && f->format >= 0 && f->sample_rate > 0 &&
                          f->sample_rate <= kMaxSampleRate && f->ch_layout.nb_channels > 0 &&
                          f->ch_layout.nb_channels <= kMaxChannels;
        SwrContext* resample =
            sane ? m.converterFor(f, avFormatOf(audioFormat), audioRate, audioChannels) : nullptr;
        if (resample) {
            // An upper bound that counts samples the converter still holds; 1024 samples from
            // 44100 to 48000 Hz need about 1115.
            const int room = ff.swr_get_out_samples(resample, f->nb_samples);
            if (room > 0 && room <= kMaxSampleRate) {
                m.converted.resize(std::size_t(room) * bytesPerFrame);
                std::uint8_t* out[1] = {m.converted.data()};
                // extended_data, because data has only 8 entries and planar sound of up to 16
                // channels is let through.
                const int got = ff.swr_convert(resample, out, room,
                                               const_cast<const std::uint8_t**>(f->extended_data),
                                               f->nb_samples);
                if (got > 0)
                    pushAudio(m.converted.data(), std::size_t(got) * bytesPerFrame, paced);
            }
        }
        ff.av_frame_unref(f);
    }
    // After the end, the step that drains the decoders still returns true if something came out;
    // the next finds nothing and returns false.
    return !m.ended || produced;
}

bool AVReader::present(bool paced, double at) {
    if (paced) {
        std::unique_lock<std::mutex> hold(waitMutex);
        if (unthrottled) {
            // The frame before must have been taken.
            wake.wait(hold, [this] {
                std::lock_guard<std::mutex> frame(frameMutex);
                return stopRequested || taken >= serial;
            });
        } else {
            const double due = clockStartedAt + (at - clockBase);
            const double wait = due - secondsNow();
            // A late picture is shown at once. The limit of 10 s keeps a timestamp that leaps an
            // hour ahead from freezing playback that long.
            if (wait > 0)
                wake.wait_for(hold, std::chrono::duration<double>(std::min(wait, 10.0)),
                              [this] { return bool(stopRequested); });
        }
        if (stopRequested)
            return false;
    }
    std::lock_guard<std::mutex> hold(frameMutex);
    // Swapping keeps the lock short and gives the old buffer back for the next picture.
    front.swap(back);
    ++serial;
    lastShown = at;
    return true;
}

// Calls use with frameMutex held: the pixels are valid only during the call, and use must not call
// GetFrameSerial, SetOutputSize or TakeFrame, which would lock it again.
bool AVReader::TakeFrame(std::uint64_t& seen,
                         const std::function<void(const std::uint8_t*, int, int)>& use) {
    {
        std::lock_guard<std::mutex> hold(frameMutex);
        if (serial == seen || front.empty())
            return false;
        use(front.data(), frontWidth, frontHeight);
        seen = serial;
        taken = serial;
    }
    {
        // Taken only after frameMutex is released, and for the same reason as in stopThread:
        // present may be about to sleep until this picture is taken.
        std::lock_guard<std::mutex> hold(waitMutex);
    }
    wake.notify_all();
    return true;
}

void AVReader::pushAudio(const std::uint8_t* data, std::size_t size, bool paced) {
    std::unique_lock<std::mutex> hold(audioMutex);
    if (ring.empty())
        return;
    // A block larger than the whole ring keeps only its newest bytes.
    if (size > ring.size()) {
        data += size - ring.size();
        size = ring.size();
    }
    if (paced && ringSize + size > ring.size()) {
        // The output drains it in real time; one that does not (another
        // sound holds the output) must not stop the pictures.
        hold.unlock();
        // Waits at most 50 ms, with the lock released so that ReadAudio can make room.
        for (int i = 0; i < 10 && !stopRequested; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::lock_guard<std::mutex> look(audioMutex);
            if (ringSize + size <= ring.size())
                break;
        }
        hold.lock();
    }
    if (ringSize + size > ring.size()) {
        // The oldest sound gives way. With 176000 of 176400 bytes waiting and 4096 coming, 3696
        // are dropped.
        const std::size_t drop = ringSize + size - ring.size();
        ringStart = (ringStart + drop) % ring.size();
        ringSize -= drop;
    }
    std::size_t end = (ringStart + ringSize) % ring.size();
    // A block may wrap: with end at 175000 in that ring, 1400 bytes go to the tail and 2696 to the
    // front.
    const std::size_t first = std::min(size, ring.size() - end);
    std::memcpy(ring.data() + end, data, first);
    std::memcpy(ring.data(), data + first, size - first);
    ringSize += size;
}

// Fills all of out without waiting for the decoder; what the ring cannot supply becomes silence.
void AVReader::ReadAudio(std::uint8_t* out, std::size_t size) {
    std::size_t copied = 0;
    std::uint8_t silence = 0;
    {
        std::lock_guard<std::mutex> hold(audioMutex);
        // Unsigned samples rest at their midpoint, so zero bytes would not be silent there.
        if (audioFormat == SampleFormat::U8)
            silence = 0x80;
        if (!ring.empty()) {
            copied = std::min(size, ringSize);
            const std::size_t first = std::min(copied, ring.size() - ringStart);
            std::memcpy(out, ring.data() + ringStart, first);
            std::memcpy(out + first, ring.data(), copied - first);
            ringStart = (ringStart + copied) % ring.size();
            ringSize -= copied;
        }
    }
    std::memset(out + copied, silence, size - copied);
}

}  // namespace kelp
