// The core library's image loader on arbitrary bytes: PNG, JPEG and TIFF
// told by content, sizes checked before allocating.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "kelp/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kelp::Image image;
    if (image.LoadFromMemory(data, size)) {
        const auto& raster = image.GetRaster();
        if (!raster || raster->size() != raster->width() * raster->height() || raster->empty())
            std::abort();
    }
    return 0;
}
