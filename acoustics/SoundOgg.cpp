#include "acoustics/SoundOgg.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "engine/base/VorbisFileLibrary.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "kelp/Xml.h"

namespace {

ObjectTypeInfo* soundOggType = nullptr;

using OggSource = SoundOgg::Source;

size_t oggRead(void* into, size_t size, size_t count, void* from) {
    OggSource& source = *static_cast<OggSource*>(from);
    if (size == 0 || count == 0)
        return 0;
    if (source.file)
        return std::fread(into, size, count, source.file);
    const std::size_t left = source.bytes.size() - source.at;
    const std::size_t items = std::min(count, left / size);
    std::memcpy(into, source.bytes.data() + source.at, items * size);
    source.at += items * size;
    return items;
}

int oggSeek(void* from, ogg_int64_t offset, int whence) {
    OggSource& source = *static_cast<OggSource*>(from);
    if (source.file)
        return fseeko(source.file, off_t(offset), whence);
    ogg_int64_t base = 0;
    if (whence == SEEK_CUR)
        base = ogg_int64_t(source.at);
    else if (whence == SEEK_END)
        base = ogg_int64_t(source.bytes.size());
    else if (whence != SEEK_SET)
        return -1;
    if ((offset < 0 && -offset > base) ||
        (offset > 0 && offset > ogg_int64_t(source.bytes.size()) - base))
        return -1;
    source.at = std::size_t(base + offset);
    return 0;
}

long oggTell(void* from) {
    OggSource& source = *static_cast<OggSource*>(from);
    if (source.file)
        return long(ftello(source.file));
    return long(source.at);
}

// The object keeps its file: the decoder never closes it.
const ov_callbacks oggCallbacks = {&oggRead, &oggSeek, nullptr, &oggTell};

}  // namespace

Object* SoundOgg::create() { return new SoundOgg; }

