// A movie played onto surfaces of the scene, with its sound mixed into the
// program's audio output: MPEG-1 movies (.mpg), a movie placed in world
// coordinates by a world file beside it (.mgw, with an optional REPEAT
// word, naming the .mpg of the same name) and MPEG audio (.mp3, sound
// only). The movie is decoded by FFmpeg (kelp::AVReader) on a thread of
// its own; each idle pass while it plays uploads the newest whole frame
// into the texture, and its sound reaches the mixer through the shared
// music hook. FFmpeg and SDL_mixer are opened with the first movie.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "textures/TextureMap.h"

namespace kelp {
class AVReader;
}

class MovieMap : public TextureMap {
public:
    // Textures are at most this many texels a side; a larger frame is
    // scaled to fit.
    static constexpr int kMaxTextureSide = 8192;

    // Opens the mixer (counted: each movie opens and closes it once).
    MovieMap();
    // Releases the music hook before the decoder goes, then closes the
    // mixer.
    ~MovieMap() override;

    int Load() override;
    void Init() override;
    // Movies have no description file: writes nothing, 1.
    int Save(const std::filesystem::path& path) override { return 1; }
    void bind() override;
    void bindGenerated(const double* origin) override;
    void unbind() override;
    void build() override;
    void Clear() override;
    void setDefaults() override;
    void print() override;
    void drawPreview(int mode) override;
    void displayInEditor(Tcl_Interp*, float, float, const char*) override {}
    // Uploads the newest frame while the movie plays; the time is not
    // used (the movie runs on its own clock).
    bool update(double time) override;
    // Playing, and not at the end of a movie that does not loop.
    bool isAnimated() override;
    void play() override;
    void rewind() override;
    void stop() override;
    void setLoop(bool loop) override;
    void querySize() override;

    bool repeats() const { return wrapRepeat != 0; }
    float getOriginX() const { return originX; }
    float getOriginY() const { return originY; }
    bool hasDecoder() const { return decoder != nullptr; }
    // The movie holds pictures (a movie of sound alone binds nothing).
    bool hasPictures() const;
    bool hasSound() const;
    // The part of the texture a frame fills, in texels.
    int getShownWidth() const { return shownWidth; }
    int getShownHeight() const { return shownHeight; }
    bool isMixerOpen() const { return mixerOpen; }
    // Whether this movie's sound is the one the mixer plays.
    bool hasMusicHook() const;
    // Frames follow each other as fast as they are uploaded instead of on
    // the movie's clock (benchmarks).
    void setClockUnthrottled(bool on);
    kelp::AVReader* getDecoder() const { return decoder.get(); }

private:
    // The movie beside a world file, else the file itself.
    std::string moviePath() const;
    bool openDecoder();
    void releaseSound();
    static void fillSound(void* source, unsigned char* stream, int length);

    int wrapRepeat = 0;
    std::unique_ptr<kelp::AVReader> decoder;
    int textureBorder = 2;
    int playing = 0;
    float originX = 0, originY = 0;
    bool mixerOpen = false;
    unsigned musicToken = 0;
    std::uint64_t frameSerial = 0;
    int shownWidth = 0, shownHeight = 0;
    bool unthrottled = false;
};
