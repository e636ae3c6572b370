/*
 * Adapts vorbisfile to the program's sound interface: the callbacks turn the library's file calls
 * into reads and seeks on the decoder's own cursor. Opening checks the first link's format, and
 * the other methods rely on the stream it opened. Decoded bytes pass through a small holding
 * buffer, from which whole frames are copied out. Once reading ends, it gives nothing more until a
 * seek succeeds.
 */
#include "acoustics/OggDecoder.h"

#include <algorithm>
#include <cstring>

#include "engine/base/VorbisFileLibrary.h"

namespace {

size_t oggRead(void* into, size_t size, size_t count, void* from) {
    if (size == 0 || count == 0)
        return 0;
    auto& cursor = *static_cast<SoundFileBytes::Cursor*>(from);
    const std::size_t got = cursor.read(into, size * count);
    // Only whole items count, so the cursor steps back over a cut one: with size 4 and 38 bytes
    // got, it goes back 2 and 9 is returned.
    if (got % size != 0)
        cursor.seek(-std::int64_t(got % size), SEEK_CUR);
    return got / size;
}

int oggSeek(void* from, ogg_int64_t offset, int whence) {
    return static_cast<SoundFileBytes::Cursor*>(from)->seek(offset, whence) < 0 ? -1 : 0;
}

long oggTell(void* from) { return long(static_cast<SoundFileBytes::Cursor*>(from)->tell()); }

// The bytes stay the sound's: the decoder never closes them.
const ov_callbacks oggCallbacks = {&oggRead, &oggSeek, nullptr, &oggTell};

}  // namespace

OggDecoder::OggDecoder(std::shared_ptr<const SoundFileBytes> bytes)
    : cursor(std::move(bytes)), vorbis(std::make_unique<OggVorbis_File>()) {}

std::unique_ptr<OggDecoder> OggDecoder::open(std::shared_ptr<const SoundFileBytes> bytes) {
    const VorbisFileLibrary* vorbisFile = VorbisFileLibrary::get();
    if (!vorbisFile || !bytes)
        return nullptr;
    std::unique_ptr<OggDecoder> decoder(new OggDecoder(std::move(bytes)));
    // The library keeps the cursor's address for its callbacks, so the decoder is already on the
    // heap here and must not be moved afterwards.
    if (vorbisFile->open_callbacks(&decoder->cursor, decoder->vorbis.get(), nullptr, 0,
                                   oggCallbacks) != 0)
        return nullptr;
    // Set before the format checks, so that a stream refused below is still cleared by the
    // destructor.
    decoder->opened = true;
    const vorbis_info* info = vorbisFile->info(decoder->vorbis.get(), -1);
    // Streams this program can convert: the frame size and the step of the
    // converter stay in bounds.
    if (!info || info->channels < 1 || info->channels > maxChannels || info->rate < 1 ||
        info->rate > maxRate)
        return nullptr;
    decoder->channelCount = info->channels;
    decoder->frameRate = info->rate;
    return decoder;
}

OggDecoder::~OggDecoder() {
    if (opened)
        VorbisFileLibrary::get()->clear(vorbis.get());
}

double OggDecoder::seconds() const {
    // The library answers with a negative error code when the length is unknown, which becomes 0
    // here.
    const double total = VorbisFileLibrary::get()->time_total(vorbis.get(), -1);
    return total > 0.0 ? total : 0.0;
}

std::string OggDecoder::description() const {
    std::string text;
    if (const vorbis_comment* comments = VorbisFileLibrary::get()->comment(vorbis.get(), -1)) {
        for (int i = 0; i < comments->comments; ++i) {
            const char* comment = comments->user_comments[i];
            const int length = comments->comment_lengths[i];
            // The last "kelp=" comment with text after it wins.
            if (comment && length > 5 && std::strncmp(comment, "kelp=", 5) == 0)
                text.assign(comment + 5, std::size_t(length - 5));
        }
    }
    return text;
}

std::size_t OggDecoder::read(std::int16_t* into, std::size_t frames) {
    const std::size_t frameBytes = std::size_t(channelCount) * 2;
    const VorbisFileLibrary* vorbisFile = VorbisFileLibrary::get();
    std::size_t given = 0;
    // A hole in the data is skipped; anything else that gives nothing ends.
    int holes = 0;
    while (given < frames && !atEnd) {
        // Frames, not bytes: with 2 channels, 10 held bytes give 2 frames and 2 bytes stay for the
        // next pass.
        const std::size_t fromPartial = std::min(partial.size() / frameBytes, frames - given);
        if (fromPartial > 0) {
            std::memcpy(into + given * std::size_t(channelCount), partial.data(),
                        fromPartial * frameBytes);
            partial.erase(partial.begin(), partial.begin() + std::ptrdiff_t(fromPartial * frameBytes));
            given += fromPartial;
            continue;
        }
        char chunk[8192];
        const std::size_t wanted = std::min(sizeof chunk, (frames - given) * frameBytes);
        int link = 0;
        const long got = vorbisFile->read(vorbis.get(), chunk, int(std::max(wanted, frameBytes)),
                                          0, 2, 1, &link);
        // Up to 15 holes are passed over in one call; the sixteenth ends the stream, so damaged
        // data cannot keep the loop running.
        if (got == OV_HOLE && ++holes < 16)
            continue;
        const vorbis_info* info = got > 0 ? vorbisFile->info(vorbis.get(), link) : nullptr;
        // The chunk is dropped when its link differs, since the caller's buffer is laid out for
        // the first link's channels.
        if (got <= 0 || std::size_t(got) > sizeof chunk || !info ||
            info->channels != channelCount || info->rate != frameRate) {
            atEnd = true;
            break;
        }
        partial.insert(partial.end(), chunk, chunk + got);
    }
    return given;
}

bool OggDecoder::seek(std::int64_t frame) {
    // Held bytes belong to the old place and would be heard before the new one.
    partial.clear();
    atEnd = VorbisFileLibrary::get()->pcm_seek(vorbis.get(), std::max<std::int64_t>(frame, 0)) != 0;
    return !atEnd;
}
