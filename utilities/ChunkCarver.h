// The core the project's pools share: blocks cut from large chunks with a
// bump pointer, and freed blocks kept on lists threaded through the blocks
// themselves, one list per size the owner chooses. A chunk is never given
// back, and the rest of a chunk too small for the next block stays unused.
// Not locked: its owner holds its own lock around every call.
#pragma once

#include <cstddef>

class ChunkCarver {
public:
    using TakeChunk = void* (*)(std::size_t bytes);

    // Chunks of `chunkBytes` from `takeChunk`, which throws std::bad_alloc.
    ChunkCarver(std::size_t chunkBytes, TakeChunk takeChunk) : chunkBytes(chunkBytes), takeChunk(takeChunk) {}

    // A block of `size` bytes (rounded by the owner, at least a pointer's
    // and at most a chunk's): the first on `freed`, else cut from the chunk.
    void* take(void*& freed, std::size_t size);
    // Puts `memory` at the head of `freed`.
    static void give(void*& freed, void* memory) noexcept;
    // Bytes of chunks taken so far.
    std::size_t chunkBytesTaken() const { return taken; }

private:
    std::size_t chunkBytes;
    TakeChunk takeChunk;
    char* next = nullptr;
    std::size_t left = 0;
    std::size_t taken = 0;
};
