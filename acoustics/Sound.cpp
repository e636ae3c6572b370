#include "acoustics/Sound.h"

#include <GL/gl.h>
#include <GL/glut.h>
#include <strings.h>
#include <tcl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <sstream>

#include "acoustics/SdlSoundDecoder.h"
#include "acoustics/SoundFileBytes.h"
#include "acoustics/SoundReader.h"
#include "acoustics/WavHeaderCheck.h"
#include "engine/base/GlutOnDemand.h"
#include "engine/base/MusicHook.h"
#include "engine/base/SdlLibrary.h"
#include "engine/base/SdlMixerLibrary.h"
#include "engine/base/SdlSoundLibrary.h"
#include "engine/scene/ObjectPoseState.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/scene/ScenePaths.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/RecordingAudio.h"
#include "kelp/Xml.h"

namespace {

ObjectTypeInfo* soundType = nullptr;

constexpr const char* soundMenu =
    "{{Attributes} {attribute panel show} {} {} {Hide} hide {show} show {Wireframe} "
    "{wireframe 1} {Solid} {wireframe 0} {Allow Edit} {edit 1} {DisallowEdit} {edit 0} "
    "{Goto} goto {hud on} {hud 1} {hud off} {hud 0} {Play} play {Stop} stop }";

// The movie recorder's view of the sounds.
class SoundRecordingAudio : public RecordingAudio {
public:
    bool hasSound() override { return Sound::isHookInstalled() && Sound::hasSound(); }
    void recordAudio(const void* movie, std::int16_t* buffer, std::size_t bytes, double time,
                     double rate) override {
        Sound::recordAudio(movie, reinterpret_cast<unsigned char*>(buffer), bytes, time, rate);
    }
    void setRecording(const void* movie, bool on) override { Sound::setRecording(movie, on); }
};

SoundRecordingAudio soundRecordingAudio;

std::string soundNumber(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// What the sound library cannot convert to 16-bit samples or the readers
// to the output format (the library crashes building the conversion of a
// header that says no channels, or a rate of 0 or far beyond any sound's,
// and frees its buffer twice for a rate of a few hertz), as the reason
// given; "" when it can.
std::string unconvertible(const Sound_AudioInfo& format) {
    if (format.channels < 1)
        return "its header gives 0 channels";
    if (format.rate < Sound::minDecodedRate || format.rate > Sound::maxDecodedRate)
        return "its header gives a sample rate of " + std::to_string(format.rate) + " Hz (" +
               std::to_string(Sound::minDecodedRate) + " to " +
               std::to_string(Sound::maxDecodedRate) + " are played)";
    return "";
}

bool listsExtension(const Sound_DecoderInfo* info, const std::string& extension) {
    for (const char* const* name = info ? info->extensions : nullptr; name && *name; ++name)
        if (strcasecmp(*name, extension.c_str()) == 0)
            return true;
    return false;
}

// Why the decoder the library chose for a file must not decode it, or "".
// A file its own decoder (the one its extension names) refuses is offered
// to every other decoder in turn, and the MP3 decoder takes almost any
// bytes for frames and crashes decoding them: a file whose extension names
// a decoder is decoded by that one alone.
std::string otherDecoder(const SdlSoundLibrary& library, const Sound_Sample& sample,
                         const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    if (extension.size() < 2 || listsExtension(sample.decoder, extension.substr(1)))
        return "";
    extension.erase(0, 1);
    for (const Sound_DecoderInfo** info = library.AvailableDecoders(); info && *info; ++info) {
        if (listsExtension(*info, extension)) {
            const char* taken = sample.decoder && sample.decoder->description
                                    ? sample.decoder->description
                                    : "another format";
            return "it holds no " + extension + " data (the sound library takes it for " +
                   taken + ")";
        }
    }
    return "";
}

// Of `frames` output frames from the time `at` on (each rate / outputRate
// of time after the one before), those whose time lies in [low, high]:
// [first, last), empty as {0, 0}. A rate of 0 holds the time at `at`.
std::pair<std::size_t, std::size_t> framesWithin(double at, double rate, std::size_t frames,
                                                 double low, double high) {
    if (!(low <= high))
        return {0, 0};
    if (!(rate != 0.0 && std::isfinite(rate))) {
        if (low <= at && at <= high)
            return {0, frames};
        return {0, 0};
    }
    double from = (low - at) / rate * Sound::outputRate;
    double to = (high - at) / rate * Sound::outputRate;
    // Going back in time, the window's end comes first.
    if (rate < 0.0)
        std::swap(from, to);
    const auto frame = [frames](double x) {
        return x > 0.0 ? (x < double(frames) ? std::size_t(x) : frames) : std::size_t(0);
    };
    const std::size_t first = frame(std::ceil(from));
    const std::size_t last = frame(std::floor(to) + 1.0);
    if (first < last)
        return {first, last};
    return {0, 0};
}

// A movie's reader moves to the movie's time only where the two part by
// more than half an output frame: one read after another goes on from
// where the last ended, sample for sample.
constexpr double movieTolerance = 0.5 / Sound::outputRate;

}  // namespace

Sound* Sound::current = nullptr;
bool Sound::hookInstalled = false;
int Sound::recording = 0;
unsigned Sound::hookToken = 0;

Sound::AudioLock::AudioLock() {
    // Nothing plays before SDL is open: no lock is needed then.
    if (const SdlLibrary* sdl = SdlLibrary::get()) {
        sdl->LockAudio();
        held = true;
    }
}

Sound::AudioLock::~AudioLock() {
    if (held)
        SdlLibrary::get()->UnlockAudio();
}

Object* Sound::create() { return new Sound; }

void Sound::registerType() {
    if (!soundType)
        soundType = ObjectTypeRegistry::registerType("Sound", "", &Sound::create, soundMenu);
}

ObjectTypeInfo* Sound::getTypeInfo() { return soundType; }

Sound::Sound() : Object(false, 0x205) {
    setPosableState(new ObjectPoseState(this, ""));
    {
        AudioLock lock;
        every().push_back(this);
    }
    const SdlMixerLibrary* mixer = SdlMixerLibrary::get();
    if (!mixer || mixer->OpenAudio(outputRate, AUDIO_S16LSB, 2, 16384) != 0)
        std::cerr << "Problems opening audio mixer in Sound::Sound\n";
    if (!hookInstalled) {
        {
            AudioLock lock;
            current = this;
        }
        SdlSoundLibrary::get();
        hookToken = MusicHook::install(&Sound::musicHook, nullptr);
        hookInstalled = hookToken != 0;
        RecordingAudio::install(&soundRecordingAudio);
    }
    std::cerr << "created Sound with id: " << getId() << std::endl;
}

Sound::~Sound() {
    AudioLock lock;
    if (current == this)
        current = nullptr;
    std::vector<Sound*>& sounds = every();
    sounds.erase(std::remove(sounds.begin(), sounds.end(), this), sounds.end());
    playing = 0;
    // The readers go while the audio thread waits.
    live.reset();
    movieReaders.clear();
}

void Sound::markForDeletion() {
    Object::markForDeletion();
    AudioLock lock;
    if (current == this)
        current = nullptr;
    playing = 0;
    ++playSerial;
}

Sound* Sound::getCurrent() {
    AudioLock lock;
    return current;
}

std::vector<Sound*>& Sound::every() {
    // Never destroyed: a sound may outlive the program's static objects.
    static auto* sounds = new std::vector<Sound*>;
    return *sounds;
}

bool Sound::hasSound() {
    AudioLock lock;
    const std::vector<Sound*>& sounds = every();
    return std::any_of(sounds.begin(), sounds.end(),
                       [](const Sound* sound) { return sound->decodes() && !sound->isDying(); });
}

std::vector<const void*>& Sound::recordingMovies() {
    static auto* movies = new std::vector<const void*>;
    return *movies;
}

void Sound::setRecording(const void* movie, bool on) {
    AudioLock lock;
    // Movies of several windows record at once: the live output stays
    // silent until the last stops.
    std::vector<const void*>& movies = recordingMovies();
    const auto found = std::find(movies.begin(), movies.end(), movie);
    if (on && found == movies.end())
        movies.push_back(movie);
    if (!on && found != movies.end())
        movies.erase(found);
    // A movie starts afresh, and one stopped lets go of its readers.
    for (Sound* sound : every()) {
        auto& readers = sound->movieReaders;
        readers.erase(std::remove_if(readers.begin(), readers.end(),
                                     [movie](const MovieReader& r) { return r.movie == movie; }),
                      readers.end());
    }
    recording = int(movies.size());
}

void Sound::recordAudio(const void* movie, unsigned char* buffer, std::size_t length,
                        double& time, double rate) {
    // Only the main thread changes the list of sounds and the movies'
    // readers; the audio thread reads the times and flags meanwhile.
    AudioLock lock;
    const double at = time;
    time += double(length) * rate / bytesPerSecond;
    recordSounds(movie, every(), buffer, length, at, rate);
}

void Sound::musicHook(void*, unsigned char* stream, int length) {
    if (length <= 0)
        return;
    if (current)
        current->fillPlaybackBuffer(stream, std::size_t(length));
    else
        std::memset(stream, 0, std::size_t(length));
}

bool Sound::isPlaying() {
    AudioLock lock;
    return playing != 0;
}

double Sound::getPlayPosition() {
    AudioLock lock;
    return playPosition;
}

int Sound::perform(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc >= 1 && std::strcmp(argv[0], "play") == 0) {
        Play();
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    if (argc >= 1 && std::strcmp(argv[0], "stop") == 0) {
        Stop();
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    return Object::perform(argc, argv, interp);
}

int Sound::listCommands(Tcl_Interp* interp) {
    Tcl_AppendResult(interp, "play stop ", nullptr);
    return Object::listCommands(interp);
}

Object* Sound::LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid) {
    Object::LoadXML(xml, baseDirectory, sceneNcid);
    std::string name;
    if (!ownStream && xml.getFilename(name, "wavfile", baseDirectory)) {
        const std::string path = (std::filesystem::path(baseDirectory) / name).string();
        // Kept even when it cannot be opened now: a scene saved meanwhile
        // still names it.
        wavFile = path;
        // The library picks its decoder by the name's extension first.
        std::string kind = std::filesystem::path(path).extension().string();
        if (!kind.empty())
            kind.erase(0, 1);
        const SdlSoundLibrary* library = SdlSoundLibrary::get();
        std::string refused, why;
        std::shared_ptr<const SoundFileBytes> file;
        std::unique_ptr<SoundDecoder> decoder;
        Sound_AudioInfo format{};
        const long long frames = wavSoundFrames(path);
        if (!library) {
            refused = " SDL_sound cannot be opened";
        } else if (why = wavFormatFault(path); !why.empty()) {
            // Looked at before the library reads a byte of it.
            refused = ": " + why;
        } else if (file = SoundFileBytes::openFile(path, why); !file) {
            refused = " " + why;
        } else if (Sound_Sample* asItIs =
                       SdlSoundDecoder::openSample(file, kind, nullptr, 16384, why)) {
            // Opened as it is first (no conversion is built): the format
            // its header gives must be one the conversion takes, read by
            // the decoder its name asks for.
            why = otherDecoder(*library, *asItIs, path);
            if (why.empty())
                why = unconvertible(asItIs->actual);
            format = asItIs->actual;
            library->FreeSample(asItIs);
            if (!why.empty())
                refused = ": " + why;
            else if (decoder = SdlSoundDecoder::open(file, kind, format, frames, why); !decoder)
                refused = " " + why;
        } else {
            refused = " " + why;
        }
        if (!decoder) {
            std::cerr << "Error loading " << path << refused << std::endl;
        } else {
            AudioLock lock;
            fileFormat = format;
            fileFrames = frames;
            extension = kind;
            sampleOpen = true;
            takeStream(std::move(file), std::move(decoder));
        }
    }
    xml.getFloat(sphereSize, "spheresize");
    xml.getFloat(pointSize, "pointsize");
    xml.getFloatTriple(colour, "color");
    double start = 0.0, end = 0.0;
    const bool hasStart = xml.getDouble(start, "starttime");
    const bool hasEnd = xml.getDouble(end, "endtime");
    AudioLock lock;
    if (hasStart)
        startTime = start;
    else
        timeDriven = false;
    if (hasEnd)
        endTime = end;
    hasEndTime = hasEnd;
    return this;
}

bool Sound::sceneElementState(SceneElementParts& parts, const std::string& basePath) {
    if (ownStream)
        return false;
    if (!wavFile.empty())
        parts.attributes.emplace_back("wavfile", scenePaths::nameForScene(wavFile, basePath));
    parts.attributes.emplace_back("spheresize", SceneElementParts::number(sphereSize));
    parts.attributes.emplace_back("pointsize", SceneElementParts::number(pointSize));
    parts.attributes.emplace_back("color", SceneElementParts::triple(colour));
    AudioLock lock;
    // Without a start time the sound is played only on command.
    if (timeDriven)
        parts.attributes.emplace_back("starttime", SceneElementParts::number(startTime));
    if (hasEndTime)
        parts.attributes.emplace_back("endtime", SceneElementParts::number(endTime));
    return true;
}

void Sound::Idle(double time) {
    bool start = false, stop = false;
    {
        AudioLock lock;
        const bool inside = startTime <= time && time <= endTime;
        if (inside) {
            // Entering its window a sound takes the one output; inside it,
            // it starts again (after its end, or once the sound that took
            // the output stopped) only while no other sound plays: two
            // windows that overlap would otherwise restart each other at
            // every step.
            const bool otherPlays = current && current != this && current->playing;
            start = playing == 0 && (!wasInside || !otherPlays);
        } else {
            stop = timeDriven;
        }
        wasInside = inside;
        idleTime = time;
    }
    if (start)
        Play();
    else if (stop)
        Stop();
}

void Sound::becomeCurrentPlaying() {
    if (current && current != this)
        current->playing = 0;
    current = this;
    playing = 1;
    playPosition = 0.0;
    lastTarget = std::numeric_limits<double>::infinity();
    liveRestart = true;
    ++playSerial;
    endedInAMovie = false;
    // A sound without a window plays from its start at the present time.
    if (!timeDriven)
        startTime = idleTime;
}

Sound::Follow Sound::follow(double into) {
    // Within half a second the sound plays on (drift is not corrected).
    constexpr double tolerance = 0.5;
    const double target = std::max(0.0, into);
    const double previous = lastTarget;
    lastTarget = into;
    if (playPosition + tolerance < target)
        return Follow::Seek;
    if (playPosition - tolerance > target) {
        // Ahead of the time: a jump back is followed; a time that stands
        // (paused, or held at the end of its range) or creeps is waited
        // for, so that the same stretch is never heard again and again.
        return into < previous - tolerance ? Follow::Seek : Follow::Hold;
    }
    return Follow::Play;
}

void Sound::retakeHook() {
    // A movie may have taken the mixer's one hook since the first sound,
    // or the mixer was not open then.
    if (MusicHook::isInstalled(hookToken))
        return;
    if (const unsigned token = MusicHook::install(&Sound::musicHook, nullptr)) {
        hookToken = token;
        hookInstalled = true;
    }
}

std::unique_ptr<SoundDecoder> Sound::openDecoder() const {
    std::string why;
    if (!bytes || !sampleOpen)
        return nullptr;
    return SdlSoundDecoder::open(bytes, extension, fileFormat, fileFrames, why);
}

void Sound::takeStream(std::shared_ptr<const SoundFileBytes> file,
                       std::unique_ptr<SoundDecoder> decoder) {
    bytes = std::move(file);
    live = std::make_unique<SoundReader>(std::move(decoder));
    movieReaders.clear();
    playing = 0;
    liveRestart = true;
    soundEnd = std::numeric_limits<double>::infinity();
}

void Sound::Play() {
    {
        AudioLock lock;
        if (!live || playing)
            return;
        std::cerr << "Play: " << getId() << std::endl;
        becomeCurrentPlaying();
    }
    retakeHook();
}

void Sound::Stop() {
    AudioLock lock;
    playing = 0;
    ++playSerial;
    endedInAMovie = false;
}

void Sound::fillPlaybackBuffer(unsigned char* buffer, std::size_t length) {
    if (!playing || recording || !live) {
        std::memset(buffer, 0, length);
        return;
    }
    const double target = liveTarget();
    const Follow step = follow(target);
    if (liveRestart || step == Follow::Seek) {
        // Started, the sound is heard from where the time is in it.
        live->seek(target);
        playPosition = std::max(0.0, target);
        liveRestart = false;
    } else if (step == Follow::Hold) {
        std::memset(buffer, 0, length);
        return;
    }
    const std::size_t given = live->read(buffer, length);
    playPosition += double(given) / bytesPerSecond;
    if (given < length) {
        if (playsOnPastItsEnd)
            playPosition += double(length - given) / bytesPerSecond;
        else
            playing = 0;
    }
}

Sound::MovieReader* Sound::movieReader(const void* movie, bool open) {
    for (MovieReader& reader : movieReaders)
        if (reader.movie == movie)
            return &reader;
    if (!open)
        return nullptr;
    std::unique_ptr<SoundDecoder> decoder = openDecoder();
    if (!decoder)
        return nullptr;
    movieReaders.push_back({movie, playSerial, std::make_unique<SoundReader>(std::move(decoder))});
    return &movieReaders.back();
}

Sound::MovieReader* Sound::commandReader(const void* movie) {
    MovieReader* reader = movieReader(movie, false);
    // The start it heard goes on to its end, whatever the live output or
    // another movie does meanwhile.
    if (reader && reader->serial == playSerial)
        return reader;
    // A start it has not heard yet: from where the live output is (which
    // keeps still while movies record), also once another movie heard it
    // to its end.
    if (!playing && !endedInAMovie)
        return nullptr;
    if (!reader)
        reader = movieReader(movie, true);
    if (!reader)
        return nullptr;
    reader->serial = playSerial;
    reader->reader->seek(playPosition);
    return reader;
}

Sound::Span Sound::recordedSpan(const void* movie, double at, double rate, std::size_t frames) {
    // The movie's time is not the scene time: a script holds or steps the
    // scene time while the movie runs on. A sound with a time window plays
    // in the movie where the movie's time lies in that window (the live
    // idle step only knows the scene time), up to the sound's end; one
    // played on command plays on its own clock from where it is, to its
    // end, as it does live.
    if (!decodes() || isDying())
        return {};
    if (!timeDriven) {
        const MovieReader* reader = commandReader(movie);
        return reader && !reader->reader->ended() ? Span{0, frames} : Span{};
    }
    // Half a frame past the end a reader found: every movie reads the
    // sound's last frame, whatever the rounding of its time.
    const auto [first, last] = framesWithin(
        at, rate, frames, startTime, std::min(endTime, startTime + soundEnd + 0.5 / outputRate));
    return {first, last};
}

void Sound::recordSounds(const void* movie, const std::vector<Sound*>& sounds,
                         unsigned char* buffer, std::size_t length, double at, double rate) {
    std::memset(buffer, 0, length);
    const std::size_t frames = length / 4;
    struct Heard {
        Sound* sound;
        Span span;
    };
    std::vector<Heard> heard;
    for (Sound* sound : sounds) {
        const Span span = sound->recordedSpan(movie, at, rate, frames);
        if (span.first < span.last)
            heard.push_back({sound, span});
    }
    // The sound played on command first (only the current sound plays),
    // then the window that opened last; of equals, the sound made last.
    const auto outranks = [](const Sound* a, const Sound* b) {
        if (a->timeDriven != b->timeDriven)
            return !a->timeDriven;
        return a->startTime >= b->startTime;
    };
    std::size_t frame = 0;
    while (frame < frames && !heard.empty()) {
        std::size_t chosen = heard.size();
        for (std::size_t i = 0; i < heard.size(); ++i) {
            const Span& span = heard[i].span;
            if (span.first <= frame && frame < span.last &&
                (chosen == heard.size() || outranks(heard[i].sound, heard[chosen].sound)))
                chosen = i;
        }
        // Up to where the choice changes: the chosen sound's span ends, or
        // one that outranks it begins.
        std::size_t until = chosen < heard.size() ? heard[chosen].span.last : frames;
        for (const Heard& other : heard)
            if (other.span.first > frame &&
                (chosen == heard.size() || outranks(other.sound, heard[chosen].sound)))
                until = std::min(until, other.span.first);
        if (chosen == heard.size()) {
            frame = until;
            continue;
        }
        Sound* sound = heard[chosen].sound;
        const std::size_t bytes = (until - frame) * 4;
        MovieReader* reader = sound->movieReader(movie, true);
        // A sound taking over is heard from where the movie's time is.
        const double into = at + double(frame) * rate / outputRate - sound->startTime;
        const std::size_t given =
            reader ? std::min(sound->recordFrom(*reader, buffer + 4 * frame, bytes, into), bytes)
                   : 0;
        // Ended within (or cannot be read): whatever else is heard there
        // follows it.
        if (given < bytes)
            heard.erase(heard.begin() + std::ptrdiff_t(chosen));
        frame += given / 4;
    }
}

void Sound::fillRecordingBuffer(const void* movie, unsigned char* buffer, std::size_t length,
                                double& time, double rate) {
    AudioLock lock;
    const double at = time;
    // Everything written counts, silence included: a decode that gives
    // nothing still moves the recording on.
    time += double(length) * rate / bytesPerSecond;
    recordSounds(movie, {this}, buffer, length, at, rate);
}

std::size_t Sound::recordFrom(MovieReader& reader, unsigned char* out, std::size_t length,
                              double into) {
    SoundReader& read = *reader.reader;
    // A sound with a window is where the movie's time is in it: a movie
    // at the time bar's rate 1 reads on from where the last read ended,
    // and anything else (a jump, another rate, another sound heard in
    // between) moves it there first. One played on command goes on from
    // where it is.
    if (timeDriven && !(std::abs(read.position() - std::max(0.0, into)) <= movieTolerance))
        read.seek(into);
    const std::size_t given = read.read(out, length);
    if (given < length) {
        if (timeDriven) {
            // Silent from here to the window's end, until the movie's time
            // goes back into the sound.
            soundEnd = read.position();
        } else {
            // Heard to its end, as the live output would have; other movies
            // hear the same start to its end.
            playing = 0;
            endedInAMovie = true;
        }
    }
    return given;
}

void Sound::Draw(float, Window3D*) {
    glColor3fv(colour);
    if (pointSize != 0.0f) {
        glPointSize(pointSize);
        glBegin(GL_POINTS);
        glVertex3f(0.0f, 0.0f, 0.0f);
        glEnd();
    }
    if (sphereSize != 0.0f) {
        GlutOnDemand::ensureStarted();
        glutSolidSphere(sphereSize, 10, 10);
    }
}

std::string Sound::infoText() {
    AudioLock lock;
    if (!playing)
        return "Not playing.\n";
    return "Playing: Now at " + soundNumber(playPosition) + " of " +
           soundNumber(endTime - startTime) + " seconds.\n";
}

void Sound::info(int argc, const char** argv) {
    if (Scene3D* scene = Scene3D::instance())
        scene->appendObjectInfo(infoText(), false);
    Object::info(argc, argv);
}

bool Sound::picked(uint16_t kind, Event* event, const uint32_t* hit, int count) {
    if (kind == 4) {
        if (isPlaying())
            Stop();
        else
            Play();
    }
    return Object::picked(kind, event, hit, count);
}
