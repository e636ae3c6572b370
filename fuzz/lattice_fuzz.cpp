// The lattice description reader on arbitrary bytes: header, contexts and
// their keywords (a keyword out of its place fails the load instead of
// ending the program), lattices, jitters, styles, filters and the caps;
// then the placing of every element of a tile (capped small, so that a run
// stays quick) with every row and column the file asks for, which must
// stay within a cell a texel and a time budget; then a save read back with
// the same lattices. Drawing the elements needs a GL context and is left
// to the texture tests.

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "textures/LatTexture.h"

namespace {

// Far above what placing the capped tile's cells costs, far below what one
// element per cell of a file's rows and columns would.
constexpr std::chrono::seconds latticePlaceBudget{2};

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
    const int w = texture.getImageWidth() % 257, h = texture.getImageHeight() % 251;
    const auto start = std::chrono::steady_clock::now();
    const long placed = texture.placeElements(w, h, [](const Lattice&, float, float, float) {});
    if (placed > long(LatTexture::kMaxLattices) * (w > 1 ? w : 1) * (h > 1 ? h : 1)) {
        std::fprintf(stderr, "%ld elements on a tile of %d x %d texels\n", placed, w, h);
        std::abort();
    }
    if (std::chrono::steady_clock::now() - start > latticePlaceBudget) {
        std::fprintf(stderr, "placing %ld elements passed the time budget\n", placed);
        std::abort();
    }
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
