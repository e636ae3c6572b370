// The pixels of an image laid flat in the scene (a chart, a screen placed
// by its world file) that terrain grids show through. A pixel over a
// grid's data takes the cut-out alpha, and its own alpha again once no
// grid holds data under it: the grid or the image moved, or the grid went.
// Every test is made where the image and the grids lie now, and costs the
// pixels over a grid's footprint, never the whole image; a grid's move
// costs the pixels near the edges of its data. The image's own alpha is
// kept, to give back, for the blocks of pixels a cut reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "utilities/Mortal.h"

class Object;
class Zelk;

class TerrainCutouts {
public:
    // Where the image lies now: pixel (column, row) covers x from
    // x0 + column * stepX to x0 + (column + 1) * stepX, and y likewise
    // (a negative step runs west or south).
    struct Placement {
        double x0 = 0.0, y0 = 0.0, stepX = 0.0, stepY = 0.0;
        bool operator==(const Placement& o) const {
            return x0 == o.x0 && y0 == o.y0 && stepX == o.stepX && stepY == o.stepY;
        }
        bool operator!=(const Placement& o) const { return !(*this == o); }
    };
    // The image's alpha bytes: pixel (column, row)'s lies at
    // first + column * columnStride + row * rowStride.
    struct AlphaPlane {
        std::uint8_t* first = nullptr;
        std::ptrdiff_t columnStride = 4;
        std::ptrdiff_t rowStride = 0;
        int columns = 0, rows = 0;
    };
    // Pixel columns c0..c1 and rows r0..r1 (inclusive); empty when c0 > c1.
    struct PixelBox {
        int c0 = 0, r0 = 0, c1 = -1, r1 = -1;
        bool empty() const { return c0 > c1 || r0 > r1; }
    };
    // The pixels a call changed: boxes (they may overlap) that hold every
    // pixel it changed, none larger than needed.
    struct Changes {
        std::vector<PixelBox> boxes;
        bool empty() const { return boxes.empty(); }
        void add(const PixelBox& box) {
            if (!box.empty())
                boxes.push_back(box);
        }
        void add(const Changes& other) { boxes.insert(boxes.end(), other.boxes.begin(), other.boxes.end()); }
    };

    TerrainCutouts();
    ~TerrainCutouts();
    TerrainCutouts(const TerrainCutouts&) = delete;
    TerrainCutouts& operator=(const TerrainCutouts&) = delete;

    // Pixels over data take this alpha (from the next cut on).
    void setCutAlpha(std::uint8_t alpha) { cutAlpha = alpha; }
    // A terrain grid ("Zelk") joined the scene, or was announced again: the
    // pixels over its data are cut, and it is followed from then on.
    // Anything else changes nothing.
    Changes gridJoined(Object* object, const AlphaPlane& plane, const Placement& placement);
    // The idle step: where the image or a followed grid moved, or a grid
    // went, the pixels it covered get their own alpha back and those it
    // covers now are cut, every other grid's cuts kept. A move looks at
    // the pixels near where the grid's data meets no data, before and
    // after it (the strips a grid uncovers and newly covers), not at all
    // it covers.
    Changes follow(const AlphaPlane& plane, const Placement& placement);
    // The image's pixels were read anew (a series' next image): the cuts
    // are made in them again.
    Changes imageReplaced(const AlphaPlane& plane, const Placement& placement);
    // The cut alpha changed: every followed grid's pixels take it now, the
    // image's own alpha still kept to give back.
    Changes recut(const AlphaPlane& plane, const Placement& placement);
    // Whether a followed grid that is still there has a footprint that
    // meets an image of that many pixels placed so, data or not.
    bool anyReaches(const Placement& placement, int columns, int rows) const;
    // How many grids are followed (live or not yet found gone).
    std::size_t followedCount() const { return grids.size(); }

    // A grid's footprint where it lies now: [west, east] x [south, north].
    struct Footprint {
        double west = 0.0, south = 0.0, east = 0.0, north = 0.0;
        bool operator==(const Footprint& o) const {
            return west == o.west && south == o.south && east == o.east && north == o.north;
        }
    };
    // The pixels whose rectangles may meet the footprint (one more on each
    // side: the test of each pixel decides).
    static PixelBox pixelsOver(const Footprint& box, const Placement& placement, int columns,
                               int rows);

private:
    struct Followed {
        Watch<Object> object;
        Zelk* grid = nullptr;
        Footprint at;
        // The grid's data generation the cuts were made for.
        std::uint64_t generation = 0;
    };

    Zelk* liveGrid(const Followed& followed) const;
    // Takes the plane; false when it is another image than the one the
    // kept alpha came from.
    bool samePlane(const AlphaPlane& plane) const;
    void takePlane(const AlphaPlane& plane);
    Changes cut(Zelk* grid, const PixelBox& box);
    Changes restore(const PixelBox& box);
    // Each pixel of the box cut where a grid holds data under it and given
    // its own alpha back elsewhere; the box of those that changed.
    PixelBox settle(const PixelBox& box);
    Changes cutEverything();
    // The boxes of pixels a move of the grid from `was` (the image placed
    // at `before`) to where it lies now can change; false when looking at
    // both footprints whole costs less.
    bool movedEdges(Zelk& grid, const Footprint& was, const Placement& before, const Footprint& now,
                    std::vector<PixelBox>& boxes) const;
    std::uint8_t& alpha(int column, int row) const {
        return plane.first[column * plane.columnStride + row * plane.rowStride];
    }
    // Before a pixel of the block first changes: the block's own alpha.
    void keepBlockOf(int column, int row);
    const std::uint8_t* keptBlockOf(int column, int row) const {
        return kept[std::size_t(row / kBlock) * std::size_t(blockColumns) + std::size_t(column / kBlock)].get();
    }

    static constexpr int kBlock = 64;
    std::uint8_t cutAlpha = 0;
    AlphaPlane plane;
    Placement placedAt;
    bool placed = false;
    std::vector<Followed> grids;
    int blockColumns = 0;
    std::vector<std::unique_ptr<std::uint8_t[]>> kept;
};
