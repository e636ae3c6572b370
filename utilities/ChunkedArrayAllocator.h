// An allocator for arrays that are made and freed by the hundred at a few
// fixed sizes (the handler table of every tile a gridder grows): they are
// cut from 2 MB chunks of huge pages (allocateLargeArray), so that filling
// hundreds of them faults once per 2 MB instead of once per 4 KB page, and
// a freed array waits for the next array of its exact size. The chunks
// stay with the program. Arrays of 2 MB or more get memory of their own,
// arrays under 16 KB come from the heap, as with std::allocator.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

// Memory for `bytes`, aligned for any scalar; throws std::bad_alloc.
void* allocateChunkedArray(std::size_t bytes);
// Gives back what allocateChunkedArray(bytes) returned.
void releaseChunkedArray(void* memory, std::size_t bytes) noexcept;

template <typename T>
class ChunkedArrayAllocator : public std::allocator<T> {
public:
    template <typename U>
    struct rebind {
        using other = ChunkedArrayAllocator<U>;
    };

    ChunkedArrayAllocator() noexcept = default;
    template <typename U>
    ChunkedArrayAllocator(const ChunkedArrayAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(allocateChunkedArray(n * sizeof(T)));
    }
    void deallocate(T* memory, std::size_t n) noexcept { releaseChunkedArray(memory, n * sizeof(T)); }
};

template <typename T, typename U>
bool operator==(const ChunkedArrayAllocator<T>&, const ChunkedArrayAllocator<U>&) { return true; }
template <typename T, typename U>
bool operator!=(const ChunkedArrayAllocator<T>&, const ChunkedArrayAllocator<U>&) { return false; }
