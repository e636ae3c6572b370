// The world-file reader of image textures on arbitrary bytes: six numbers,
// the rotation and pixel-size checks and the word after them, then the
// placement of a small image beside the file.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "kelp/Image.h"
#include "textures/ImageMap.h"

namespace {

// The scratch folder holding w.tif (a 2 x 2 image) and w.tfw, a link to
// the file in memory that each input is written to.
struct Fixture {
    int fd = -1;
    std::string worldFile;
    Fixture() {
        fd = memfd_create("worldfile_fuzz", 0);
        if (fd < 0)
            return;
        fuzz::ScratchFolder& scratch = fuzz::ScratchFolder::get();
        auto raster = std::make_shared<kelp::Raster<kelp::Pixel>>(2, 2);
        raster->fill(kelp::Pixel(10, 20, 30, 255));
        kelp::Image(raster).Save(scratch.path() + "/w.tif");
        worldFile = scratch.link("w.tfw", fd);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fixture;
    if (fixture.worldFile.empty() || ftruncate(fixture.fd, 0) != 0 ||
        pwrite(fixture.fd, data, size, 0) != ssize_t(size))
        return 0;
    ImageMap texture;
    texture.setFileName(fixture.worldFile);
    if (texture.Load() == 0) {
        // Placement stays finite and positive.
        if (!(texture.getPixelSizeX() > 0) || !(texture.getPixelSizeY() > 0))
            std::abort();
    }
    return 0;
}
