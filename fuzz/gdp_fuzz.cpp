// A point data set read from untrusted input: the header (every shared and
// point keyword, in any order, with any counts), the records (short,
// missing columns, bad glyphs and codes), then the set saved and read back.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "geodata/DataPoints.h"

namespace {

int memoryFile() {
    static const int fd = memfd_create("gdp_fuzz", 0);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Messages of refused input are expected; keep them out of the log.
    static FILE* quiet = std::freopen("/dev/null", "w", stdout);
    fuzz::quietReaders();
    (void)quiet;
    const std::string path = fuzz::fillMemoryFile(memoryFile(), data, size);
    if (path.empty())
        return 0;
    DataPoints points;
    points.setFileName(path);
    if (points.Load() != 0)
        return 0;
    // Saved and read back: whatever was read must write and read again.
    const std::filesystem::path saved =
        std::filesystem::path(fuzz::ScratchFolder::get().path()) / "saved.gdp";
    if (points.SaveAs(saved) == 0) {
        DataPoints again;
        again.setFileName(saved);
        again.Load();
        if (again.getNumRecords() != points.getNumRecords())
            std::abort();
    }
    return 0;
}
