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
    bool hasCurrentSound() override { return Sound::isHookInstalled() && Sound::hasCurrentSound(); }
    void recordAudio(std::int16_t* buffer, std::size_t bytes, double& time, double rate) override {
        Sound::recordAudio(reinterpret_cast<unsigned char*>(buffer), bytes, time, rate);
    }
    void setRecording(bool on) override { Sound::setRecording(on ? 1 : 0); }
};

SoundRecordingAudio soundRecordingAudio;

std::string soundNumber(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// What the sound library cannot convert to the output format (it crashes
// building the conversion of a header that says no channels, or a rate of
// 0 or far beyond any sound's, and frees its buffer twice for a rate of a
// few hertz), as the reason given; "" when it can.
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
    playing = 0;
    if (sample)
        SdlSoundLibrary::get()->FreeSample(sample);
    sample = nullptr;
}

Sound* Sound::getCurrent() {
    AudioLock lock;
    return current;
}

bool Sound::hasCurrentSound() { return getCurrent() != nullptr; }

void Sound::setRecording(int on) {
    AudioLock lock;
    recording = on;
    if (on && current)
        current->alignNext = true;
}

void Sound::recordAudio(unsigned char* buffer, std::size_t length, double& time, double rate) {
    // The main thread is the only one that changes the current sound, and
    // the audio thread leaves it alone while recording is on.
    Sound* sound = getCurrent();
    if (sound)
        sound->fillRecordingBuffer(buffer, length, time, rate);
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
        const SdlSoundLibrary* decoder = SdlSoundLibrary::get();
        std::string refused;
        Sound_Sample* opened = nullptr;
        if (!decoder) {
            refused = " SDL_sound cannot be opened";
        } else if (const std::string why = wavFormatFault(path); !why.empty()) {
            // Looked at before the library reads a byte of it.
            refused = ": " + why;
        } else if (Sound_Sample* asItIs =
                       decoder->NewSampleFromFile(path.c_str(), nullptr, decodeBufferSize)) {
            // Opened as it is first (no conversion is built): the format
            // its header gives must be one the conversion takes, read by
            // the decoder its name asks for.
            std::string why = otherDecoder(*decoder, *asItIs, path);
            if (why.empty())
                why = unconvertible(asItIs->actual);
            decoder->FreeSample(asItIs);
            if (!why.empty())
                refused = ": " + why;
        }
        if (decoder && refused.empty()) {
            Sound_AudioInfo wanted{AUDIO_S16LSB, 2, outputRate};
            opened = decoder->NewSampleFromFile(path.c_str(), &wanted, decodeBufferSize);
            if (!opened)
                refused = std::string(" ") + decoder->GetError();
        }
        if (!opened) {
            std::cerr << "Error loading " << path << refused << std::endl;
        } else {
            AudioLock lock;
            if (sample)
                decoder->FreeSample(sample);
            sample = opened;
            playing = 0;
            soundEnd = std::numeric_limits<double>::infinity();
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
    if (alignNext) {
        alignNext = false;
        return Follow::Seek;
    }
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

Uint32 Sound::seekMilliseconds(double seconds) {
    // Past what 32 bits of milliseconds reach (49 days) no sound lasts.
    constexpr double longest = double(std::numeric_limits<Uint32>::max());
    const double milliseconds = seconds * 1000.0;
    if (!(milliseconds > 0.0))
        return 0;
    return milliseconds >= longest ? std::numeric_limits<Uint32>::max() : Uint32(milliseconds);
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

void Sound::Play() {
    {
        AudioLock lock;
        if (!sample || playing)
            return;
        std::cerr << "Play: " << getId() << std::endl;
        becomeCurrentPlaying();
        SdlSoundLibrary::get()->Rewind(sample);
    }
    retakeHook();
}

void Sound::Stop() {
    AudioLock lock;
    playing = 0;
}

void Sound::fillPlaybackBuffer(unsigned char* buffer, std::size_t length) {
    if (!playing || recording || !sample) {
        std::memset(buffer, 0, length);
        return;
    }
    const SdlSoundLibrary* decoder = SdlSoundLibrary::get();
    const double target = liveTarget();
    switch (follow(target)) {
    case Follow::Hold:
        std::memset(buffer, 0, length);
        return;
    case Follow::Seek:
        decoder->Seek(sample, seekMilliseconds(target));
        playPosition = std::max(0.0, target);
        break;
    case Follow::Play:
        break;
    }
    if (length != decodeBufferSize) {
        decoder->SetBufferSize(sample, Uint32(length));
        decodeBufferSize = unsigned(length);
    }
    const std::size_t n = std::min<std::size_t>(decoder->Decode(sample), length);
    if (n > 0)
        std::memcpy(buffer, sample->buffer, n);
    std::memset(buffer + n, 0, length - n);
    playPosition += double(n) / bytesPerSecond;
    if (sample->flags & SOUND_SAMPLEFLAG_EOF) {
        decoder->Rewind(sample);
        playing = 0;
    }
}

std::size_t Sound::recordedLead(double at, double rate, std::size_t length) const {
    // The movie's time is not the scene time: a script holds or steps the
    // scene time while the movie runs on. A sound with a time window plays
    // in the movie where the movie's time lies in that window (the live
    // idle step only knows the scene time); one played on command plays on
    // its own clock from where it is, to its end, as it does live.
    if (!timeDriven)
        return playing ? 0 : length;
    if (at > endTime || at - startTime >= soundEnd)
        return length;
    if (at >= startTime)
        return 0;
    if (!(rate > 0.0))
        return length;
    // The window opens within the buffer: silence up to its start.
    const double frames = std::ceil((startTime - at) / rate * outputRate);
    return frames * 4.0 >= double(length) ? length : std::size_t(frames) * 4;
}

void Sound::fillRecordingBuffer(unsigned char* buffer, std::size_t length, double& time,
                                double rate) {
    AudioLock lock;
    const double at = time;
    // Everything written counts, silence included: a decode that gives
    // nothing still moves the recording on.
    time += double(length) * rate / bytesPerSecond;
    const std::size_t lead = sample ? recordedLead(at, rate, length) : length;
    std::memset(buffer, 0, lead);
    if (lead >= length)
        return;
    // A window that opens within the buffer is a jump to the sound's start.
    if (lead > 0)
        alignNext = true;
    buffer += lead;
    length -= lead;
    const SdlSoundLibrary* decoder = SdlSoundLibrary::get();
    // The decoder seeks to whole milliseconds: seeking before every buffer
    // would cut or repeat a piece of each. It seeks, as the live output
    // does, only where the movie's time and the sound part.
    const double into = timeDriven ? std::max(0.0, at - startTime) : playPosition;
    const Follow step = follow(into);
    if (step == Follow::Hold) {
        std::memset(buffer, 0, length);
        return;
    }
    if (step == Follow::Seek) {
        decoder->Seek(sample, seekMilliseconds(into));
        playPosition = std::max(0.0, into);
    }
    if (length != decodeBufferSize) {
        decoder->SetBufferSize(sample, Uint32(length));
        decodeBufferSize = unsigned(length);
    }
    const std::size_t n = std::min<std::size_t>(decoder->Decode(sample), length);
    if (n > 0)
        std::memcpy(buffer, sample->buffer, n);
    std::memset(buffer + n, 0, length - n);
    playPosition += double(n) / bytesPerSecond;
    if (sample->flags & SOUND_SAMPLEFLAG_EOF) {
        // Rewound, a sound with a window would start again at the movie's
        // next buffer: it stays at its end, silent, until the movie's time
        // goes back into it (a seek), and is never sought past its end.
        if (timeDriven) {
            soundEnd = playPosition;
        } else {
            decoder->Rewind(sample);
            playing = 0;
        }
    }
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
