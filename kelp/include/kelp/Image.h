// An RGBA image held in a shared pixel raster, row 0 at the bottom (the
// order OpenGL reads and draws). Loads PNG, JPEG and TIFF files, the format
// told by the file's first bytes; saves by the extension of the path.
#pragma once

#include "kelp/Pixel.h"
#include "kelp/Raster.h"
#include "kelp/RasterContainer.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelp {

class Image : public RasterContainer<Pixel> {
public:
    enum Format { UNKNOWN = 0, PNG, JPEG, TIFF };

    Image() = default;
    explicit Image(RasterPtr raster) : RasterContainer<Pixel>(std::move(raster)) {}

    // Replaces the raster by the file's image; false (raster unchanged,
    // reason in GetError) when the file is missing, of another format,
    // damaged or larger than the raster caps.
    bool Load(const std::string& path);
    // The same from bytes in memory.
    bool LoadFromMemory(const std::uint8_t* bytes, std::size_t length);
    // Writes the raster as PNG (.png), JPEG (.jpg, .jpeg) or TIFF (.tif,
    // .tiff), extension case-insensitive, to a temporary name beside the
    // path renamed into place; false when there is nothing to save, the
    // extension is unknown or writing fails.
    bool Save(const std::string& path) const;

    static Format DetectFormat(const std::uint8_t* bytes, std::size_t length);

    std::size_t GetWidth() const { return raster ? raster->width() : 0; }
    std::size_t GetHeight() const { return raster ? raster->height() : 0; }
    const std::string& GetError() const { return error; }

private:
    mutable std::string error;
};

}  // namespace kelp
