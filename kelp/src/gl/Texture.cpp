/*
 * Keeps a raster in one corner of a power-of-two RGBA texture and draws with it through
 * fixed-function GL. Generate makes the storage, and the update methods fall back on it when there
 * is no texture yet or the raster's size has changed. These uploads put back the texture binding
 * they found, while Bind leaves its own in place. Bind scales the texture matrix so that
 * coordinates from 0 to 1 cover the raster and not the padding, and Unbind takes that matrix off
 * again. GL calls need a current context, also when the object is destroyed with a live texture.
 */
#include "kelp/Texture.h"

#include <GL/gl.h>

#include <algorithm>
#include <vector>

#ifndef GL_GENERATE_MIPMAP
#define GL_GENERATE_MIPMAP 0x8191
#endif
#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif

namespace kelp {

namespace {

// Doubles from 1, so 0 and 1 both give 1, 300 gives 512 and 512 stays 512.
std::size_t powerOfTwoAtLeast(std::size_t n) {
    std::size_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// Whether GL can hold an RGBA texture of that size.
bool glAccepts(std::size_t w, std::size_t h) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // Checked before the proxy call, so both sizes also fit the GLsizei casts below.
    if (maxSize <= 0 || w > std::size_t(maxSize) || h > std::size_t(maxSize))
        return false;
    // The proxy target allocates nothing. GL only works out whether such a texture would be
    // accepted and reports a width of 0 if not.
    glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA8, GLsizei(w), GLsizei(h), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    GLint got = 0;
    glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &got);
    return got != 0;
}

}  // namespace

Texture::~Texture() { Release(); }

void Texture::Release() {
    if (name != 0)
        glDeleteTextures(1, &name);
    // A zero name makes a second Release harmless and sends the next Update through Generate.
    name = 0;
    width = height = textureWidth = textureHeight = 0;
}

bool Texture::Generate(const Raster<Pixel>& raster) {
    if (raster.empty())
        return false;
    const std::size_t tw = powerOfTwoAtLeast(raster.width());
    const std::size_t th = powerOfTwoAtLeast(raster.height());
    // Asked before anything changes, so a refusal leaves the present texture and its sizes as they
    // were.
    if (!glAccepts(tw, th))
        return false;
    if (name == 0)
        glGenTextures(1, &name);
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, name);
    // Mip-maps follow every upload, so a mip-mapped bind never samples
    // stale or empty levels.
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, mipmaps ? GL_TRUE : GL_FALSE);
    // Storage once, transparent outside the raster (a raster that fills it
    // needs no clearing first).
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // A 300 by 200 raster gets 512 by 256 zeroed pixels. A 256 by 256 one leaves the vector empty,
    // and the null pointer then allocates storage with undefined contents, which upload covers in
    // full.
    std::vector<Pixel> clear(tw == raster.width() && th == raster.height() ? 0 : tw * th);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(tw), GLsizei(th), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, clear.empty() ? nullptr : clear.data());
    // Set before upload, which takes its extent from these members and not from the raster.
    width = raster.width();
    height = raster.height();
    textureWidth = tw;
    textureHeight = th;
    upload(raster);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    return true;
}

bool Texture::Update(const Raster<Pixel>& raster) {
    if (name == 0 || raster.width() != width || raster.height() != height)
        return Generate(raster);
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, name);
    upload(raster);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    return true;
}

bool Texture::UpdateRows(const Raster<Pixel>& raster, std::size_t first, std::size_t count) {
    return UpdateRect(raster, 0, first, raster.width(), count);
}

// Sends one rectangle of the raster, clipped to its edges. If the sizes differ the whole raster
// goes up instead, and a rectangle that is empty or outside succeeds without a GL call.
bool Texture::UpdateRect(const Raster<Pixel>& raster, std::size_t x, std::size_t y, std::size_t w,
                         std::size_t h) {
    if (name == 0 || raster.width() != width || raster.height() != height)
        return Generate(raster);
    if (x >= width || y >= height || w == 0 || h == 0)
        return true;
    // x is below width here, so the subtraction cannot wrap: width 100, x 90 and w 20 leave 10.
    w = std::min(w, width - x);
    h = std::min(h, height - y);
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Rows of the raster's full width, the rectangle's part of each.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(width));
    glTexSubImage2D(GL_TEXTURE_2D, 0, GLint(x), GLint(y), GLsizei(w), GLsizei(h), GL_RGBA,
                    GL_UNSIGNED_BYTE, raster.row(y) + x);
    // Back to GL's default, where a row is as long as the uploaded width. The setting is global,
    // and later uploads of another width would read skewed rows.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    return true;
}

// Needs the texture bound, its storage made and a raster of exactly width by height.
void Texture::upload(const Raster<Pixel>& raster) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(width), GLsizei(height), GL_RGBA,
                    GL_UNSIGNED_BYTE, raster.begin());
}

void Texture::Bind(bool mipmapped, bool repeat) {
    if (name == 0)
        return;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Without mip levels a mip-mapped filter would make the texture incomplete, and GL would draw
    // as if texturing were off.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    mipmapped && mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    // For 300 by 200 in 512 by 256 the factors are about 0.586 and 0.781, so coordinate 1 falls on
    // the raster's edge.
    glScaled(double(width) / double(textureWidth), double(height) / double(textureHeight), 1.0);
    glMatrixMode(GLenum(mode));
    bound = true;
}

void Texture::Unbind() {
    // Without a matching Bind the pop would take a texture matrix that someone else pushed.
    if (!bound)
        return;
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GLenum(mode));
    glDisable(GL_TEXTURE_2D);
    bound = false;
}

}  // namespace kelp
