// A triangle data set read from untrusted input: the header (fill, normals
// with their columns and scale, fans, the shared keywords), the records
// (NEW counts, short files, per-record words, normal columns of any
// length), then the set saved, read back and compared.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "geodata/DataTriangles.h"

namespace {

int memoryFile() {
    static const int fd = memfd_create("gdt_fuzz", 0);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* quiet = std::freopen("/dev/null", "w", stdout);
    fuzz::quietReaders();
    (void)quiet;
    const std::string path = fuzz::fillMemoryFile(memoryFile(), data, size);
    if (path.empty())
        return 0;
    DataTriangles set;
    set.setFileName(path);
    if (set.Load() != 0)
        return 0;
    set.setHeightExaggeration(3.0f);
    const std::filesystem::path saved =
        std::filesystem::path(fuzz::ScratchFolder::get().path()) / "saved.gdt";
    if (set.SaveAs(saved) == 0) {
        DataTriangles again;
        again.setFileName(saved);
        again.Load();
        if (again.getNumRecords() != set.getNumRecords())
            std::abort();
        for (int i = 0; i < set.getNumRecords(); ++i)
            if (again.getRecord(i)->count != set.getRecord(i)->count)
                std::abort();
    }
    set.setHeightExaggeration(1.0f);
    return 0;
}
