// An allocator for arrays of millions of elements (a point set's
// coordinates and colours, a terrain grid's heights and normals): an array
// of at least LARGE_ARRAY_BYTES gets memory of its own from the system in
// whole 2 MB huge pages (aligned, its length rounded up to them, advised
// for transparent huge pages), so that its first touch costs one fault per
// 2 MB instead of one per 4 KB page (and drawing walks it with fewer TLB
// misses); at most one huge page is left over per array. Smaller arrays
// come from the heap as with std::allocator. Freed large arrays go back to
// the system at once.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

// The size from which an array gets memory of its own.
constexpr std::size_t LARGE_ARRAY_BYTES = std::size_t(2) << 20;

// Memory of `bytes` (at least LARGE_ARRAY_BYTES), start aligned to 2 MB;
// throws std::bad_alloc when the system has none.
void* allocateLargeArray(std::size_t bytes);
// Gives back what allocateLargeArray(bytes) returned.
void releaseLargeArray(void* memory, std::size_t bytes) noexcept;
// Bytes held in large arrays now, program-wide (they are not in the
// heap's own figures).
std::size_t largeArrayBytesInUse() noexcept;

template <typename T>
class LargeArrayAllocator : public std::allocator<T> {
public:
    template <typename U>
    struct rebind {
        using other = LargeArrayAllocator<U>;
    };

    LargeArrayAllocator() noexcept = default;
    template <typename U>
    LargeArrayAllocator(const LargeArrayAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        if (n * sizeof(T) < LARGE_ARRAY_BYTES)
            return std::allocator<T>::allocate(n);
        return static_cast<T*>(allocateLargeArray(n * sizeof(T)));
    }
    void deallocate(T* memory, std::size_t n) noexcept {
        if (n * sizeof(T) < LARGE_ARRAY_BYTES)
            std::allocator<T>::deallocate(memory, n);
        else
            releaseLargeArray(memory, n * sizeof(T));
    }
};

template <typename T, typename U>
bool operator==(const LargeArrayAllocator<T>&, const LargeArrayAllocator<U>&) { return true; }
template <typename T, typename U>
bool operator!=(const LargeArrayAllocator<T>&, const LargeArrayAllocator<U>&) { return false; }
