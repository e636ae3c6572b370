// The parts of an image that changed, kept as square tiles: rectangles
// marked in any number and overlap become a few rectangles to redo or
// upload, each tile once. Memory grows with the tiles marked, not with the
// image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class DirtyTiles {
public:
    explicit DirtyTiles(int tileSide = 32);

    // Marks the tiles that columns [x0, x1) and rows [y0, y1) reach;
    // nothing for an empty rectangle or one wholly below 0.
    void add(int x0, int y0, int x1, int y1);
    bool empty() const { return keys.empty(); }
    void clear();

    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
    };
    // Rectangles that cover every marked tile once, cut at width x height:
    // a row of tiles' runs, a run alike in the row above joined to it.
    std::vector<Rect> rects(int width, int height);
    // The pixels of the marked tiles within width x height.
    std::size_t area(int width, int height);
    int tileSide() const { return side; }

private:
    // Sorts the keys and drops the repeated ones.
    void settle();

    int side;
    std::vector<std::uint64_t> keys;
    std::size_t settledCount = 0;
};
