// A sound in the scene: a sound file played in step with the scene time
// (inside its time window, or when started by command, menu or pick) and a
// point and sphere that mark its place. Every sound plays through the one
// mixer output: the music hook feeds it from the one current sound. A
// movie follows its own time instead, which the scene time's current
// sound does not: the recorder takes, through recordAudio, the sound of
// every sound there is that is heard at each moment of the movie's time.
// The live output and each movie being recorded read a sound through a
// reader of their own (a decoder and a place in the sound), so that movies
// recorded at once, and the live output, never move each other's place;
// every reader converts the file's rate to the output's the same way.
// The hook's fill runs on the mixer's audio thread; everything the main
// thread changes that the fill reads (the current sound, playing flag,
// times, readers) changes under SDL's audio lock, and a sound being
// destroyed stops being current, and leaves the sounds a movie hears,
// first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <SDL/SDL_sound.h>

#include "engine/scene/Object.h"

class SoundDecoder;
class SoundFileBytes;
class SoundReader;

class Sound : public Object {
public:
    // The one output format: 44100 frames a second of two signed 16-bit
    // little-endian channels.
    static constexpr int outputRate = 44100;
    static constexpr double bytesPerSecond = 176400.0;
    // The sample rates a sound file may give: the readers convert from
    // these (ultrasound recordings included); from a few hertz the sound
    // library's working buffer grows by doubling until its size wraps.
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
    // Deleted, it is heard no more, live or in a movie, though its memory
    // waits for the scene's purge.
    void markForDeletion() override;

    // Makes this the current sound and plays it from its start.
    virtual void Play();
    // Clears the playing flag; the sound stays current.
    void Stop();
    // This sound alone for the movie `movie` (the recorder's own address):
    // length bytes from the movie's time `time` on (the scene time at the
    // movie's start, on by the rate for each second of movie, whatever the
    // scene time does meanwhile); time advances by the time written
    // (seconds written × rate). A sound with a window plays where that time
    // lies in the window; one played on command plays on from where it is,
    // to its end; silence elsewhere.
    void fillRecordingBuffer(const void* movie, unsigned char* buffer, std::size_t length,
                             double& time, double rate);
    // The live output, on the audio thread (under the audio lock).
    void fillPlaybackBuffer(unsigned char* buffer, std::size_t length);

    // The recorder's side: fillRecordingBuffer over every sound there is,
    // whichever is current. The sound played on command is heard while it
    // plays, to its end; elsewhere the sound whose window holds the movie's
    // time (of windows that overlap, the one that opened last, as live);
    // silence where none is.
    static void recordAudio(const void* movie, unsigned char* buffer, std::size_t length,
                            double& time, double rate);
    // Whether a movie has a sound to hear: a sound whose file is open.
    static bool hasSound();
    // A movie that records sound starts (on) or stops: while one records,
    // the live output is silent. A movie stopped lets go of its readers;
    // one said twice counts once.
    static void setRecording(const void* movie, bool on);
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
    // Whether the sound library opened the element's sound file.
    bool hasSample() const { return sampleOpen; }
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
    // What the live fill does to follow the scene time, under the audio
    // lock.
    enum class Follow {
        Play,  // decode on from the play position
        Seek,  // move to the time first: it jumped, or the sound fell behind
        Hold   // the time stands or runs slower than the sound: silence, the
               // play position kept, until the time catches up
    };
    // `into` is seconds into the sound (negative before its start, which
    // is then followed).
    Follow follow(double into);
    // Whether there is a sound file to decode.
    bool decodes() const { return live != nullptr; }
    // A new decoder of the sound's file for another reader; null when it
    // cannot be opened (that reader hears nothing).
    virtual std::unique_ptr<SoundDecoder> openDecoder() const;
    // Under the audio lock, on the main thread: the sound's file and its
    // live reader from now on (its movies' readers start afresh).
    void takeStream(std::shared_ptr<const SoundFileBytes> file,
                    std::unique_ptr<SoundDecoder> decoder);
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
    // Past its end the live sound stays playing, silent, its play position
    // going on (an Ogg sound's); else it stops there.
    bool playsOnPastItsEnd = false;
    bool hasEndTime = false;
    int playing = 0;
    double startTime = 0.0;
    double endTime = 0.0;
    bool timeDriven = true;
    // Whether the last idle time lay inside the window.
    bool wasInside = false;
    // Where the live output is in the sound.
    double playPosition = 0.0;
    // The target the last fill followed, to tell a time that went back
    // (seek) from one that stands (hold); infinite until the first fill.
    double lastTarget = std::numeric_limits<double>::infinity();
    // Set by Play: the next live fill moves to where the sound is to be.
    bool liveRestart = false;
    // Counts the starts and stops by command (and deletion): a movie hears
    // a sound played on command from where the live output was at the
    // start it heard, to its end, until the next start or stop.
    unsigned playSerial = 0;
    // The present start by command was heard to its end in a movie (which
    // stopped the live sound): movies that have not heard it yet still do.
    bool endedInAMovie = false;
    // Seconds into the sound where a reader found its end; infinite until
    // one did.
    double soundEnd = std::numeric_limits<double>::infinity();
    double idleTime = 0.0;
    float pointSize = 0.0f;
    float sphereSize = 0.0f;
    float colour[3] = {1.0f, 1.0f, 1.0f};
    std::string wavFile;
    // The sound's file, shared by its readers.
    std::shared_ptr<const SoundFileBytes> bytes;

    static Sound* current;
    static bool hookInstalled;
    // Movies recording sound: the live output is silent while one does.
    static int recording;
    static unsigned hookToken;

private:
    // A movie's reader of this sound, and the start by command it heard.
    struct MovieReader {
        const void* movie;
        unsigned serial;
        std::unique_ptr<SoundReader> reader;
    };
    // Of a movie's buffer of `frames` output frames from the time `at` on,
    // those this sound is heard in, were it the only sound: [first, last).
    // Under the audio lock.
    struct Span {
        std::size_t first = 0;
        std::size_t last = 0;
    };
    Span recordedSpan(const void* movie, double at, double rate, std::size_t frames);
    // The movie's reader of this sound, opened when `open` (null when it
    // cannot be).
    MovieReader* movieReader(const void* movie, bool open);
    // A sound played on command: the movie's reader of the start it hears,
    // begun where the live output is; null while it hears none.
    MovieReader* commandReader(const void* movie);
    // Length bytes for a movie from `into` seconds into the sound (a sound
    // played on command: from where its reader is); answers the bytes of
    // sound given, fewer only where it ended, silence after them.
    std::size_t recordFrom(MovieReader& reader, unsigned char* out, std::size_t length,
                           double into);
    // Fills a movie's buffer from the sounds given, by recordAudio's rule.
    static void recordSounds(const void* movie, const std::vector<Sound*>& sounds,
                             unsigned char* buffer, std::size_t length, double at, double rate);
    // Every sound made and not yet destroyed, in the order made.
    static std::vector<Sound*>& every();
    // The movies recording sound.
    static std::vector<const void*>& recordingMovies();

    // The format the file gives, its length in frames (-1: not known) and
    // its extension (its decoder's name).
    Sound_AudioInfo fileFormat{};
    long long fileFrames = -1;
    std::string extension;
    bool sampleOpen = false;
    // The live output's reader, and each movie's.
    std::unique_ptr<SoundReader> live;
    std::vector<MovieReader> movieReaders;
};
