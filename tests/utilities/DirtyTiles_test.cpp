// The changed parts of an image as tiles: every pixel marked is covered
// once by the rectangles given back, rows of tiles alike are one
// rectangle, the image's edges cut them, and marks repeated any number of
// times cost the tiles marked.

#include "utilities/DirtyTiles.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// How many of the rectangles cover each pixel of a w x h image.
std::vector<int> dirtyCoverCounts(const std::vector<DirtyTiles::Rect>& rects, int w, int h) {
    std::vector<int> counts(std::size_t(w) * h, 0);
    for (const DirtyTiles::Rect& rect : rects) {
        EXPECT_GE(rect.x, 0);
        EXPECT_GE(rect.y, 0);
        EXPECT_LE(rect.x + rect.width, w);
        EXPECT_LE(rect.y + rect.height, h);
        EXPECT_GT(rect.width, 0);
        EXPECT_GT(rect.height, 0);
        for (int y = rect.y; y < rect.y + rect.height; ++y)
            for (int x = rect.x; x < rect.x + rect.width; ++x)
                ++counts[std::size_t(y) * w + x];
    }
    return counts;
}

TEST(DirtyTiles, CoverEveryMarkedPixelOnceWithinTheImage) {
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        const int w = 50 + int(random() % 300), h = 50 + int(random() % 300);
        DirtyTiles tiles(16);
        std::vector<char> marked(std::size_t(w) * h, 0);
        for (int k = 0; k < 30; ++k) {
            const int x0 = int(random() % w) - 10, y0 = int(random() % h) - 10;
            const int x1 = x0 + int(random() % 60), y1 = y0 + int(random() % 60);
            tiles.add(x0, y0, x1, y1);
            for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
                for (int x = std::max(0, x0); x < std::min(w, x1); ++x)
                    marked[std::size_t(y) * w + x] = 1;
        }
        const std::vector<int> counts = dirtyCoverCounts(tiles.rects(w, h), w, h);
        std::size_t covered = 0;
        for (std::size_t i = 0; i < counts.size(); ++i) {
            ASSERT_LE(counts[i], 1) << "pixel " << i << " covered twice in round " << round;
            if (marked[i])
                ASSERT_EQ(counts[i], 1) << "marked pixel " << i << " left out in round " << round;
            covered += std::size_t(counts[i]);
        }
        EXPECT_EQ(tiles.area(w, h), covered);
    }
}

TEST(DirtyTiles, AStripIsOneRectangleAndRepeatsCostNothing) {
    DirtyTiles tiles(32);
    EXPECT_TRUE(tiles.empty());
    // A strip 17 pixels wide, 6000 high, from column 40: two columns of
    // tiles all the way up, one rectangle.
    for (int again = 0; again < 1000; ++again)
        tiles.add(40, 5, 57, 6005);
    const std::vector<DirtyTiles::Rect> rects = tiles.rects(8192, 8192);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].x, 32);
    EXPECT_EQ(rects[0].width, 32);
    EXPECT_EQ(rects[0].y, 0);
    EXPECT_EQ(rects[0].height, 6016);
    // Two strips and the image's edge: one rectangle each, cut there.
    tiles.add(8180, 0, 8192, 100);
    const std::vector<DirtyTiles::Rect> two = tiles.rects(8190, 8192);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].x + two[1].width, 8190);
    // Nothing marked, or all beyond the image: nothing.
    tiles.clear();
    EXPECT_TRUE(tiles.rects(100, 100).empty());
    tiles.add(10, 10, 10, 50);
    tiles.add(-50, -50, 0, 0);
    EXPECT_TRUE(tiles.empty());
    tiles.add(200, 200, 300, 300);
    EXPECT_TRUE(tiles.rects(100, 100).empty());
}

}  // namespace
