// The colour-table reader on arbitrary bytes: header test, base and entry
// lines in any order, "done", then the look-ups of the table it built,
// which must hold its entries by value, each value once.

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
    const ClutEntry* previous = nullptr;
    for (int i = -1; i <= count; ++i) {
        const ClutEntry* entry = clut.entryAt(i);
        clut.colourAt(i);
        // Whatever order the file gave, the table is by value, each once.
        if (i >= 0 && i < count) {
            if (!entry || (previous && !(previous->value < entry->value)))
                __builtin_trap();
            previous = entry;
        }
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
