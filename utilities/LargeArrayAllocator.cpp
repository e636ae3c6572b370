#include "utilities/LargeArrayAllocator.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>

namespace {

constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;

std::atomic<std::size_t> bytesInUse{0};

// Whole huge pages; 0 when the size does not fit.
std::size_t hugePagesFor(std::size_t bytes) {
    if (bytes > static_cast<std::size_t>(-1) - 2 * HUGE_PAGE)
        return 0;
    return (bytes + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
}

}  // namespace

void* allocateLargeArray(std::size_t bytes) {
    const std::size_t length = hugePagesFor(bytes);
    if (length == 0)
        throw std::bad_alloc();
    // Mapped with a huge page to spare, then trimmed to the aligned part.
    void* mapped = mmap(nullptr, length + HUGE_PAGE, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto first = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t start = (first + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    if (start > first)
        munmap(mapped, start - first);
    const std::uintptr_t tail = first + length + HUGE_PAGE - (start + length);
    if (tail > 0)
        munmap(reinterpret_cast<void*>(start + length), tail);
    void* memory = reinterpret_cast<void*>(start);
    // Only advice: without huge pages the array has small ones.
    madvise(memory, length, MADV_HUGEPAGE);
    bytesInUse += length;
    return memory;
}

void releaseLargeArray(void* memory, std::size_t bytes) noexcept {
    if (!memory)
        return;
    const std::size_t length = hugePagesFor(bytes);
    munmap(memory, length);
    bytesInUse -= length;
}

std::size_t largeArrayBytesInUse() noexcept { return bytesInUse.load(); }
