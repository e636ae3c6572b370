// A sound in the scene: a sound file played in step with the scene time
// (inside its time window, or when started by command, menu or pick) and a
// point and sphere that mark its place. Every sound plays through the one
// mixer output: the music hook feeds it from the one current sound, and
// the movie recorder takes the current sound's samples for a stretch of
// scene time through recordAudio. The hook's fill runs on the mixer's audio
// thread; everything the main thread changes that the fill reads (the
// current sound, playing flag, times, sample, decoder) changes under SDL's
// audio lock, and a sound being destroyed stops being current first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include <SDL/SDL_sound.h>

#include "engine/scene/Object.h"

class Sound : public Object {
public:
    // The one output format: 44100 frames a second of two signed 16-bit
    // little-endian channels.
    static constexpr int outputRate = 44100;
    static constexpr double bytesPerSecond = 176400.0;
    // The sample rates a sound file may give: the decoder converts from
    // these (ultrasound recordings included). Its conversion breaks at
    // rates near the 32-bit limits, and from a few hertz its working buffer
    // grows by doubling until its size wraps.
    static constexpr Uint32 minDecodedRate = 1000;
    static constexpr Uint32 maxDecodedRate = 10000000;

    Sound();
    ~Sound() override;

    const char* className() const override { return "Sound"; }
    static Object* create();
    // Registers the type (once); called from the program's list of types.
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    // "play" and "stop"; everything else is the object's.
    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    int listCommands(Tcl_Interp* interp) override;
    Object* LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid = -1) override;
    // The sound file, time window, marks and colour; a type playing its
    // own stream is made again from its file.
    bool sceneElementState(SceneElementParts& parts, const std::string& basePath) override;
    void Draw(float detail, Window3D* window) override;
    void info(int argc, const char** argv) override;
    // Starts the sound when the scene time enters its window; stops a
    // time-driven one outside it.
    void Idle(double time) override;
    // Kind 4 starts or stops the sound; every kind is then the object's.
    bool picked(uint16_t kind, Event* event, const uint32_t* hit, int count) override;

    // Makes this the current sound and plays it from its start.
    virtual void Play();
    // Clears the playing flag; the sound stays current.
    void Stop();
    // The sound for a movie: length bytes from the movie's time `time` on
    // (the scene time at the movie's start, on by the rate for each second
    // of movie, whatever the scene time does meanwhile); time advances by
    // the time written (seconds written × rate). A sound with a window
    // plays where that time lies in the window; one played on command
    // plays on from where it is, to its end.
    virtual void fillRecordingBuffer(unsigned char* buffer, std::size_t length, double& time,
                                     double rate);
    // The live output, on the audio thread (under the audio lock).
    virtual void fillPlaybackBuffer(unsigned char* buffer, std::size_t length);

    // The recorder's side: the current sound's fill, or nothing at all.
    static void recordAudio(unsigned char* buffer, std::size_t length, double& time, double rate);
    static bool hasCurrentSound();
    static void setRecording(int on);
    static bool isHookInstalled() { return hookInstalled; }
    static Sound* getCurrent();
    // The mixer's music hook: the current sound's fill, else silence.
    static void musicHook(void* user, unsigned char* stream, int length);

    // What the information panel shows.
    std::string infoText();
    bool isPlaying();
    double getPlayPosition();
    double getStartTime() const { return startTime; }
    double getEndTime() const { return endTime; }
    bool isTimeDriven() const { return timeDriven; }
    bool hasSample() const { return sample != nullptr; }
    bool hasEnd() const { return hasEndTime; }
    // The sound file the element named, as the program opened it.
    const std::string& getWavFile() const { return wavFile; }
    float getPointSize() const { return pointSize; }
    float getSphereSize() const { return sphereSize; }
    const float* getColour() const { return colour; }

protected:
    // Holds SDL's audio lock (when SDL is open) for a scope.
    class AudioLock {
    public:
        AudioLock();
        ~AudioLock();
        AudioLock(const AudioLock&) = delete;
        AudioLock& operator=(const AudioLock&) = delete;

    private:
        bool held = false;
    };

    // Under the audio lock: the current sound stops, this one becomes
    // current and plays (the hook is taken back from a movie that took it);
    // one without a start time starts at the last idle time.
    void becomeCurrentPlaying();
    // What a fill does to follow the time it is given (the scene time for
    // live output, the movie's for a recording), under the audio lock.
    enum class Follow {
        Play,  // decode on from the play position
        Seek,  // move to the time first: it jumped, or the sound fell behind
        Hold   // the time stands or runs slower than the sound: silence, the
               // play position kept, until the time catches up
    };
    // `into` is seconds into the sound (negative before its start, which
    // is then followed).
    Follow follow(double into);
    // A seek target in whole milliseconds, held within what the decoder
    // takes (0 for a target before the start or not a number).
    static Uint32 seekMilliseconds(double seconds);
    // Of a movie's buffer of length bytes from the time `at` on, the bytes
    // that come before the sound is heard (silence): length when none of
    // it plays. Under the audio lock.
    std::size_t recordedLead(double at, double rate, std::size_t length) const;
    // Outside the audio lock: installs the music hook again when another
    // source took it.
    static void retakeHook();
    // Where the live fill follows: the scene time into a time-driven sound
    // (negative before its start); a sound played on command runs on its
    // own clock from its start, whatever the scene time's rate or jumps, so
    // its play position.
    double liveTarget() const { return timeDriven ? idleTime - startTime : playPosition; }

    // A type that plays its own stream opens no wavfile.
    bool ownStream = false;
    bool hasEndTime = false;
    int playing = 0;
    double startTime = 0.0;
    double endTime = 0.0;
    bool timeDriven = true;
    // Whether the last idle time lay inside the window.
    bool wasInside = false;
    double playPosition = 0.0;
    // The target the last fill followed, to tell a time that went back
    // (seek) from one that stands (hold); infinite until the first fill.
    double lastTarget = std::numeric_limits<double>::infinity();
    // Set when a recording starts: its first buffer seeks, so that the
    // movie's sound starts where its picture does.
    bool alignNext = false;
    // Seconds into the sound where a movie found its end; infinite until
    // one did.
    double soundEnd = std::numeric_limits<double>::infinity();
    double idleTime = 0.0;
    float pointSize = 0.0f;
    float sphereSize = 0.0f;
    float colour[3] = {1.0f, 1.0f, 1.0f};
    Sound_Sample* sample = nullptr;
    std::string wavFile;
    unsigned decodeBufferSize = 16384;

    static Sound* current;
    static bool hookInstalled;
    static int recording;
    static unsigned hookToken;
};
