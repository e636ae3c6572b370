// What the movie recorder asks of the sound objects: whether a sound plays,
// its samples for a stretch of scene time, and a flag that keeps the live
// output from decoding the same sound while a movie takes it. The sound
// objects install their side when they exist; until then movies are
// silent.
#pragma once

#include <cstddef>
#include <cstdint>

class RecordingAudio {
public:
    virtual ~RecordingAudio() = default;

    // Whether a sound can be recorded: the sound output's hook is
    // installed and a sound is current.
    virtual bool hasCurrentSound() = 0;
    // Fills the buffer (bytes long; 16-bit stereo at 44100 Hz) with the
    // current sound from the scene time `time` on, and advances `time` by
    // the scene time written (seconds of sound times rate). Without a
    // current sound it leaves both untouched.
    virtual void recordAudio(std::int16_t* buffer, std::size_t bytes, double& time,
                             double rate) = 0;
    // On while a movie records sound.
    virtual void setRecording(bool on) = 0;

    // The sound objects' side (not owned), or null; null uninstalls.
    static void install(RecordingAudio* source);
    static RecordingAudio* installed();
};
