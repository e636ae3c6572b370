/*
 * Plays a movie as an OpenGL texture. Load takes the placement from a world file where there is
 * one, opens the decoder and works out the world extents; build then picks a texture size and
 * allocates it, and update copies the newest decoded frame into it. bind and bindGenerated build
 * on first use, because the texture coordinates they set up depend on the fractions and extents
 * build computes. Sound takes another path: the mixer calls fillSound with a raw pointer to the
 * decoder, so the music hook has to be released before the decoder is replaced or destroyed.
 */
#include "textures/MovieMap.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <new>

#include "engine/base/MusicHook.h"
#include "engine/base/SdlMixerLibrary.h"
#include "engine/scene/ScenePaths.h"
#include "kelp/AVReader.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"

namespace {

TextureMap* makeMovieMap() { return new MovieMap; }
// Runs during static initialisation, so the three kinds are known before any file is loaded
// through them. The chain stops at the first registration that answers false.
const bool movieMapRegistered = TextureMap::registerKind("mgw", makeMovieMap) &&
                                TextureMap::registerKind("mpg", makeMovieMap) &&
                                TextureMap::registerKind("mp3", makeMovieMap);

// Doubles from 1, so 512 gives 512, 642 gives 1024, and zero or a negative size gives 1. The stop
// at 1 << 30 keeps the shift from overflowing an int.
int powerOfTwoAtLeast(int n) {
    int p = 1;
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}

// The decoder's sample format for the mixer's; None for one it does not
// write.
kelp::AVReader::SampleFormat sampleFormatOf(Uint16 format) {
    switch (format) {
    case AUDIO_U8:
        return kelp::AVReader::SampleFormat::U8;
    case AUDIO_S16SYS:
        return kelp::AVReader::SampleFormat::S16;
    default:
        return kelp::AVReader::SampleFormat::Unset;
    }
}

}  // namespace

MovieMap::MovieMap() {
    (void)movieMapRegistered;
    kind = MOVIE_MAP;
    setFileType("", 1, 0);
    const SdlMixerLibrary* mixer = SdlMixerLibrary::get();
    // A missing library or a refused open is not fatal: the movie plays silently. mixerOpen
    // remembers the result, so that the destructor closes only what was opened here and play can
    // use the library without a null test.
    mixerOpen = mixer && mixer->OpenAudio(44100, AUDIO_S16LSB, 2, 4096) == 0;
    if (!mixerOpen)
        std::cerr << "Unable to open audio!\n";
}

MovieMap::~MovieMap() {
    Clear();
    if (mixerOpen)
        SdlMixerLibrary::get()->CloseAudio();
}

std::string MovieMap::moviePath() const {
    std::string path = nativeOf(getFileName());
    // Only the three letters after the dot change: "river.mgw" becomes "river.mpg".
    if (scenePaths::extensionOf(path) == ".mgw")
        path.replace(path.size() - 3, 3, "mpg");
    return path;
}

bool MovieMap::hasPictures() const { return decoder && decoder->GetInfo().hasVideo; }

bool MovieMap::hasSound() const { return decoder && decoder->GetInfo().hasAudio; }

bool MovieMap::hasMusicHook() const { return MusicHook::isInstalled(musicToken); }

bool MovieMap::openDecoder() {
    // The hook holds a pointer to the old decoder, which the next assignment destroys.
    releaseSound();
    decoder = std::make_unique<kelp::AVReader>();
    if (!decoder->Open(moviePath())) {
        theLog() << "Cannot open movie " << moviePath() << ": " << decoder->GetError() << complete;
        // A decoder that failed to open is not kept, so a non-null decoder elsewhere means an open
        // movie.
        decoder.reset();
        return false;
    }
    // The setting may have been made before this decoder existed, so it is handed on at each
    // opening.
    decoder->SetUnthrottled(unthrottled);
    return true;
}

void MovieMap::querySize() {
    // Leaves the decoder it opens in place. When opening fails the sizes keep their old values.
    if (!decoder && !openDecoder())
        return;
    imageWidth = decoder->GetInfo().width;
    imageHeight = decoder->GetInfo().height;
}

