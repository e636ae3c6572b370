// What the movie recorder asks of the sound objects: whether there is a
// sound to hear, the scene's sound for a stretch of the movie's time, and
// a count that keeps the live output from decoding the same sounds while a
// movie takes them. The sound objects install their side when they exist;
// until then movies are silent.
#pragma once

#include <cstddef>
#include <cstdint>

class RecordingAudio {
public:
    virtual ~RecordingAudio() = default;

    // Whether a sound can be recorded: the sound output's hook is
    // installed and the scene holds a sound.
    virtual bool hasSound() = 0;
    // Fills the buffer (bytes long; 16-bit stereo at 44100 Hz, silent to
    // begin with) with the scene's sound from the movie's time `time` on,
    // each second of sound `rate` seconds of that time: silence where no
    // sound is heard.
    virtual void recordAudio(std::int16_t* buffer, std::size_t bytes, double time,
                             double rate) = 0;
    // On as each movie that records sound starts, off as it stops.
    virtual void setRecording(bool on) = 0;

    // The sound objects' side (not owned), or null; null uninstalls.
    static void install(RecordingAudio* source);
    static RecordingAudio* installed();
};
