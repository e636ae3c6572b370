// The grid description reader on arbitrary bytes: header, sections and
// their keywords, subgrids, the size caps; then painting of what was read
// with every division the file asks for (on an image capped small, so that
// a run stays quick), which must stay within a time budget however many
// divisions there are; and a save read back equal.

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "textures/Grid.h"

namespace {

// Far above what painting the capped image costs, far below what one line
// per division of a file's count would.
constexpr std::chrono::seconds gridPaintBudget{2};

int gridMemoryFile() {
    static const int fd = memfd_create("grid_fuzz", 0);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quietReaders();
    const int fd = gridMemoryFile();
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size))
        return 0;
    Grid grid;
    grid.setFileName("/proc/self/fd/" + std::to_string(fd));
    if (grid.Load() != 0)
        return 0;
    if (grid.getSubgridCount() > Grid::kMaxSubgrids)
        std::abort();
    // Painting touches only the image, whatever the lines ask for, and
    // costs the image's texels, whatever the divisions' count.
    const int w = grid.getImageWidth() % 257, h = grid.getImageHeight() % 251;
    const auto start = std::chrono::steady_clock::now();
    grid.paint(w, h);
    if (std::chrono::steady_clock::now() - start > gridPaintBudget) {
        std::fprintf(stderr, "painting %d x %d texels passed the time budget\n", w, h);
        std::abort();
    }
    // What is saved reads back with the same lines.
    const std::string saved = fuzz::ScratchFolder::get().path() + "/saved.grid";
    if (grid.Save(saved) == 0) {
        Grid again;
        again.setFileName(saved);
        if (again.Load() != 0 || again.getSubgridCount() != grid.getSubgridCount() ||
            again.getMainGrid().linewidth != grid.getMainGrid().linewidth)
            std::abort();
    }
    return 0;
}
