/*
 * Turns an Ogg Vorbis stream, from a file or from memory, into a sound that can place and time
 * itself. Both ways of loading meet in openStream, which opens a decoder, hands it over together
 * with the bytes, then applies the scene XML the stream carries. The handover, the last adjustment
 * of the time window and the start of playing each run under AudioLock.
 */
#include "acoustics/SoundOgg.h"

#include <algorithm>
#include <filesystem>

#include "acoustics/OggDecoder.h"
#include "acoustics/SoundFileBytes.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "kelp/Xml.h"

namespace {

ObjectTypeInfo* soundOggType = nullptr;

}  // namespace

Object* SoundOgg::create() { return new SoundOgg; }

void SoundOgg::registerType() {
    if (!soundOggType)
        soundOggType = ObjectTypeRegistry::registerType("SoundOgg", "ogg", &SoundOgg::create,
                                                        ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* SoundOgg::getTypeInfo() { return soundOggType; }

SoundOgg::SoundOgg() {
    ownStream = true;
    playsOnPastItsEnd = true;
}

SoundOgg::~SoundOgg() {
    // The audio thread must not start a fill of this sound while it goes.
    AudioLock lock;
    // Left set, `current` would go on pointing at a destroyed sound.
    if (current == this)
        current = nullptr;
    playing = 0;
}

// A sound takes one stream: with one open, or with no file name, this returns 1 and changes
// nothing.
int SoundOgg::Load() {
    const std::filesystem::path path = getFileName();
    if (path.empty() || decodes())
        return 1;
    std::string why;
    std::shared_ptr<const SoundFileBytes> file = SoundFileBytes::openFile(path.string(), why);
    if (!file)
        return 1;
    return openStream(std::move(file), path.parent_path().string());
}

int SoundOgg::loadFromMemory(std::string held, const std::string& directory) {
    if (decodes())
        return 1;
    return openStream(SoundFileBytes::fromMemory(std::move(held)), directory);
}

std::unique_ptr<SoundDecoder> SoundOgg::openDecoder() const {
    return OggDecoder::open(bytes);
}

int SoundOgg::openStream(std::shared_ptr<const SoundFileBytes> file,
                         const std::string& directory) {
    // Opened before any member is changed, so that a stream the decoder refuses leaves the sound
    // as it was.
    std::unique_ptr<OggDecoder> decoder = OggDecoder::open(file);
    if (!decoder)
        return 1;
    channels = decoder->channels();
    rate = decoder->rate();
    streamSeconds = decoder->seconds();
    const std::string text = decoder->description();
    {
        AudioLock lock;
        takeStream(std::move(file), std::move(decoder));
    }
    describe(text, directory);
    postLoad();
    return 0;
}

void SoundOgg::describe(const std::string& text, const std::string& directory) {
    kelp::Xml xml;
    if (text.empty() || !xml.parseText(text) || xml.docName() != "TQ") {
        timeDriven = false;
        return;
    }
    bool found = false;
    if (xml.childNode()) {
        for (; xml.hasCurrentNode(); xml.nextNode()) {
            std::string type;
            if (xml.nodeName() == "Object" && xml.getString(type, "type") && type == "Sound") {
                found = true;
                // Stopping here leaves the walk on the Sound element, where LoadXML then reads.
                break;
            }
        }
    }
    // Without the element the sound has no window: it is not stopped by time.
    if (!found) {
        timeDriven = false;
        return;
    }
    LoadXML(xml, directory, -1);
    AudioLock lock;
    // A start without an end takes the stream's length: a start of 12 with 30 seconds of sound
    // ends at 42. A start of 0 without an end counts as no window.
    if (timeDriven && startTime != 0.0 && !hasEndTime)
        endTime = startTime + streamSeconds;
    else if (!(timeDriven && hasEndTime))
        timeDriven = false;
    extendTimeRange(startTime);
    extendTimeRange(endTime);
}

void SoundOgg::Play() {
    {
        // The test and the start share one lock, so that no other holder of it comes between them.
        AudioLock lock;
        if (!decodes() || playing)
            return;
        becomeCurrentPlaying();
    }
    retakeHook();
}
