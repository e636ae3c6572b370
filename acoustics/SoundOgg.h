// A sound whose audio is an Ogg Vorbis stream that describes itself: a
// Vorbis comment "kelp=" holds scene XML whose Sound element places and
// times the sound, so that loading the file gives a placed, timed sound.
// The stream is decoded with vorbisfile and converted to the output format
// (44100 Hz stereo) by linear interpolation, carried across buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "acoustics/Sound.h"

struct OggVorbis_File;

class SoundOgg : public Sound {
public:
    // Streams accepted: channels and sampling rates within these.
    static constexpr int maxChannels = 255;
    static constexpr long maxRate = 384000;

    SoundOgg();
    ~SoundOgg() override;

    const char* className() const override { return "SoundOgg"; }
    static Object* create();
    // Registers the type (once); called from the program's list of types.
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    // Loads the object's file; 0 on success, 1 when it is no Ogg Vorbis
    // stream this program plays.
    int Load() override;
    // The same for a file's bytes held in memory; the description's names
    // are relative to directory.
    int loadFromMemory(std::string bytes, const std::string& directory);

    void Play() override;
    void fillPlaybackBuffer(unsigned char* buffer, std::size_t length) override;

    bool isStreamOpen() const { return streamOpen; }
    int getChannels() const { return channels; }
    long getRate() const { return rate; }
    // The stream's length in seconds.
    double getStreamSeconds() const { return streamSeconds; }

    // Where the bytes come from: a file or memory.
    struct Source {
        std::FILE* file = nullptr;
        std::string bytes;
        std::size_t at = 0;
    };

protected:
    bool decodes() const override { return streamOpen; }
    std::size_t recordFrom(unsigned char* out, std::size_t length, double into) override;

private:
    int openStream(const std::string& directory);
    // Reads the description and applies it.
    void describe(const std::string& text, const std::string& directory);
    // Moves the stream to seconds into it and starts the converter afresh.
    void seekTo(double seconds);
    // One output buffer: the converter's frames, silence past the end;
    // answers the bytes of sound.
    std::size_t decodeInto(unsigned char* out, std::size_t length);
    // Reads more whole source frames; false at the end of the stream.
    bool readFrames();

    std::unique_ptr<OggVorbis_File> vorbis;
    Source source;
    bool streamOpen = false;
    int channels = 0;
    long rate = 0;
    double streamSeconds = 0.0;
    // The first fill after Play moves the stream to the scene time.
    bool seekPending = false;
    // The converter: source frames not yet passed (the last used one
    // first), the bytes of a frame cut by a read, and how far it got.
    std::vector<std::int16_t> frames;
    std::vector<char> partial;
    std::int64_t produced = 0;  // output frames since the last seek
    std::int64_t dropped = 0;   // source frames dropped from `frames` since then
    bool ended = false;
};
