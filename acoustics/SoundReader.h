// One reading position in a sound: its own decoder, and the one converter
// of every sound file (WAV or Ogg, at any rate and channels) to the output
// format, 44100 frames a second of two 16-bit channels, by linear
// interpolation between the file's frames, carried across buffers. The
// live output has one for each sound, and so does each movie that hears
// it: each keeps its own place, so that none moves another's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "acoustics/SoundDecoder.h"

class SoundReader {
public:
    static constexpr int outputRate = 44100;

    explicit SoundReader(std::unique_ptr<SoundDecoder> decoder);

    // Moves to `seconds` into the sound (its start for anything before it
    // or not a number). A place between two of the file's frames is
    // interpolated from the first output frame on.
    void seek(double seconds);
    // Output frames (four bytes each, little-endian left then right) from
    // where it is, into length bytes: the bytes of sound given, fewer only
    // where the sound ended (or its decoder failed), silence after them.
    std::size_t read(unsigned char* out, std::size_t length);
    // Seconds into the sound of the next output frame.
    double position() const;
    // The sound ended at the last read: nothing more until a seek.
    bool ended() const { return finished; }

private:
    // Reads more of the file's frames; false at its end.
    bool readFrames();

    std::unique_ptr<SoundDecoder> decoder;
    long rate;
    std::size_t channels;
    // Where the last seek went: a frame of the file and a fraction of the
    // next one.
    std::int64_t base = 0;
    double fraction = 0.0;
    // The file's frames not yet passed (the last used one first).
    std::vector<std::int16_t> frames;
    std::int64_t produced = 0;  // output frames since the last seek
    std::int64_t dropped = 0;   // file frames dropped from `frames` since then
    bool decoderEnded = false;
    bool finished = false;
};
