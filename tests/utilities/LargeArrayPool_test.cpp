// A large load's small arrays come from the pool's huge-page chunks and
// stay valid until the pool goes; a small load, and every array made
// outside a load, stays on the heap. Arrays freed or grown in a chunk
// never reach the heap's free (ASan would report it).

#include <gtest/gtest.h>

#include "utilities/LargeArrayPool.h"

namespace {

TEST(LargeArrayPool, LargeLoadsFillChunksSmallLoadsAndEditsUseTheHeap) {
    const std::size_t before = largeArrayBytesInUse();
    {
        LargeArrayPool pool;
        PooledArray<double> small, first, second, grown, edited;
        {
            const LargeArrayPool::Filling filling(pool, 1000);
            small.assign(100, 1.0);
        }
        EXPECT_FALSE(LargeArrayPool::owns(small.data()));
        EXPECT_EQ(pool.bytes(), 0u);
        {
            const LargeArrayPool::Filling filling(pool, LARGE_ARRAY_BYTES);
            first.assign(100, 2.0);
            second.assign(300000, 3.0);  // more than the first chunk's rest
            grown.assign(10, 4.0);
            grown.resize(20, 5.0);       // the first block stays behind in the chunk
        }
        EXPECT_TRUE(LargeArrayPool::owns(first.data()));
        EXPECT_TRUE(LargeArrayPool::owns(second.data()));
        EXPECT_TRUE(LargeArrayPool::owns(grown.data()));
        EXPECT_GE(pool.bytes(), 100 * sizeof(double) + 300000 * sizeof(double));
        EXPECT_EQ(largeArrayBytesInUse(), before + pool.bytes());
        // An edit after the load moves the array to the heap.
        edited = first;
        first.insert(first.begin(), 9.0);
        EXPECT_FALSE(LargeArrayPool::owns(first.data()));
        EXPECT_FALSE(LargeArrayPool::owns(edited.data()));
        EXPECT_EQ(first.front(), 9.0);
        EXPECT_EQ(first.back(), 2.0);
        EXPECT_EQ(second.back(), 3.0);
        EXPECT_EQ(grown[9], 4.0);
        EXPECT_EQ(grown[19], 5.0);
        second.clear();
        second.shrink_to_fit();
    }
    EXPECT_EQ(largeArrayBytesInUse(), before);
}

}  // namespace
