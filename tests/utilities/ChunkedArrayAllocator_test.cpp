// Arrays of a gridder's tile tables, made and freed by the hundred: each
// keeps its own contents whatever its neighbours in a chunk do, a freed
// one serves the next array of its size, and sizes outside the chunked
// range (tiny, 2 MB and more) work the same.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/Sanitizers.h"
#include "utilities/ChunkedArrayAllocator.h"

namespace {

using ChunkedTable = std::vector<uint64_t, ChunkedArrayAllocator<uint64_t>>;

TEST(ChunkedArrayAllocator, ArraysKeepTheirContentsAndFreedOnesServeTheirSize) {
    // 101 x 101 pointers, a tile's table; a chunk holds 25 of them.
    const size_t cells = 101 * 101;
    std::vector<ChunkedTable> tables;
    for (uint64_t t = 0; t < 60; ++t)
        tables.emplace_back(cells, t);
    // Every other one freed and made again, written with new contents.
    std::vector<const uint64_t*> freedAt;
    for (size_t t = 0; t < tables.size(); t += 2) {
        freedAt.push_back(tables[t].data());
        ChunkedTable().swap(tables[t]);
    }
    for (size_t t = 0; t < tables.size(); t += 2)
        tables[t].assign(cells, 1000 + t);
    for (size_t t = 0; t < tables.size(); ++t) {
        const uint64_t want = t % 2 ? t : 1000 + t;
        for (size_t k = 0; k < cells; k += 97)
            ASSERT_EQ(tables[t][k], want) << "table " << t << " cell " << k;
        ASSERT_EQ(tables[t].back(), want) << "table " << t;
    }
    if (!TETHYRA_ADDRESS_SANITIZER) {
        // The arrays made again lie where freed ones lay.
        size_t reused = 0;
        for (size_t t = 0; t < tables.size(); t += 2)
            for (const uint64_t* at : freedAt)
                reused += tables[t].data() == at;
        EXPECT_EQ(reused, freedAt.size());
    }
    // A tiny array and one of several megabytes.
    ChunkedTable tiny(3, 7), huge(600000, 9);
    EXPECT_EQ(tiny[2], 7u);
    EXPECT_EQ(huge[599999], 9u);
    tiny.resize(5000, 8);  // grows into the chunked range
    EXPECT_EQ(tiny[2], 7u);
    EXPECT_EQ(tiny[4999], 8u);
}

}  // namespace
