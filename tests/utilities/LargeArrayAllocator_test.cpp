// Arrays of millions of elements get huge-page memory of their own; small
// ones stay in the heap, and contents survive growth across the boundary.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "utilities/LargeArrayAllocator.h"

namespace {

constexpr std::size_t HUGE_PAGE_BYTES = std::size_t(2) << 20;

TEST(LargeArrayAllocator, LargeArraysHaveAlignedHugePagesAndGiveThemBack) {
    // The count covers the whole process, so the checks compare with this starting value instead
    // of zero.
    const std::size_t before = largeArrayBytesInUse();
    {
        std::vector<double, LargeArrayAllocator<double>> small(1000, 2.5);
        EXPECT_EQ(largeArrayBytesInUse(), before);

        // Eleven huge pages hold only 23 068 672 bytes, so the 24 000 000 needed here round up to
        // twelve.
        std::vector<double, LargeArrayAllocator<double>> large(3000000, 1.5);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(large.data()) % HUGE_PAGE_BYTES, 0u);
        // 24 000 000 bytes in twelve huge pages.
        EXPECT_EQ(largeArrayBytesInUse(), before + 12 * HUGE_PAGE_BYTES);
        EXPECT_EQ(large.front(), 1.5);
        EXPECT_EQ(large.back(), 1.5);
        EXPECT_EQ(small.back(), 2.5);
    }
    EXPECT_EQ(largeArrayBytesInUse(), before);
}

TEST(LargeArrayAllocator, GrowthAcrossTheBoundaryKeepsEveryElement) {
    const std::size_t before = largeArrayBytesInUse();
    {
        std::vector<std::uint32_t, LargeArrayAllocator<std::uint32_t>> values;
        // No reserve: the vector has to reallocate repeatedly on its way to 8 000 000 bytes,
        // moving its elements from the heap into huge pages.
        for (std::uint32_t i = 0; i < 2000000; ++i)
            values.push_back(i * 7u);
        EXPECT_GT(largeArrayBytesInUse(), before);
        for (std::uint32_t i = 0; i < 2000000; i += 9973)
            ASSERT_EQ(values[i], i * 7u);
        // Shrinking the size alone keeps the capacity; shrink_to_fit then moves the ten elements
        // left back to the heap, which releases the huge pages.
        values.resize(10);
        values.shrink_to_fit();
        EXPECT_EQ(largeArrayBytesInUse(), before);
        EXPECT_EQ(values[9], 63u);
    }
    EXPECT_EQ(largeArrayBytesInUse(), before);
}

}  // namespace
