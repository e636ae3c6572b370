// Memory for the many small arrays of one large load (the lines of a line
// set, the strips of a triangle set): while a Filling scope is open on
// this thread, PooledAllocator takes what its arrays ask for from chunks
// of whole huge pages (from allocateLargeArray) instead of the heap, so a
// load of millions of vertices in thousands of arrays costs one page
// fault per 2 MB, as one large array does, and the arrays lie in a few
// blocks. Outside a Filling scope (edits after the load) the arrays use
// the heap as with std::allocator. An array freed inside a chunk leaves
// its bytes there until the pool is cleared or destroyed: the owner keeps
// the pool alive as long as any array filled from it (declare it before
// the arrays' container).
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "utilities/LargeArrayAllocator.h"

class LargeArrayPool {
public:
    LargeArrayPool() = default;
    ~LargeArrayPool();
    LargeArrayPool(const LargeArrayPool&) = delete;
    LargeArrayPool& operator=(const LargeArrayPool&) = delete;

    // Gives every chunk back; no array filled from the pool may remain.
    void clear() noexcept;
    // Bytes the chunks hold.
    std::size_t bytes() const noexcept { return chunkBytes; }

    // Opens the pool for this thread's PooledAllocator arrays while it
    // lives, when the load expects at least a large array's worth of
    // bytes (a small load keeps its arrays on the heap: a chunk is at
    // least 2 MB).
    class Filling {
    public:
        Filling(LargeArrayPool& pool, std::size_t expectedBytes);
        ~Filling();
        Filling(const Filling&) = delete;
        Filling& operator=(const Filling&) = delete;

    private:
        LargeArrayPool* previous;
    };

    // The pool open on this thread; null when none.
    static LargeArrayPool* filling() noexcept;
    // Whether memory lies in some pool's chunk (it is never freed alone).
    static bool owns(const void* memory) noexcept;

    void* allocate(std::size_t bytes);

private:
    struct Chunk {
        char* start;
        std::size_t length;
    };
    std::vector<Chunk> chunks;
    std::size_t used = 0;  // bytes taken from the last chunk
    std::size_t chunkBytes = 0;
};

// std::allocator, but inside a Filling scope from the open pool.
template <typename T>
class PooledAllocator : public std::allocator<T> {
public:
    template <typename U>
    struct rebind {
        using other = PooledAllocator<U>;
    };

    PooledAllocator() noexcept = default;
    template <typename U>
    PooledAllocator(const PooledAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        if (LargeArrayPool* pool = LargeArrayPool::filling())
            return static_cast<T*>(pool->allocate(n * sizeof(T)));
        return std::allocator<T>::allocate(n);
    }
    void deallocate(T* memory, std::size_t n) noexcept {
        if (!LargeArrayPool::owns(memory))
            std::allocator<T>::deallocate(memory, n);
    }
};

template <typename T, typename U>
bool operator==(const PooledAllocator<T>&, const PooledAllocator<U>&) { return true; }
template <typename T, typename U>
bool operator!=(const PooledAllocator<T>&, const PooledAllocator<U>&) { return false; }

// An array that a load may fill from its pool.
template <typename T>
using PooledArray = std::vector<T, PooledAllocator<T>>;
