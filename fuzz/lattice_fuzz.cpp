// The lattice description reader on arbitrary bytes: header, contexts and
// their keywords (a keyword out of its place fails the load instead of
// ending the program), lattices, jitters, styles, filters and the caps;
// then a save read back with the same lattices. Drawing the tile needs a
// GL context and is left to the texture tests.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "textures/LatTexture.h"

namespace {

int latticeMemoryFile() {
    static const int fd = memfd_create("lattice_fuzz", 0);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quietReaders();
    const int fd = latticeMemoryFile();
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size))
        return 0;
    LatTexture texture;
    texture.setFileName("/proc/self/fd/" + std::to_string(fd));
    if (texture.Load() != 0)
        return 0;
    if (texture.getLatticeCount() > LatTexture::kMaxLattices)
        std::abort();
    const std::string saved = fuzz::ScratchFolder::get().path() + "/saved.lat";
    if (texture.Save(saved) == 0) {
        LatTexture again;
        again.setFileName(saved);
        if (again.Load() != 0 || again.getLatticeCount() != texture.getLatticeCount() ||
            again.getFilterType() != texture.getFilterType())
            std::abort();
    }
    return 0;
}
