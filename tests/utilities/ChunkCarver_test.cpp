// The pools' shared core, used directly so that its lists are tested also
// where the pools themselves take every block from the heap (under
// AddressSanitizer): blocks keep their contents side by side in a chunk,
// a freed block serves the next taken from its list, last freed first,
// and a block that does not fit the rest of a chunk starts a new one.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "utilities/ChunkCarver.h"

namespace {

constexpr std::size_t kChunk = 256;
std::vector<std::unique_ptr<char[]>> chunks;

void* testChunk(std::size_t bytes) {
    chunks.emplace_back(new char[bytes]);
    return chunks.back().get();
}

TEST(ChunkCarver, BlocksAreCutInTurnReusedLastFreedFirstAndSpillIntoANewChunk) {
    chunks.clear();
    ChunkCarver carver(kChunk, testChunk);
    void* small = nullptr;
    void* large = nullptr;
    // Three 64-byte blocks side by side in the first chunk, each written whole.
    std::vector<char*> blocks;
    for (int k = 0; k < 3; ++k) {
        blocks.push_back(static_cast<char*>(carver.take(small, 64)));
        std::memset(blocks.back(), 'a' + k, 64);
    }
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(blocks[1], blocks[0] + 64);
    EXPECT_EQ(blocks[2], blocks[1] + 64);
    EXPECT_EQ(carver.chunkBytesTaken(), kChunk);

    // Freed blocks come back from their own list, the last freed first;
    // the block between them keeps its contents.
    ChunkCarver::give(small, blocks[0]);
    ChunkCarver::give(small, blocks[2]);
    EXPECT_EQ(carver.take(small, 64), blocks[2]);
    EXPECT_EQ(carver.take(small, 64), blocks[0]);
    EXPECT_EQ(small, nullptr);
    EXPECT_EQ(blocks[1][0], 'b');
    EXPECT_EQ(blocks[1][63], 'b');

    // 64 bytes are left in the first chunk: a 128-byte block from another
    // list starts a second chunk, and the next 64-byte block is cut there.
    char* wide = static_cast<char*>(carver.take(large, 128));
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(wide, chunks[1].get());
    EXPECT_EQ(carver.take(small, 64), wide + 128);
    EXPECT_EQ(carver.chunkBytesTaken(), 2 * kChunk);
}

}  // namespace
