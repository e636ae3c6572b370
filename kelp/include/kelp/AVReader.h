// A movie read through FFmpeg (kelp/FFmpegLibrary.h, opened at the first
// movie): its first video stream decoded into whole RGBA frames, its first
// audio stream decoded and converted to the format an audio output asks
// for. Playing runs one decoding thread that presents each frame at its
// time on a clock started by Play (or, unthrottled, as soon as the last
// one was taken) and hands it over under a lock; the audio waits in a
// buffer of its own for the output's callback (ReadAudio).
//
// Every size is checked before anything is allocated: frames are at most
// kMaxSide pixels a side.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kelp {

class AVReader {
public:
    static constexpr int kMaxSide = 8192;

    // Sample formats an audio output may ask for (interleaved, host order).
    enum class SampleFormat { Unset, U8, S16, S32, F32 };

    struct Info {
        bool hasVideo = false;
        bool hasAudio = false;
        int width = 0, height = 0;  // of the frames as decoded
        double frameRate = 0.0;     // frames per second, 0 when unknown
        double duration = 0.0;      // seconds, 0 when unknown
        int sampleRate = 0, channels = 0;  // of the sound as stored
    };

    AVReader();
    // Stops the decoding and closes the movie.
    ~AVReader();
    AVReader(const AVReader&) = delete;
    AVReader& operator=(const AVReader&) = delete;

    // Opens a movie file (a local file, whatever its name looks like: no
    // other FFmpeg protocol) or movie bytes in memory (copied); false, with
    // the reason in GetError(), when FFmpeg cannot be opened, the bytes are
    // no movie it reads, it holds neither sound nor pictures, or its frames
    // are larger than kMaxSide.
    bool Open(const std::string& path);
    bool OpenMemory(const std::uint8_t* data, std::size_t size);
    void Close();
    bool IsOpen() const;
    const Info& GetInfo() const { return info; }
    const std::string& GetError() const { return error; }

    // The size frames are handed over at (scaled from the decoded size);
    // the decoded size until set.
    void SetOutputSize(int width, int height);
    // Where the sound goes: sample rate, channels and format. Without it
    // (or with SampleFormat::Unset) the sound is not decoded.
    void SetAudioOutput(int rate, int channels, SampleFormat format);
    // Frames follow each other as fast as they are taken, not on the clock.
    void SetUnthrottled(bool on);

    // Starts (or resumes) decoding where it stopped.
    void Play();
    // Stops decoding where it is.
    void Stop();
    // Stops and goes back to the start.
    void Rewind();
    void SetLoop(bool on) { loop = on; }
    bool IsLooping() const { return loop; }
    // Between Play and Stop, Rewind or the end of a movie that does not
    // loop.
    bool IsPlaying() const { return playing; }
    // Frames handed over since the movie was opened.
    std::uint64_t GetFrameSerial() const;

    // When a frame newer than `serial` has been handed over: calls use
    // with its RGBA bytes (rows from the top), width and height under the
    // frame lock, updates `serial` and answers true.
    bool TakeFrame(std::uint64_t& serial,
                   const std::function<void(const std::uint8_t*, int, int)>& use);
    // Fills `size` bytes of output sound: what has been decoded, then
    // silence. Safe on the audio output's own thread.
    void ReadAudio(std::uint8_t* out, std::size_t size);

    // Decodes the next frame on the calling thread (not while playing) and
    // hands it over; false at the end of the movie or on an error.
    bool DecodeNextFrame();

private:
    struct Media;

    bool openMedia();
    void decodeLoop();
    // One step of decoding: reads a packet and decodes what it holds;
    // false at the end of the movie or on an error.
    bool step(bool paced);
    bool present(bool paced, double at);
    void pushAudio(const std::uint8_t* data, std::size_t size, bool paced);
    bool seekToStart();
    void stopThread();

    Info info;
    std::string error;
    std::unique_ptr<Media> media;
    std::string path;
    std::vector<std::uint8_t> memory;

    std::thread decoder;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> playing{false};
    std::atomic<bool> loop{true};
    std::atomic<bool> unthrottled{false};
    std::mutex waitMutex;
    std::condition_variable wake;
    // Seconds of movie time shown when the clock started, and when.
    double clockBase = 0.0;
    double clockStartedAt = 0.0;
    double lastShown = 0.0;

    mutable std::mutex frameMutex;
    std::vector<std::uint8_t> front, back;
    int frontWidth = 0, frontHeight = 0;
    int outputWidth = 0, outputHeight = 0;
    std::uint64_t serial = 0;
    std::uint64_t taken = 0;

    std::mutex audioMutex;
    std::vector<std::uint8_t> ring;
    std::size_t ringStart = 0, ringSize = 0;
    int audioRate = 0, audioChannels = 0;
    SampleFormat audioFormat = SampleFormat::Unset;
    int bytesPerFrame = 0;
};

}  // namespace kelp
