/*
 * Hands out freed blocks before cutting new ones; a freed block's first bytes hold the link to the
 * next.
 */
#include "utilities/ChunkCarver.h"

void* ChunkCarver::take(void*& freed, std::size_t size) {
    if (freed) {
        void* memory = freed;
        freed = *static_cast<void**>(memory);
        return memory;
    }
    if (left < size) {
        // If takeChunk throws, the carver's state is unchanged.
        next = static_cast<char*>(takeChunk(chunkBytes));
        left = chunkBytes;
        taken += chunkBytes;
    }
    void* memory = next;
    next += size;
    left -= size;
    return memory;
}

void ChunkCarver::give(void*& freed, void* memory) noexcept {
    *static_cast<void**>(memory) = freed;
    freed = memory;
}
