#include "utilities/ChunkedArrayAllocator.h"

#include <mutex>
#include <unordered_map>

#include "utilities/ChunkCarver.h"
#include "utilities/LargeArrayAllocator.h"
#include "utilities/Sanitizers.h"

namespace {

constexpr std::size_t kSmallest = std::size_t(16) << 10;
constexpr std::size_t kAlign = alignof(std::max_align_t);

struct ChunkedMemory {
    std::mutex lock;
    // Freed arrays by exact rounded size.
    std::unordered_map<std::size_t, void*> freed;
    ChunkCarver carver{LARGE_ARRAY_BYTES, allocateLargeArray};
};

// Never destroyed: arrays may be freed while the program exits.
ChunkedMemory& chunkedMemory() {
    static ChunkedMemory* memory = new ChunkedMemory;
    return *memory;
}

// Under AddressSanitizer every array comes from the heap, so that an
// overrun or a use after free is caught.
bool fromHeap(std::size_t bytes) {
    return TETHYRA_ADDRESS_SANITIZER || bytes < kSmallest || bytes >= LARGE_ARRAY_BYTES;
}

}  // namespace

void* allocateChunkedArray(std::size_t bytes) {
    if (fromHeap(bytes))
        return bytes >= LARGE_ARRAY_BYTES ? allocateLargeArray(bytes) : ::operator new(bytes);
    const std::size_t size = (bytes + kAlign - 1) & ~(kAlign - 1);
    ChunkedMemory& m = chunkedMemory();
    std::lock_guard<std::mutex> hold(m.lock);
    // The size's list is made here, so that freeing never allocates.
    return m.carver.take(m.freed[size], size);
}

void releaseChunkedArray(void* memory, std::size_t bytes) noexcept {
    if (!memory)
        return;
    if (fromHeap(bytes)) {
        if (bytes >= LARGE_ARRAY_BYTES)
            releaseLargeArray(memory, bytes);
        else
            ::operator delete(memory);
        return;
    }
    const std::size_t size = (bytes + kAlign - 1) & ~(kAlign - 1);
    ChunkedMemory& m = chunkedMemory();
    std::lock_guard<std::mutex> hold(m.lock);
    ChunkCarver::give(m.freed.find(size)->second, memory);
}
