// An elevation model reading an untrusted USGS DEM file: the first record's
// fixed fields and the profiles' stream, then the arrays, normals and box
// made of whatever reads.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "objects/Dtm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    fuzz::quietReaders();
    static const int fd = memfd_create("dem_fuzz", 0);
    // Models of many profiles cost time only.
    Dtm::Model model;
    std::string error;
    Dtm::parse(reinterpret_cast<const char*>(data), size, model, error);
    if (model.elevations.size() > 4000000)
        return 0;
    const std::string path = fuzz::fillMemoryFile(fd, data, size);
    if (path.empty())
        return 0;
    Dtm dtm;
    dtm.setFileName(path);
    if (dtm.Load() == 0 && dtm.getProfiles() > 0)
        dtm.getHeight(dtm.getProfiles() - 1, dtm.getProfileLength() - 1);
    return 0;
}
