// Raster files as they come: the file type is sniffed from the bytes, so
// every reader (Netpbm plain and raw, JPEG, SGI, TIFF and BigTIFF, the raw
// grey form and the compiled-out ones) is reached from one input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "wq/Wq_Raster.h"

namespace {

// Reads every byte of a loaded image, so that a short buffer shows.
unsigned checksum(const Wq_Raster& raster) {
    const std::size_t bytes = std::size_t(raster.GetWidth()) * raster.GetHeight() * 4;
    const unsigned char* data = raster.GetData();
    unsigned sum = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        sum += data[i];
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ScratchFolder& scratch = fuzz::ScratchFolder::get();
    const std::string path = scratch.write("image", data, size);

    Wq_Raster::FindRasterType(path.c_str());
    int w = 0, h = 0;
    Wq_Raster sizer;
    sizer.GetSize(path.c_str(), w, h);

    Wq_Raster raster;
    if (raster.LoadFromFile(path.c_str()) == 0 && raster.HasImage()) {
        volatile unsigned sum = checksum(raster);
        (void)sum;
        // The loaded image through the memory and halving paths, kept to
        // small images so that the fuzzer stays fast.
        const std::size_t pixels = std::size_t(raster.GetWidth()) * raster.GetHeight();
        if (pixels <= (1u << 16)) {
            std::vector<unsigned char> packed(pixels * 4);
            for (int type : {WQR_RGB, WQR_RGBA, WQR_BGR, WQR_ABGR})
                raster.SaveToMemory(packed.data(), type);
            Wq_Raster copy(raster);
            if (raster.GetWidth() >= 2 && raster.GetHeight() >= 2) {
                const float black[4] = {0, 0, 0, 1};
                Wq_Raster half(raster.GetWidth() / 2, raster.GetHeight() / 2, black, WQR_RGBA);
                raster.Halve(half);
            }
        }
        // A second load into a raster that holds an image.
        raster.LoadFromFile(path.c_str());
    }
    // The constructor form, which frees a partial image on failure.
    Wq_Raster constructed(path.c_str());
    return 0;
}
