/*
 * Hands out memory by moving an offset through the newest chunk and maps another chunk when the
 * rest is too short. Filling sets a pointer that belongs to its thread, while the table of chunks
 * is shared by all pools and threads under chunkLock.
 */
#include "utilities/LargeArrayPool.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>

namespace {

thread_local LargeArrayPool* openPool = nullptr;

// Every pool's chunks, by start, for owns(); the count lets the common
// case (no chunk anywhere) skip the lock.
std::mutex chunkLock;
std::map<const char*, std::size_t, std::less<>>& chunkTable() {
    // Never deleted, so arrays and pools destroyed at program exit can still use it.
    static auto* table = new std::map<const char*, std::size_t, std::less<>>();
    return *table;
}
std::atomic<std::size_t> chunkCount{0};

// Chunks double from one huge page to 8 MB: a load's last chunk leaves
// little unused.
constexpr std::size_t FIRST_CHUNK = LARGE_ARRAY_BYTES;
constexpr std::size_t LARGEST_CHUNK = std::size_t(8) << 20;
constexpr std::size_t ALIGNMENT = alignof(std::max_align_t);

}  // namespace

LargeArrayPool::~LargeArrayPool() { clear(); }

void LargeArrayPool::clear() noexcept {
    // The table entry goes before the memory does, because the system may hand the same address
    // out again once it is unmapped.
    for (const Chunk& chunk : chunks) {
        {
            std::lock_guard<std::mutex> hold(chunkLock);
            chunkTable().erase(chunk.start);
            --chunkCount;
        }
        releaseLargeArray(chunk.start, chunk.length);
    }
    chunks.clear();
    used = 0;
    chunkBytes = 0;
}

void* LargeArrayPool::allocate(std::size_t bytes) {
    // With an alignment of 16, 20 bytes become 32 and 0 bytes become 16.
    bytes = std::max<std::size_t>((bytes + ALIGNMENT - 1) & ~(ALIGNMENT - 1), ALIGNMENT);
    if (chunks.empty() || chunks.back().length - used < bytes) {
        const std::size_t next =
            chunks.empty() ? FIRST_CHUNK : std::min(2 * chunks.back().length, LARGEST_CHUNK);
        const std::size_t length = std::max(next, bytes);
        // Room is made first, so that push_back cannot throw after the chunk has been mapped and
        // entered in the table.
        chunks.reserve(chunks.size() + 1);
        char* start = static_cast<char*>(allocateLargeArray(length));
        try {
            std::lock_guard<std::mutex> hold(chunkLock);
            chunkTable().emplace(start, length);
        } catch (...) {
            releaseLargeArray(start, length);
            throw;
        }
        chunks.push_back({start, length});
        ++chunkCount;
        used = 0;
        chunkBytes += length;
    }
    char* memory = chunks.back().start + used;
    used += bytes;
    return memory;
}

LargeArrayPool::Filling::Filling(LargeArrayPool& pool, std::size_t expectedBytes)
    : previous(openPool) {
    if (expectedBytes >= LARGE_ARRAY_BYTES)
        openPool = &pool;
}

LargeArrayPool::Filling::~Filling() { openPool = previous; }

LargeArrayPool* LargeArrayPool::filling() noexcept { return openPool; }

bool LargeArrayPool::owns(const void* memory) noexcept {
    if (!memory || chunkCount.load(std::memory_order_relaxed) == 0)
        return false;
    const char* at = static_cast<const char*>(memory);
    std::lock_guard<std::mutex> hold(chunkLock);
    const auto& table = chunkTable();
    // Chunks do not overlap, so only the last one starting at or before the address can hold it.
    auto after = table.upper_bound(at);
    if (after == table.begin())
        return false;
    --after;
    return at < after->first + after->second;
}
