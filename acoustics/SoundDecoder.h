// One decoding of a sound file at its own rate and channels, as 16-bit
// frames: the WAV decoder (SDL_sound) and the Ogg Vorbis one (vorbisfile)
// each give it, and SoundReader converts what it gives to the output
// format. Each reader of a sound has its own.
#pragma once

#include <cstddef>
#include <cstdint>

class SoundDecoder {
public:
    virtual ~SoundDecoder() = default;
    // Channels of a frame (1 or more) and frames a second.
    virtual int channels() const = 0;
    virtual long rate() const = 0;
    // Whole frames (channels() samples each, interleaved) into `into`, at
    // most `frames`: the frames given, 0 at the end (or when it fails).
    virtual std::size_t read(std::int16_t* into, std::size_t frames) = 0;
    // Moves to the frame `frame` of the sound (from 0); false when it
    // cannot (the next read then gives nothing).
    virtual bool seek(std::int64_t frame) = 0;
};
