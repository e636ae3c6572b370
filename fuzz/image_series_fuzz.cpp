// The netCDF image-series reader on arbitrary bytes. The header check and
// netCDF's own parse of the bytes in memory (nc_open_mem) turn most inputs
// away cheaply; what it accepts is handed to the image texture's reader, which
// checks dimensions, variable types and shapes and the sizes the file
// claims before it allocates, and reads the first image and the times.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzNetcdf.h"
#include "fuzz/FuzzSupport.h"
#include "textures/ImageMap.h"

namespace {

// s.nc in the scratch folder, a link to the file in memory that each input
// is written to: the reader takes the kind from the extension.
struct Fixture {
    int fd = -1;
    std::string series;
    Fixture() {
        fd = memfd_create("image_series_fuzz", 0);
        if (fd >= 0)
            series = fuzz::ScratchFolder::get().link("s.nc", fd);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fixture;
    if (fixture.series.empty() || size == 0)
        return 0;
    if (!fuzz::netcdfOpens(data, size))
        return 0;
    if (ftruncate(fixture.fd, 0) != 0 || pwrite(fixture.fd, data, size, 0) != ssize_t(size))
        return 0;
    ImageMap texture;
    texture.setFileName(fixture.series);
    if (texture.Load() == 0) {
        for (double t : {-1e300, 0.0, 15.0, 1e300})
            texture.timeIndexFor(t);
        if (texture.getPixels() == nullptr || texture.getImageWidth() <= 0)
            std::abort();
    }
    return 0;
}
