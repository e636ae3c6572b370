// An Ogg Vorbis stream decoded by vorbisfile at its own rate and channels,
// read through a cursor of its own over the file's shared bytes. Its
// channels and rate are the first link's: a later link of other channels
// or rate ends it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "acoustics/SoundDecoder.h"
#include "acoustics/SoundFileBytes.h"

struct OggVorbis_File;

class OggDecoder : public SoundDecoder {
public:
    // Streams accepted: channels and sampling rates within these.
    static constexpr int maxChannels = 255;
    static constexpr long maxRate = 384000;

    // The decoder of the stream in the bytes; null when they hold no Ogg
    // Vorbis stream this program plays.
    static std::unique_ptr<OggDecoder> open(std::shared_ptr<const SoundFileBytes> bytes);
    ~OggDecoder() override;
    OggDecoder(const OggDecoder&) = delete;
    OggDecoder& operator=(const OggDecoder&) = delete;

    int channels() const override { return channelCount; }
    long rate() const override { return frameRate; }
    std::size_t read(std::int16_t* into, std::size_t frames) override;
    bool seek(std::int64_t frame) override;

    // The stream's length in seconds (0 when it cannot be told).
    double seconds() const;
    // The text of the last comment "kelp=<text>" with text, or "".
    std::string description() const;

private:
    explicit OggDecoder(std::shared_ptr<const SoundFileBytes> bytes);

    SoundFileBytes::Cursor cursor;
    std::unique_ptr<OggVorbis_File> vorbis;
    bool opened = false;
    int channelCount = 0;
    long frameRate = 0;
    // Bytes of a frame cut by a read, waiting for the rest.
    std::vector<char> partial;
    bool atEnd = false;
};
