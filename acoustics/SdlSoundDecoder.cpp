#include "acoustics/SdlSoundDecoder.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "acoustics/SoundFileBytes.h"
#include "engine/base/SdlSoundLibrary.h"

namespace {

// The library's reads and seeks go to one cursor over the shared bytes.
SoundFileBytes::Cursor& cursorOf(SDL_RWops* rw) {
    return *static_cast<SoundFileBytes::Cursor*>(rw->hidden.unknown.data1);
}

int rwSeek(SDL_RWops* rw, int offset, int whence) {
    const std::int64_t at = cursorOf(rw).seek(offset, whence);
    // SDL 1.2 counts places in an int: further ones cannot be told.
    return at >= 0 && at <= INT_MAX ? int(at) : -1;
}

int rwRead(SDL_RWops* rw, void* into, int size, int count) {
    if (size <= 0 || count <= 0)
        return 0;
    SoundFileBytes::Cursor& cursor = cursorOf(rw);
    const std::size_t got = cursor.read(into, std::size_t(size) * std::size_t(count));
    // Whole objects only, as the library counts them; the rest is read
    // again next time.
    const std::size_t whole = got / std::size_t(size);
    if (got % std::size_t(size) != 0)
        cursor.seek(-std::int64_t(got % std::size_t(size)), SEEK_CUR);
    return int(whole);
}

int rwWrite(SDL_RWops*, const void*, int, int) { return -1; }

int rwClose(SDL_RWops* rw) {
    delete &cursorOf(rw);
    std::free(rw);
    return 0;
}

}  // namespace

Sound_Sample* SdlSoundDecoder::openSample(const std::shared_ptr<const SoundFileBytes>& bytes,
                                          const std::string& extension,
                                          const Sound_AudioInfo* desired, unsigned bufferBytes,
                                          std::string& error) {
    const SdlSoundLibrary* library = SdlSoundLibrary::get();
    if (!library) {
        error = "SDL_sound cannot be opened";
        return nullptr;
    }
    // Allocated as SDL allocates its own: the library frees it through
    // its close, ours.
    auto* rw = static_cast<SDL_RWops*>(std::calloc(1, sizeof(SDL_RWops)));
    if (!rw) {
        error = "out of memory";
        return nullptr;
    }
    rw->seek = rwSeek;
    rw->read = rwRead;
    rw->write = rwWrite;
    rw->close = rwClose;
    rw->hidden.unknown.data1 = new SoundFileBytes::Cursor(bytes);
    // The library closes the source when it cannot open it.
    Sound_AudioInfo wanted{};
    if (desired)
        wanted = *desired;
    Sound_Sample* sample = library->NewSample(rw, extension.empty() ? nullptr : extension.c_str(),
                                              desired ? &wanted : nullptr, bufferBytes);
    if (!sample) {
        const char* why = library->GetError();
        error = why ? why : "the sound library cannot read it";
    }
    return sample;
}

std::unique_ptr<SdlSoundDecoder> SdlSoundDecoder::open(
    const std::shared_ptr<const SoundFileBytes>& bytes, const std::string& extension,
    const Sound_AudioInfo& actual, long long frames, std::string& error) {
    // 16-bit samples of the file's own channels and rate: the library
    // converts nothing else.
    const Sound_AudioInfo wanted{AUDIO_S16SYS, actual.channels, actual.rate};
    Sound_Sample* sample = openSample(bytes, extension, &wanted, 16384, error);
    if (!sample)
        return nullptr;
    if (sample->desired.format != AUDIO_S16SYS || sample->desired.channels < 1 ||
        sample->desired.channels != actual.channels || sample->desired.rate != actual.rate ||
        sample->actual.rate != actual.rate) {
        error = "the sound library gives another format than the file's";
        SdlSoundLibrary::get()->FreeSample(sample);
        return nullptr;
    }
    return std::unique_ptr<SdlSoundDecoder>(new SdlSoundDecoder(sample, frames));
}

