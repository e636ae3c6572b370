// A 2-D OpenGL texture made from a pixel raster of any size: the raster
// is placed in the lower-left corner of a power-of-two texture, and the
// texture matrix that Bind loads scales coordinates 0..1 to the raster.
// Needs a current GL context for everything but construction.
#pragma once

#include "kelp/Pixel.h"
#include "kelp/Raster.h"

#include <cstddef>

namespace kelp {

class Texture {
public:
    // Without mipmaps the texture keeps level 0 alone (Bind samples it
    // linearly whatever it is asked): an update of a few rows of a large
    // raster then costs those rows, not the whole chain built anew.
    explicit Texture(bool mipmaps = true) : mipmaps(mipmaps) {}
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Makes the GL texture from the raster (a second call replaces it);
    // false for an empty raster or when GL refuses the size.
    bool Generate(const Raster<Pixel>& raster);
    // Uploads the raster's pixels into the texture; a raster of another
    // size than the generated one generates anew. False when not generated
    // and generation fails.
    bool Update(const Raster<Pixel>& raster);
    // Uploads `count` rows from row `first` on (clamped to the raster); the
    // whole raster as Update when the texture is not of the raster's size.
    bool UpdateRows(const Raster<Pixel>& raster, std::size_t first, std::size_t count);
    // Uploads the raster's pixels of columns [x, x + w) and rows [y, y + h)
    // (clamped to the raster) into the same texels; the whole raster as
    // Update when the texture is not of the raster's size.
    bool UpdateRect(const Raster<Pixel>& raster, std::size_t x, std::size_t y, std::size_t w, std::size_t h);
    // Enables GL_TEXTURE_2D with this texture, GL_MODULATE, and pushes one
    // texture-matrix level scaled to the raster. mipmapped: sample a
    // mip-map chain built at Generate/Update; repeat: GL_REPEAT in s and t
    // instead of clamping to the edge.
    void Bind(bool mipmapped, bool repeat);
    // Pops the level Bind pushed and disables GL_TEXTURE_2D.
    void Unbind();
    // Deletes the GL texture.
    void Release();

    explicit operator bool() const { return name != 0; }
    unsigned GetName() const { return name; }
    std::size_t GetWidth() const { return width; }
    std::size_t GetHeight() const { return height; }
    std::size_t GetTextureWidth() const { return textureWidth; }
    std::size_t GetTextureHeight() const { return textureHeight; }

private:
    void upload(const Raster<Pixel>& raster);

    bool mipmaps = true;
    unsigned name = 0;
    std::size_t width = 0, height = 0;
    std::size_t textureWidth = 0, textureHeight = 0;
    bool bound = false;
};

}  // namespace kelp