int MovieMap::Load() {
    LogScope scope(&theLog(), "MovieMap::Load", 2);
    // These defaults serve a movie without a world file: one world unit a pixel, with its origin
    // at (0, 0).
    float a = 1.0f, d = 0.0f, b = 0.0f, e = 1.0f, c = 0.0f, f = 0.0f;
    wrapRepeat = 0;
    if (scenePaths::extensionOf(nativeOf(getFileName())) == ".mgw") {
        // Once startLoad succeeds, each way out of this block has to pass through endLoad.
        if (startLoad() != 0)
            return 1;
        FILE* in = getInput();
        const int got = std::fscanf(in, "%f %f %f %f %f %f", &a, &d, &b, &e, &c, &f);
        // A rotated movie cannot be placed; a pixel size of 0 or one that
        // is not finite cannot be divided by.
        if (got != 6 || d != 0.0f || b != 0.0f || a == 0.0f || e == 0.0f || !std::isfinite(a) ||
            !std::isfinite(e) || !std::isfinite(c) || !std::isfinite(f)) {
            endLoad();
            return 1;
        }
        // The width of 15 leaves room for the terminator. Only the first six letters are compared,
        // and a file without the word keeps the movie clamped.
        char word[16] = "";
        if (std::fscanf(in, "%15s", word) == 1 && std::strncmp(word, "REPEAT", 6) == 0)
            wrapRepeat = 1;
        endLoad();
    }
    originX = c;
    originY = f;

    // Drops the previous movie's sound, decoder and pixels and resets built, so the next bind
    // sizes the texture for the new movie.
    Clear();
    if (!openDecoder())
        return 1;
    imageWidth = decoder->GetInfo().width;
    imageHeight = decoder->GetInfo().height;
    theLog() << "Allocating " << imageWidth << " x " << imageHeight << " surface" << complete;
    decoder->SetLoop(true);

    // Extents are kept positive; the signs of a and e only move the origin, below. A pixel size of
    // 0.5 and a width of 640 give 320 units.
    imageExtentX = std::fabs(a) * imageWidth;
    imageExtentY = std::fabs(e) * imageHeight;
    // Pixel sizes too large for a float extent place the movie nowhere.
    if (!std::isfinite(imageExtentX) || !std::isfinite(imageExtentY) ||
        !std::isfinite(originX - imageExtentX) || !std::isfinite(originY - imageExtentY)) {
        Clear();
        return 1;
    }
    // Until build chooses the texture's size.
    textureExtentX = imageExtentX;
    textureExtentY = -imageExtentY;
    // With a negative e the file's f is the top edge, while originY is the lower one. For f = 100,
    // e = -0.5 and 240 rows the extent is 120 and originY becomes -20.
    if (e < 0)
        originY -= imageExtentY;
    if (a < 0)
        originX -= imageExtentX;
    loaded = 1;
    return 0;
}

void MovieMap::Init() { initFromFile("default.mgw", "image"); }

