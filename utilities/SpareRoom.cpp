#include "utilities/SpareRoom.h"

#include <sys/mman.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

SpareRoom::SpareRoom(std::size_t wanted, std::size_t least) {
    for (std::size_t bytes = wanted; bytes >= least && bytes > 0; bytes /= 2) {
        void* mapped =
            mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (mapped != MAP_FAILED) {
            place = mapped;
            size = bytes;
            return;
        }
    }
}

SpareRoom::~SpareRoom() { release(); }

void SpareRoom::release() {
    if (!place)
        return;
    munmap(place, size);
    place = nullptr;
    size = 0;
}

void SpareRoom::giveBackFreed() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
