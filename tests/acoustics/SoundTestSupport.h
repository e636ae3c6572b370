// Sound files the sound tests write for themselves: a WAV file of a known
// ramp, so that a sample tells where in the sound it lies, and Ogg Vorbis
// files with comments, encoded with libvorbisenc.
#pragma once

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace sound_test {

// Left sample of frame i of the ramp; the right one is its negation.
inline std::int16_t rampSample(std::int64_t frame) { return std::int16_t(frame % 20000 + 1); }

inline void putLE(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(char((value >> (8 * i)) & 0xff));
}

// 44100 Hz stereo 16-bit WAV of the ramp, seconds long.
inline void writeRampWav(const std::string& path, double seconds) {
    const std::uint32_t frames = std::uint32_t(seconds * 44100.0);
    std::string bytes = "RIFF";
    putLE(bytes, 36 + frames * 4, 4);
    bytes += "WAVEfmt ";
    putLE(bytes, 16, 4);
    putLE(bytes, 1, 2);
    putLE(bytes, 2, 2);
    putLE(bytes, 44100, 4);
    putLE(bytes, 176400, 4);
    putLE(bytes, 4, 2);
    putLE(bytes, 16, 2);
    bytes += "data";
    putLE(bytes, frames * 4, 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const std::int16_t left = rampSample(i);
        putLE(bytes, std::uint16_t(left), 2);
        putLE(bytes, std::uint16_t(std::int16_t(-left)), 2);
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

// Left sample of frame i of the steep ramp (37 a frame, wrapping), so that
// a frame off shows in any sample; the right one is its negation.
inline std::int16_t steepSample(std::int64_t frame) {
    return std::int16_t((frame * 37) % 40000 - 20000);
}

// A WAV file of the steep ramp at the rate, channels (1 or 2) and bits (8,
// unsigned, the high byte of each sample; or 16) given, seconds long.
inline void writeSteepWav(const std::string& path, double seconds, std::uint32_t rate,
                          int channels, int bits) {
    const std::uint32_t frames = std::uint32_t(seconds * rate);
    const std::uint32_t frameBytes = std::uint32_t(channels * bits / 8);
    std::string bytes = "RIFF";
    putLE(bytes, 36 + frames * frameBytes, 4);
    bytes += "WAVEfmt ";
    putLE(bytes, 16, 4);
    putLE(bytes, 1, 2);
    putLE(bytes, std::uint32_t(channels), 2);
    putLE(bytes, rate, 4);
    putLE(bytes, rate * frameBytes, 4);
    putLE(bytes, frameBytes, 2);
    putLE(bytes, std::uint32_t(bits), 2);
    bytes += "data";
    putLE(bytes, frames * frameBytes, 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const std::int16_t left = steepSample(i);
        for (int c = 0; c < channels; ++c) {
            const std::int16_t value = c == 0 ? left : std::int16_t(-left);
            if (bits == 8)
                bytes.push_back(char((value >> 8) + 128));
            else
                putLE(bytes, std::uint16_t(value), 2);
        }
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

// An Ogg Vorbis stream of a sine of `hertz`, with the comments given.
inline std::string encodeOgg(int channels, long rate, double seconds, double hertz,
                             const std::vector<std::string>& comments) {
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_encode_init_vbr(&info, channels, rate, 0.5f);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    for (const std::string& text : comments)
        vorbis_comment_add(&comment, text.c_str());
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1234);
    std::string out;
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page)) {
        out.append(reinterpret_cast<const char*>(page.header), std::size_t(page.header_len));
        out.append(reinterpret_cast<const char*>(page.body), std::size_t(page.body_len));
    }
    const long total = long(seconds * double(rate));
    long written = 0;
    bool done = false;
    while (!done) {
        const long chunk = std::min(1024L, total - written);
        if (chunk <= 0) {
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, int(chunk));
            for (long i = 0; i < chunk; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = float(0.5 * std::sin(2.0 * M_PI * hertz * double(written + i) /
                                                        double(rate)));
            vorbis_analysis_wrote(&dsp, int(chunk));
            written += chunk;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page)) {
                    out.append(reinterpret_cast<const char*>(page.header),
                               std::size_t(page.header_len));
                    out.append(reinterpret_cast<const char*>(page.body), std::size_t(page.body_len));
                    if (ogg_page_eos(&page))
                        done = true;
                }
            }
        }
        if (chunk <= 0 && !done) {
            while (ogg_stream_flush(&stream, &page)) {
                out.append(reinterpret_cast<const char*>(page.header), std::size_t(page.header_len));
                out.append(reinterpret_cast<const char*>(page.body), std::size_t(page.body_len));
            }
            done = true;
        }
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

}  // namespace sound_test
