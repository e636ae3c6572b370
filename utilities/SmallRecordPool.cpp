#include "utilities/SmallRecordPool.h"

#include <mutex>
#include <new>

#include "utilities/ChunkCarver.h"
#include "utilities/Sanitizers.h"

namespace {

constexpr std::size_t kGrain = 8;
constexpr std::size_t kLargest = 256;
// Heap chunks below the allocator's mmap threshold, so that they count
// among the heap's blocks as every other allocation does.
constexpr std::size_t kChunk = std::size_t(64) << 10;

void* heapChunk(std::size_t bytes) { return ::operator new(bytes); }

struct SmallRecords {
    std::mutex lock;
    // Freed records by size class.
    void* freed[kLargest / kGrain + 1] = {};
    ChunkCarver carver{kChunk, heapChunk};
    std::size_t inUse = 0;
};

// Never destroyed: records may be freed while the program exits.
SmallRecords& smallRecords() {
    static SmallRecords* records = new SmallRecords;
    return *records;
}

// Under AddressSanitizer every record comes from the heap, so that an
// overrun or a use after free is caught.
bool fromHeap(std::size_t bytes) { return TETHYRA_ADDRESS_SANITIZER || bytes == 0 || bytes > kLargest; }

}  // namespace

void* allocateSmallRecord(std::size_t bytes) {
    if (fromHeap(bytes))
        return ::operator new(bytes);
    const std::size_t size = (bytes + kGrain - 1) & ~(kGrain - 1);
    SmallRecords& m = smallRecords();
    std::lock_guard<std::mutex> hold(m.lock);
    void* memory = m.carver.take(m.freed[size / kGrain], size);
    m.inUse += size;
    return memory;
}

void releaseSmallRecord(void* memory, std::size_t bytes) noexcept {
    if (!memory)
        return;
    if (fromHeap(bytes)) {
        ::operator delete(memory);
        return;
    }
    const std::size_t size = (bytes + kGrain - 1) & ~(kGrain - 1);
    SmallRecords& m = smallRecords();
    std::lock_guard<std::mutex> hold(m.lock);
    m.inUse -= size;
    ChunkCarver::give(m.freed[size / kGrain], memory);
}

std::size_t smallRecordBytesInUse() {
    SmallRecords& m = smallRecords();
    std::lock_guard<std::mutex> hold(m.lock);
    return m.inUse;
}

std::size_t smallRecordChunkBytes() {
    SmallRecords& m = smallRecords();
    std::lock_guard<std::mutex> hold(m.lock);
    return m.carver.chunkBytesTaken();
}