void MovieMap::build() {
    textureBorder = wrapRepeat ? 0 : 2;
    textureHeight = powerOfTwoAtLeast(imageHeight + textureBorder);
    textureWidth = powerOfTwoAtLeast(imageWidth + textureBorder);
    // Both sides are halved together, which keeps the texture's proportions: 16384 x 512 becomes
    // 8192 x 256.
    while (textureWidth > kMaxTextureSide || textureHeight > kMaxTextureSide) {
        textureWidth = std::max(1, textureWidth / 2);
        textureHeight = std::max(1, textureHeight / 2);
    }
    for (;;) {
        // The proxy target allocates nothing; GL reports a width and height of 0 for a size it
        // cannot take.
        glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGB, textureWidth, textureHeight, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        if (w != 0 && h != 0)
            break;
        textureWidth = std::max(1, textureWidth / 2);
        textureHeight = std::max(1, textureHeight / 2);
        // Ends the search even if GL refuses every size; without it the loop would spin at 1 x 1.
        // The size reached here is used without another query.
        if (std::min(textureWidth, textureHeight) <= 64)
            break;
    }
    // A frame larger than the texture GL holds is scaled down to fit it.
    shownWidth = std::min(imageWidth, textureWidth);
    shownHeight = std::min(imageHeight, textureHeight);
    if (decoder && decoder->GetInfo().hasVideo)
        decoder->SetOutputSize(shownWidth, shownHeight);
    // The fraction of the texture a frame covers: 640 texels shown in 1024 give 0.625.
    repeatS = float(shownWidth) / float(textureWidth);
    repeatT = float(shownHeight) / float(textureHeight);
    // Frames arrive with their top row first: t runs down the image.
    textureExtentX = shownWidth > 0 ? float(textureWidth) / float(shownWidth) * imageExtentX
                                    : imageExtentX;
    // The world height of the whole texture, padding included, negative because t runs down. With
    // 240 of 256 rows shown and a frame 120 units high it is -128.
    textureExtentY = shownHeight > 0 ? -(float(textureHeight) / float(shownHeight)) * imageExtentY
                                     : -imageExtentY;
    if (textureName == 0)
        glGenTextures(1, &textureName);
    glBindTexture(GL_TEXTURE_2D, textureName);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    delete[] pixels;
    const std::size_t bytes = std::size_t(textureWidth) * std::size_t(textureHeight) * 4;
    // If memory runs out, pixels stays null and the texture gets no storage, yet built is still
    // set below, so bind does not retry at each draw. update and drawPreview test pixels for this
    // case.
    pixels = new (std::nothrow) unsigned char[bytes];
    if (pixels) {
        // Mid grey shows until the first frame is uploaded.
        std::memset(pixels, 127, bytes);
        // RGB without mipmaps: the movie draws opaque and is uploaded whole
        // each frame.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, textureWidth, textureHeight, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, pixels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        // Clamped to the edge texels: the clear border would darken the
        // frame's edges. What lies beyond the frame takes none of it
        // (coverOwnExtentOnly).
        const GLint wrap = wrapRepeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    }
    frameSerial = 0;
    built = 1;
}

// The answer tells that a movie with pictures is playing, not that a new frame was uploaded.
bool MovieMap::update(double) {
    if (!built || !playing || !decoder || !decoder->IsPlaying() || !decoder->GetInfo().hasVideo)
        return false;
    if (!pixels)
        return true;
    GLint previous = 0;
    // The caller's texture binding is put back after the upload, so an update between draws does
    // not disturb it.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, textureName);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const int maxW = textureWidth, maxH = textureHeight;
    decoder->TakeFrame(frameSerial, [maxW, maxH](const std::uint8_t* rgba, int w, int h) {
        // Frames come at the size build asked for; one that does not fit
        // the texture is not uploaded beyond it.
        if (w > maxW || h > maxH)
            return;
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    });
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    return true;
}

bool MovieMap::isAnimated() { return playing && decoder && decoder->IsPlaying(); }

// source is the decoder that play gave to the hook. The length test matters because a negative int
// would turn into a huge size_t.
void MovieMap::fillSound(void* source, unsigned char* stream, int length) {
    if (length > 0)
        static_cast<kelp::AVReader*>(source)->ReadAudio(stream, std::size_t(length));
}

void MovieMap::releaseSound() {
    MusicHook::release(musicToken);
    musicToken = 0;
}

void MovieMap::play() {
    if (!decoder)
        return;
    if (decoder->GetInfo().hasAudio && mixerOpen) {
        int frequency = 0, channels = 0;
        Uint16 format = 0;
        const SdlMixerLibrary* mixer = SdlMixerLibrary::get();
        // The mixer may run at another rate or format than the constructor asked for, so the
        // decoder is set from what is really open.
        if (mixer->QuerySpec(&frequency, &format, &channels)) {
            const kelp::AVReader::SampleFormat wanted = sampleFormatOf(format);
            if (wanted == kelp::AVReader::SampleFormat::Unset)
                theLog() << "Movie " << getName() << " plays without sound: the mixer's sample format "
                         << int(format) << " is not one the movie decoder writes" << complete;
            // The sound is converted to what the mixer plays.
            decoder->SetAudioOutput(frequency, channels, wanted);
            // Playing again while this movie holds the hook leaves it alone. If it does not, the
            // old token is given up before a new one is taken.
            if (wanted != kelp::AVReader::SampleFormat::Unset && !MusicHook::isInstalled(musicToken)) {
                releaseSound();
                musicToken = MusicHook::install(&MovieMap::fillSound, decoder.get());
            }
        }
    }
    decoder->Play();
    playing = 1;
}

