// A sound whose audio is an Ogg Vorbis stream that describes itself: a
// Vorbis comment "kelp=" holds scene XML whose Sound element places and
// times the sound, so that loading the file gives a placed, timed sound.
// The stream is decoded with vorbisfile and converted to the output format
// (44100 Hz stereo) by the readers every sound has.
#pragma once

#include <memory>
#include <string>

#include "acoustics/Sound.h"

class SoundOgg : public Sound {
public:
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

    // As Sound's, without its message.
    void Play() override;

    bool isStreamOpen() const { return decodes(); }
    int getChannels() const { return channels; }
    long getRate() const { return rate; }
    // The stream's length in seconds.
    double getStreamSeconds() const { return streamSeconds; }

protected:
    std::unique_ptr<SoundDecoder> openDecoder() const override;

private:
    int openStream(std::shared_ptr<const SoundFileBytes> file, const std::string& directory);
    // Reads the description and applies it.
    void describe(const std::string& text, const std::string& directory);

    int channels = 0;
    long rate = 0;
    double streamSeconds = 0.0;
};
