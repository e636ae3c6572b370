// A ZELK file whose PROJECT line names the bilinear method, read from
// untrusted bytes: the first byte chooses the tile's header (projection
// named or chosen, target counts or cell size) and the rest is the
// CONVERSION_GRID section that follows the PROJECT line; the converted
// tile's queries then run over whatever loaded.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/pose/BilinearInterpolation.h"
#include "fuzz/FuzzScene.h"
#include "fuzz/FuzzSupport.h"
#include "objects/Zelk.h"

namespace {

int conversionMemoryFile() {
    static const int fd = memfd_create("conversion_grid_fuzz", 0);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    static const bool ready = [] {
        fuzz::setUpQuietObjects(1000);
        std::freopen("/dev/null", "w", stdout);
        fuzz::quietReaders();
        BilinearInterpolation::defaultMethod();
        return true;
    }();
    (void)ready;
    const uint8_t control = data[0];
    ++data;
    --size;

    // The target is kept small: fixed counts with the cell size left to
    // the bounds, or a cell size of a tenth of a degree or more.
    static const char* const headers[] = {
        "BEGIN ZELK 1.1\nCOLS_ROWS 40 30\nPROJECT AUTO BILINEAR\n",
        "BEGIN ZELK 1.1\nCOLS_ROWS 25 25\nPROJECT ZONE19 BILINEAR extra words\n",
        "BEGIN ZELK 1.1\nCOLS_ROWS 16 16\nPROJECT NORTH BILINEAR\n",
        "BEGIN ZELK 1.1\nCOLS_ROWS 20 10\nPROJECT AUTO CENTER -70 42 -5 BILINEAR\n",
    };
    std::string file = headers[control & 3];
    file.append(reinterpret_cast<const char*>(data), size);
    const std::string path = fuzz::fillMemoryFile(conversionMemoryFile(),
                                                  reinterpret_cast<const uint8_t*>(file.data()), file.size());
    if (path.empty())
        return 0;
    Zelk tile;
    tile.setFileName(path);
    if (tile.Load() == 0 && tile.hasHeights()) {
        BBox box;
        tile.getBBox(box);
        for (double f : {0.0, 0.25, 0.5, 1.0})
            tile.getHeight(box.w + f * (box.e - box.w), box.s + f * (box.n - box.s));
        tile.hasDataInRect(box.w, box.s, box.e, box.n);
    }
    return 0;
}