void SoundOgg::registerType() {
    if (!soundOggType)
        soundOggType = ObjectTypeRegistry::registerType("SoundOgg", "ogg", &SoundOgg::create,
                                                        ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* SoundOgg::getTypeInfo() { return soundOggType; }

SoundOgg::SoundOgg() { ownStream = true; }

SoundOgg::~SoundOgg() {
    {
        // The audio thread must not be inside the decoder while it goes.
        AudioLock lock;
        if (current == this)
            current = nullptr;
        playing = 0;
        if (streamOpen)
            VorbisFileLibrary::get()->clear(vorbis.get());
        streamOpen = false;
    }
    if (source.file)
        std::fclose(source.file);
}

int SoundOgg::Load() {
    const std::filesystem::path path = getFileName();
    if (path.empty() || streamOpen)
        return 1;
    source.file = std::fopen(path.c_str(), "rb");
    if (!source.file)
        return 1;
    return openStream(path.parent_path().string());
}

int SoundOgg::loadFromMemory(std::string bytes, const std::string& directory) {
    if (streamOpen || source.file)
        return 1;
    source.bytes = std::move(bytes);
    source.at = 0;
    return openStream(directory);
}

int SoundOgg::openStream(const std::string& directory) {
    const VorbisFileLibrary* vorbisFile = VorbisFileLibrary::get();
    if (!vorbisFile)
        return 1;
    auto opened = std::make_unique<OggVorbis_File>();
    if (vorbisFile->open_callbacks(&source, opened.get(), nullptr, 0, oggCallbacks) != 0)
        return 1;
    const vorbis_info* info = vorbisFile->info(opened.get(), -1);
    // Streams this program can convert: the frame size and the step of the
    // converter stay in bounds.
    if (!info || info->channels < 1 || info->channels > maxChannels || info->rate < 1 ||
        info->rate > maxRate) {
        vorbisFile->clear(opened.get());
        return 1;
    }
    {
        AudioLock lock;
        vorbis = std::move(opened);
        channels = info->channels;
        rate = info->rate;
        streamOpen = true;
    }
    const double total = vorbisFile->time_total(vorbis.get(), -1);
    streamSeconds = total > 0.0 ? total : 0.0;
    std::string text;
    if (const vorbis_comment* comments = vorbisFile->comment(vorbis.get(), -1)) {
        for (int i = 0; i < comments->comments; ++i) {
            const char* comment = comments->user_comments[i];
            const int length = comments->comment_lengths[i];
            // The last "kelp=" comment with text after it wins.
            if (comment && length > 5 && std::strncmp(comment, "kelp=", 5) == 0)
                text.assign(comment + 5, std::size_t(length - 5));
        }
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
    if (timeDriven && startTime != 0.0 && !hasEndTime)
        endTime = startTime + streamSeconds;
    else if (!(timeDriven && hasEndTime))
        timeDriven = false;
    extendTimeRange(startTime);
    extendTimeRange(endTime);
}

void SoundOgg::Play() {
    {
        AudioLock lock;
        if (!streamOpen || playing)
            return;
        becomeCurrentPlaying();
        seekPending = true;
    }
    retakeHook();
}

void SoundOgg::seekTo(double seconds) {
    frames.clear();
    partial.clear();
    produced = 0;
    dropped = 0;
    ended = VorbisFileLibrary::get()->time_seek(vorbis.get(), std::max(0.0, seconds)) != 0;
}

bool SoundOgg::readFrames() {
    if (ended)
        return false;
    const std::size_t frameBytes = std::size_t(channels) * 2;
    char chunk[8192];
    // A hole in the data is skipped; anything else that gives nothing ends.
    for (int attempt = 0; attempt < 16; ++attempt) {
        int link = 0;
        const long got = VorbisFileLibrary::get()->read(vorbis.get(), chunk, int(sizeof chunk), 0,
                                                        2, 1, &link);
        if (got == OV_HOLE)
            continue;
        if (got <= 0 || std::size_t(got) > sizeof chunk) {
            ended = true;
            return false;
        }
        // Whole frames only: a frame cut between reads waits for its rest.
        partial.insert(partial.end(), chunk, chunk + got);
        const std::size_t whole = partial.size() / frameBytes;
        if (whole == 0)
            continue;
        const std::size_t before = frames.size();
        frames.resize(before + whole * std::size_t(channels));
        std::memcpy(frames.data() + before, partial.data(), whole * frameBytes);
        partial.erase(partial.begin(), partial.begin() + std::ptrdiff_t(whole * frameBytes));
        return true;
    }
    return false;
}

void SoundOgg::decodeInto(unsigned char* out, std::size_t length) {
    const std::size_t c = std::size_t(channels);
    const std::size_t outputFrames = length / 4;
    std::size_t i = 0;
    for (; i < outputFrames; ++i) {
        const double x = double(produced * std::int64_t(rate)) / double(outputRate);
        const std::int64_t kAbsolute = std::int64_t(x);
        const float f = float(x) - float(kAbsolute);
        const std::size_t k = std::size_t(kAbsolute - dropped);
        while ((k + 2) * c > frames.size() && readFrames()) {
        }
        if ((k + 2) * c > frames.size())
            break;
        const std::int16_t* a = frames.data() + k * c;
        const std::int16_t* b = a + c;
        const std::int16_t left = std::int16_t(a[0] * (1.0f - f) + b[0] * f);
        const std::int16_t right = c < 2 ? left : std::int16_t(a[1] * (1.0f - f) + b[1] * f);
        unsigned char* at = out + 4 * i;
        at[0] = static_cast<unsigned char>(std::uint16_t(left) & 0xff);
        at[1] = static_cast<unsigned char>(std::uint16_t(left) >> 8);
        at[2] = static_cast<unsigned char>(std::uint16_t(right) & 0xff);
        at[3] = static_cast<unsigned char>(std::uint16_t(right) >> 8);
        ++produced;
    }
    std::memset(out + 4 * i, 0, length - 4 * i);
    // Keep the frame the next output starts from, and those after it.
    const double next = double(produced * std::int64_t(rate)) / double(outputRate);
    const std::int64_t keepFrom = std::min<std::int64_t>(std::int64_t(next) - dropped,
                                                         std::int64_t(frames.size() / c));
    if (keepFrom > 0) {
        frames.erase(frames.begin(), frames.begin() + std::ptrdiff_t(std::size_t(keepFrom) * c));
        dropped += keepFrom;
    }
}

void SoundOgg::fillPlaybackBuffer(unsigned char* buffer, std::size_t length) {
    if (!playing || !streamOpen || recording) {
        std::memset(buffer, 0, length);
        return;
    }
    const double target = liveTarget();
    const Follow step = follow(target);
    if (seekPending || step == Follow::Seek) {
        seekTo(target);
        playPosition = std::max(0.0, target);
        seekPending = false;
    } else if (step == Follow::Hold) {
        std::memset(buffer, 0, length);
        return;
    }
    decodeInto(buffer, length);
    playPosition += double(length) / bytesPerSecond;
}

void SoundOgg::fillRecordingBuffer(unsigned char* buffer, std::size_t length, double& time,
                                   double timeRate) {
    AudioLock lock;
    const double at = time;
    time += double(length) * timeRate / bytesPerSecond;
    const std::size_t lead = streamOpen ? recordedLead(at, timeRate, length) : length;
    std::memset(buffer, 0, lead);
    if (lead >= length)
        return;
    const double into = std::max(0.0, timeDriven ? at - startTime : playPosition);
    seekTo(into);
    decodeInto(buffer + lead, length - lead);
    playPosition = into + double(length - lead) / bytesPerSecond;
}
