// What the movie recorder asks of the sound objects: whether there is a
// sound to hear, the scene's sound for a stretch of a movie's time, and
// the movies that record sound (the live output is silent while one does).
// Each movie is told by its recorder's address: movies recorded at once
// each hear the sounds at their own time. The sound objects install their
// side when they exist; until then movies are silent.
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
    virtual void recordAudio(const void* movie, std::int16_t* buffer, std::size_t bytes,
                             double time, double rate) = 0;
    // On as each movie that records sound starts, off as it stops.
    virtual void setRecording(const void* movie, bool on) = 0;

    // The sound objects' side (not owned), or null; null uninstalls.
    static void install(RecordingAudio* source);
    static RecordingAudio* installed();
};
