// A coordinate grid reading an untrusted COORD keyword file: the header's
// dimensions, reference, backgrounds and colours, then every coordinate
// line, its directions, locations, sizes and spacings, the items made of
// them and the background quads.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/FuzzScene.h"
#include "fuzz/FuzzSupport.h"
#include "objects/CoordinateGrid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    static const bool ready = (fuzz::setUpQuietObjects(100), true);
    (void)ready;
    fuzz::quietReaders();
    static const int fd = memfd_create("coord_fuzz", 0);
    std::string file = "BEGIN COORD 1.0\n";
    file.append(reinterpret_cast<const char*>(data), size);
    const std::string path =
        fuzz::fillMemoryFile(fd, reinterpret_cast<const uint8_t*>(file.data()), file.size());
    if (path.empty())
        return 0;
    CoordinateGrid grid;
    grid.setFileName(path);
    if (grid.Load() == 0) {
        for (const CoordinateGrid::Item& item : grid.getItems())
            (void)CoordinateGrid::labelText(item.labelFormat, item.start[0]);
    }
    return 0;
}
