// A movie writer on FFmpeg: RGBA video frames and 16-bit interleaved
// sound in, one movie file out. The path's extension picks the container
// and with it the codecs (.mp4: H.264 in 4:2:0 and AAC), among the
// containers known to hold every frame (.mp4, .mov, .mkv, .avi, .webm,
// .ogv, .mpg ...). Sound at a rate the container's encoder does not take
// is converted to the nearest it takes (.webm's Opus: 48 kHz). The file is
// written under a temporary name beside the path and renamed into place by
// Close; a writer destroyed, abandoned or failing before that leaves no
// file, and whatever was at the path stays as it was.
// FFmpeg itself is opened by the first Open (FFmpegLibrary).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kelp {

class AVWriter {
public:
    AVWriter();
    // Abandons a movie still open: its temporary file is removed.
    ~AVWriter();
    AVWriter(const AVWriter&) = delete;
    AVWriter& operator=(const AVWriter&) = delete;

    // Stream settings, read by the next Open. Sizes must be even (4:2:0
    // keeps one colour sample per 2 x 2 pixels); rates and bitrates above 0.
    void SetVideoBitrate(unsigned int bitsPerSecond) { videoBitrate = bitsPerSecond; }
    void SetSize(int width, int height) {
        frameWidth = width;
        frameHeight = height;
    }
    void SetFPS(int framesPerSecond) { fps = framesPerSecond; }
    void SetAudioBitrate(unsigned int bitsPerSecond) { audioBitrate = bitsPerSecond; }
    void SetAudioSampleRate(int samplesPerSecond) { sampleRate = samplesPerSecond; }
    void SetAudioChannels(int count) { channels = count; }

    // Starts a movie at the path, with a sound stream when withAudio;
    // false (nothing created, the reason in GetError) for settings out of
    // range (a frame rate the container's encoder does not take), an
    // extension that names no container of the list, sound for a
    // container that holds none, a missing codec or a path that cannot be
    // written or replaced (a folder there). A movie already open is
    // abandoned first.
    bool Open(const std::string& path, bool withAudio);
    bool IsOpen() const;
    // Gives the open movie up: its temporary file is removed and the path
    // keeps what it held. Nothing when no movie is open.
    void Abandon();

    // Whether the container the path's extension names carries sound
    // (.y4m holds pictures alone); true for a name Open refuses anyway,
    // and when FFmpeg cannot be opened.
    static bool HoldsSound(const std::string& path);
    // The extensions whose containers carry sound: ".mp4, .m4v, ...".
    static std::string SoundContainers();

    // Samples per channel that one sound frame of the encoder takes (AAC:
    // 1024); the nominal 1024 while no sound stream is open.
    unsigned int GetAudioFrameSize() const;

    // Appends sound: count 16-bit samples, the channels interleaved (a
    // whole number of sample frames). False without a sound stream or when
    // encoding fails.
    bool AddAudio(const std::int16_t* samples, std::size_t count);
    // Appends one video frame of the set size, RGBA with bytesPerPixel 4,
    // rows from the bottom up as OpenGL reads them. False for another size
    // or layout, or when encoding fails.
    bool AddFrame(const std::uint8_t* rgba, int width, int height, int bytesPerPixel);

    // Finishes the movie (the encoders' last frames, the container's
    // index) and renames it into place; false when any step fails or
    // nothing is open. A movie that could not be finished leaves no file;
    // a finished one that cannot take its name is kept under the name it
    // was written to, which the error names.
    bool Close();

    // Frames, and sample frames (per channel, at the encoder's rate)
    // encoded, since Open.
    long GetFrameCount() const;
    long GetAudioSampleCount() const;
    const std::string& GetError() const { return error; }

private:
    struct Movie;  // FFmpeg's side of an open movie

    bool fail(const std::string& why);

    unsigned int videoBitrate = 9800000;
    unsigned int audioBitrate = 192000;
    int frameWidth = 720;
    int frameHeight = 480;
    int fps = 30;
    int sampleRate = 44100;
    int channels = 2;
    std::unique_ptr<Movie> movie;
    std::string error;
};

}  // namespace kelp
