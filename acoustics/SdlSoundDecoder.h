// A sound file decoded by SDL_sound (the sound element's `wavfile`: WAV
// and the other formats the library reads), at the file's own rate and
// channels: the library converts the samples to 16 bits and no further,
// and SoundReader converts the rate (the library's own rate conversion
// changes the pitch of every rate but 11025, 22050 and 44100 Hz). It reads
// the file's bytes through a cursor of its own.
#pragma once

#include <SDL/SDL_sound.h>

#include <memory>
#include <string>
#include <vector>

#include "acoustics/SoundDecoder.h"

class SoundFileBytes;

class SdlSoundDecoder : public SoundDecoder {
public:
    // The library's sample of the bytes, read by the decoder the extension
    // names first (the library then offers them to the others), converted
    // to `desired` (null: as the file gives it), with a decoding buffer of
    // bufferBytes; null, with the library's reason, when none takes them.
    // The caller frees it (SdlSoundLibrary's FreeSample).
    static Sound_Sample* openSample(const std::shared_ptr<const SoundFileBytes>& bytes,
                                    const std::string& extension,
                                    const Sound_AudioInfo* desired, unsigned bufferBytes,
                                    std::string& error);
    // The decoder of the bytes at the format the file gives (`actual`, as
    // a sample opened without conversion found it), as 16-bit samples, the
    // sound `frames` long (-1: not known; the library reads whatever
    // follows the sound after a seek past its end); null, with the reason,
    // when it cannot be opened.
    static std::unique_ptr<SdlSoundDecoder> open(
        const std::shared_ptr<const SoundFileBytes>& bytes, const std::string& extension,
        const Sound_AudioInfo& actual, long long frames, std::string& error);
    ~SdlSoundDecoder() override;
    SdlSoundDecoder(const SdlSoundDecoder&) = delete;
    SdlSoundDecoder& operator=(const SdlSoundDecoder&) = delete;

    int channels() const override { return channelCount; }
    long rate() const override { return frameRate; }
    std::size_t read(std::int16_t* into, std::size_t frames) override;
    bool seek(std::int64_t frame) override;

    // The first frame a seek to `ms` reaches: the library turns the
    // milliseconds into a frame with single-precision arithmetic.
    static std::int64_t frameOfSeek(long rate, Uint32 ms);

private:
    SdlSoundDecoder(Sound_Sample* sample, long long frames);
    // Decodes the next buffer into `held`; false at the end.
    bool decodeMore();
    // Drops `frames` frames from where it is; false when the sound ends
    // first.
    bool skip(std::int64_t frames);

    Sound_Sample* sample;
    int channelCount;
    long frameRate;
    // The sound's length in frames; -1 when not known.
    long long totalFrames;
    // Decoded samples not yet given, from heldAt on.
    std::vector<std::int16_t> held;
    std::size_t heldAt = 0;
    bool atEnd = false;
};