void MovieMap::rewind() {
    if (!decoder)
        return;
    decoder->Rewind();
    // The movie waits at its start: update uploads nothing until play is called.
    playing = 0;
}

void MovieMap::stop() {
    if (!decoder)
        return;
    decoder->Stop();
    playing = 0;
}

// Reaches only the decoder now open. Load turns looping on for each new one, so a movie that
// should end needs this call after Load.
void MovieMap::setLoop(bool loop) {
    if (decoder)
        decoder->SetLoop(loop);
}

void MovieMap::setClockUnthrottled(bool on) {
    unthrottled = on;
    if (decoder)
        decoder->SetUnthrottled(on);
}

void MovieMap::bind() {
    if (!hasPictures())
        return;
    if (!built)
        build();
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, textureName);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLint(envMode));
    // Coordinates 0 to 1 span the frame, upright: t 1 is its top row,
    // which the texture holds in row 0.
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    // The scale applies to a coordinate first, then the shift. With repeatT 0.9375, t = 0 lands on
    // 0.9375, the frame's bottom, and t = 1 on 0, its top.
    glTranslatef(0.0f, repeatT, 0.0f);
    glScalef(repeatS, -repeatT, 1.0f);
    glMatrixMode(GL_MODELVIEW);
}

void MovieMap::bindGenerated(const double* origin) {
    if (!hasPictures())
        return;
    glEnable(GL_TEXTURE_2D);
    // Has to come before the coordinates below, which use the extents and repeatT that build sets.
    // With an extent of -128 and repeatT 0.9375, an offset of 0 from the lower edge gives 0.9375
    // and an offset of 120 gives 0, the top row.
    if (!built)
        build();
    glBindTexture(GL_TEXTURE_2D, textureName);
    const double ox = origin ? origin[0] : 0.0, oy = origin ? origin[1] : 0.0;
    // t runs down from the top row; the frame's bottom row sits at the
    // world rectangle's lower edge, repeatT into the texture.
    beginWorldCoordinates((ox - originX) / textureExtentX, (oy - originY) / textureExtentY + repeatT);
    // Beyond the frame lie the texture's padding and its edge texels.
    if (!wrapRepeat)
        coverOwnExtentOnly(ox - originX, oy - originY);
}

void MovieMap::unbind() {
    // The same test as in bind and bindGenerated: a movie of sound alone set up nothing there, so
    // nothing is undone.
    if (!hasPictures())
        return;
    endWorldCoordinates();
}

// The GL texture name survives, and build uses it again. Calling this twice does no harm, as the
// pointers are null after the first call.
void MovieMap::Clear() {
    delete[] pixels;
    pixels = nullptr;
    // The audio thread must be done with the decoder before it goes.
    releaseSound();
    decoder.reset();
    built = 0;
    frameSerial = 0;
}

void MovieMap::setDefaults() {
    // With the border of 2, 510 fills a 512 texture exactly. build makes GL calls, so a context
    // must be current.
    imageWidth = imageHeight = 510;
    imageExtentX = imageExtentY = 1000.0f;
    originX = originY = 0.0f;
    build();
}

void MovieMap::print() {
    std::cout << "image dimensions: [" << imageHeight << ", " << imageWidth << "] "
              << "texture dimensions: [" << textureHeight << ", " << textureWidth << "] ";
    std::cout.flush();
}

void MovieMap::drawPreview(int) {
    if (!pixels)
        return;
    glViewport(0, 0, imageWidth, imageHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0, imageWidth, 0, imageHeight);
    glMatrixMode(GL_MODELVIEW);
    glRasterPos2i(0, 0);
    // Rows of RGB are not padded: 510 pixels take 1530 bytes, which the default alignment of 4
    // would read as 1532.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The grey fill holds at least a frame's worth of RGB bytes.
    glDrawPixels(std::min(imageWidth, textureWidth), std::min(imageHeight, textureHeight), GL_RGB,
                 GL_UNSIGNED_BYTE, pixels);
}
