/*
 * Collects changed pixel areas as tile keys and turns them into a short list of rectangles. Adding
 * appends a key for each tile touched, repeats included; settling sorts the keys and drops the
 * repeats. Reading the rectangles settles first, because the merging walk relies on row-by-row
 * order, and clips to the given size only then. The marks stay until they are cleared.
 */
#include "utilities/DirtyTiles.h"

#include <algorithm>

namespace {

std::uint64_t keyOf(int tileRow, int tileColumn) {
    // With the row in the high half, sorting the keys orders tiles by row, then by column.
    return (std::uint64_t(std::uint32_t(tileRow)) << 32) | std::uint32_t(tileColumn);
}

int rowOf(std::uint64_t key) { return int(key >> 32); }
int columnOf(std::uint64_t key) { return int(key & 0xffffffffu); }

}  // namespace

// A side of at least 1 keeps the divisions in add from dividing by zero.
DirtyTiles::DirtyTiles(int tileSide) : side(std::max(1, tileSide)) {}

void DirtyTiles::clear() {
    keys.clear();
    settledCount = 0;
}

void DirtyTiles::add(int x0, int y0, int x1, int y1) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    if (x1 <= x0 || y1 <= y0)
        return;
    // x1 and y1 are exclusive, hence the -1: with side 64, x1 = 64 ends in tile 0 and x1 = 65 in
    // tile 1.
    for (int tr = y0 / side; tr <= (y1 - 1) / side; ++tr)
        for (int tc = x0 / side; tc <= (x1 - 1) / side; ++tc)
            keys.push_back(keyOf(tr, tc));
    // Marks that overlap again and again stay bounded by the tiles marked.
    if (keys.size() > 2 * settledCount + 4096)
        settle();
}

void DirtyTiles::settle() {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    // Sets the next limit in add: after 1000 distinct tiles, the next settling waits for more than
    // 6096 keys.
    settledCount = keys.size();
}

std::size_t DirtyTiles::area(int width, int height) {
    std::size_t total = 0;
    // The rectangles do not overlap, so their areas simply add up.
    for (const Rect& rect : rects(width, height))
        total += std::size_t(rect.width) * std::size_t(rect.height);
    return total;
}

std::vector<DirtyTiles::Rect> DirtyTiles::rects(int width, int height) {
    settle();
    std::vector<Rect> made;
    // The runs of the last row of tiles, each with the rectangle it went to.
    struct Run {
        int first, last;
        std::size_t rect;
    };
    std::vector<Run> above, here;
    int aboveRow = -2;
    std::size_t i = 0;
    while (i < keys.size()) {
        const int tr = rowOf(keys[i]);
        // Keys are sorted, so the remaining rows lie below the height too.
        if (tr * std::int64_t(side) >= height)
            break;
        here.clear();
        while (i < keys.size() && rowOf(keys[i]) == tr) {
            const int first = columnOf(keys[i]);
            int last = first;
            ++i;
            while (i < keys.size() && rowOf(keys[i]) == tr && columnOf(keys[i]) == last + 1) {
                last = columnOf(keys[i]);
                ++i;
            }
            if (first * std::int64_t(side) >= width)
                continue;
            const int y = tr * side, rowHeight = std::min(side, height - y);
            // The same run in the row just above: that rectangle grows.
            std::size_t joined = made.size();
            if (aboveRow == tr - 1)
                for (const Run& run : above)
                    if (run.first == first && run.last == last) {
                        joined = run.rect;
                        break;
                    }
            if (joined < made.size()) {
                made[joined].height += rowHeight;
            } else {
                const int x = first * side;
                // Cuts the right edge to the width: with side 64 and width 100, tiles 0 and 1 give
                // 100 pixels, not 128.
                made.push_back({x, y, int(std::min<std::int64_t>(std::int64_t(last + 1) * side, width)) - x,
                                rowHeight});
            }
            here.push_back({first, last, joined});
        }
        above.swap(here);
        aboveRow = tr;
    }
    return made;
}