SdlSoundDecoder::SdlSoundDecoder(Sound_Sample* sample, long long frames)
    : sample(sample),
      channelCount(sample->desired.channels),
      frameRate(long(sample->desired.rate)),
      totalFrames(frames) {}

SdlSoundDecoder::~SdlSoundDecoder() { SdlSoundLibrary::get()->FreeSample(sample); }

bool SdlSoundDecoder::decodeMore() {
    if (atEnd)
        return false;
    const SdlSoundLibrary* library = SdlSoundLibrary::get();
    // A decode may give nothing once (the library says so with its flags)
    // before the next gives more.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const Uint32 got = library->Decode(sample);
        const std::size_t samples = std::min<std::size_t>(got, sample->buffer_size) / 2;
        if (samples > 0) {
            held.erase(held.begin(), held.begin() + std::ptrdiff_t(heldAt));
            heldAt = 0;
            const std::size_t before = held.size();
            held.resize(before + samples);
            std::memcpy(held.data() + before, sample->buffer, samples * 2);
            return true;
        }
        if (sample->flags & (SOUND_SAMPLEFLAG_EOF | SOUND_SAMPLEFLAG_ERROR))
            break;
    }
    atEnd = true;
    return false;
}

std::size_t SdlSoundDecoder::read(std::int16_t* into, std::size_t frames) {
    const std::size_t c = std::size_t(channelCount);
    std::size_t given = 0;
    while (given < frames) {
        const std::size_t ready = (held.size() - heldAt) / c;
        if (ready == 0) {
            // A frame cut by the buffer's end waits for its rest.
            if (!decodeMore())
                break;
            continue;
        }
        const std::size_t taken = std::min(ready, frames - given);
        std::memcpy(into + given * c, held.data() + heldAt, taken * c * 2);
        heldAt += taken * c;
        given += taken;
    }
    return given;
}

bool SdlSoundDecoder::skip(std::int64_t frames) {
    const std::size_t c = std::size_t(channelCount);
    while (frames > 0) {
        const std::size_t ready = (held.size() - heldAt) / c;
        if (ready == 0) {
            if (!decodeMore())
                return false;
            continue;
        }
        const std::size_t taken = std::size_t(std::min<std::int64_t>(std::int64_t(ready), frames));
        heldAt += taken * c;
        frames -= std::int64_t(taken);
    }
    return true;
}

std::int64_t SdlSoundDecoder::frameOfSeek(long rate, Uint32 ms) {
    // As the library computes it (its WAV decoder seeks to this frame).
    const float framesPerMs = float(rate) / 1000.0f;
    return std::int64_t(Uint32(framesPerMs * float(ms)));
}

bool SdlSoundDecoder::seek(std::int64_t frame) {
    const SdlSoundLibrary* library = SdlSoundLibrary::get();
    held.clear();
    heldAt = 0;
    atEnd = false;
    if (frame < 0)
        frame = 0;
    // Past the sound's end is silence, whatever the file holds after it.
    if (totalFrames >= 0 && frame >= totalFrames) {
        atEnd = true;
        return false;
    }
    // The library seeks to whole milliseconds and says only whether it
    // did: the frames from where it lands to the one asked for are decoded
    // and dropped (less than two milliseconds of them).
    std::int64_t landed = 0;
    if (sample->flags & SOUND_SAMPLEFLAG_CANSEEK) {
        std::int64_t ms = frame * 1000 / frameRate;
        if (ms > std::int64_t(std::numeric_limits<Uint32>::max())) {
            atEnd = true;
            return false;
        }
        while (ms > 0 && frameOfSeek(frameRate, Uint32(ms)) > frame)
            --ms;
        if (library->Seek(sample, Uint32(ms)) != 0) {
            landed = frameOfSeek(frameRate, Uint32(ms));
        } else if (library->Rewind(sample) == 0) {
            atEnd = true;
            return false;
        }
    } else if (library->Rewind(sample) == 0) {
        // A sound the library cannot seek in is decoded from its start.
        atEnd = true;
        return false;
    }
    if (!skip(frame - landed)) {
        atEnd = true;
        return false;
    }
    return true;
}
