// A terrain tile reading an untrusted ZELK file: the first byte chooses
// whether the rest is the whole file (text or binary, as its header says)
// or binary row data behind a fixed partial-row header; the tile's queries
// then run over whatever loaded.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "objects/Zelk.h"

namespace {

int memoryFile() {
    static const int fd = memfd_create("zelk_fuzz", 0);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t control = data[0];
    ++data;
    --size;
    static FILE* quiet = std::freopen("/dev/null", "w", stdout);
    fuzz::quietReaders();
    (void)quiet;

    std::string file;
    if (control & 1)
        file = "BEGIN ZELK 1.1\nCOLS_ROWS 4 3\nCELLSIZE 2\nSHAPE PARTIAL\nBINARY\nLOCAL_ORIGIN 0 0 0\n";
    file.append(reinterpret_cast<const char*>(data), size);
    const std::string path =
        fuzz::fillMemoryFile(memoryFile(), reinterpret_cast<const uint8_t*>(file.data()), file.size());
    if (path.empty())
        return 0;
    Zelk tile;
    tile.setFileName(path);
    if (tile.Load() == 0 && tile.hasHeights()) {
        const double size = tile.getCellSize();
        for (double f : {-1.5, 0.0, 0.5, 1.99, 3.0, 1e12})
            tile.getHeight(f * size, f * size);
        tile.getCellHeight(size, size);
        tile.hasDataInRect(-1e300, -1e300, 1e300, 1e300);
        FILE* sink = std::fopen("/dev/null", "w");
        if (sink) {
            tile.writeKeywords(sink);
            std::fclose(sink);
        }
    }
    return 0;
}
