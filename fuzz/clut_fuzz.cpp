// The colour-table reader on arbitrary bytes: header test, base and entry
// lines, "done", then the look-ups of the table it built.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "textures/Clut.h"

namespace {

// The file lives in memory; reopening it through /proc starts at its top.
int memoryFile() {
    static const int fd = memfd_create("clut_fuzz", 0);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = memoryFile();
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size))
        return 0;
    Clut clut;
    clut.setFileName("/proc/self/fd/" + std::to_string(fd));
    if (clut.Load() != 0)
        return 0;
    const int count = clut.count();
    for (int i = -1; i <= count; ++i) {
        clut.entryAt(i);
        clut.colourAt(i);
    }
    if (count > 0) {
        const double values[] = {clut.getMin(), clut.getMax(), 0.5 * (clut.getMin() + clut.getMax()),
                                 -1e300, 1e300};
        for (double v : values) {
            clut.findEntryAtOrAbove(v);
            clut.componentAt(v, 3);
        }
        clut.moveEntry(clut.entryAt(0));
        clut.deleteEntry(clut.entryAt(-1));
    }
    return 0;
}
