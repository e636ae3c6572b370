/*
 * Writes a cut alpha into the pixels of an image that lie over the data of the followed grids, and
 * gives the pixels their own alpha back when a grid moves, changes or goes. The alpha plane, its
 * placement and the kept blocks of own alpha are shared by all steps; a block is copied just
 * before the first cut in it. A new image starts everything over through imageReplaced. Otherwise
 * follow compares where grids and image lie with what was recorded last and settles the pixel
 * boxes that may differ; recut and gridJoined run it before their own work. The changed pixels
 * come back as boxes.
 */
#include "objects/TerrainCutouts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/scene/Object.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "objects/Zelk.h"
#include "utilities/DirtyTiles.h"

namespace {

// The pixels k (0 to count - 1) along one axis whose span [k, k + 1], in
// units of the step from the origin, may meet [low, high]; false for none.
bool spanOver(double low, double high, double origin, double step, int count, int& first,
              int& last) {
    // A zero step would divide by zero, and an infinite or NaN step places no pixel.
    if (count <= 0 || !(step != 0.0) || !std::isfinite(step))
        return false;
    double a = (low - origin) / step, b = (high - origin) / step;
    // A negative step, as for rows that run from north to south, turns the ends round.
    if (a > b)
        std::swap(a, b);
    // The negated tests also refuse NaN. They come before the conversions below, which a value far
    // outside the image would overflow.
    if (!(b >= -1.0) || !(a <= double(count) + 1.0))
        return false;
    // One pixel of slack on both sides covers rounding. With origin 0, step 1 and 10 pixels, a
    // span from 2.5 to 4.2 gives pixels 1 to 5. The slack cuts nothing by itself, as the pixels
    // are still tested against the data.
    first = int(std::max(0.0, std::floor(a) - 1.0));
    last = int(std::min(double(count - 1), std::floor(b) + 1.0));
    return first <= last;
}

// The grid's position is its lower corner on both axes; columns extend east and rows north from
// it, one cell size each.
TerrainCutouts::Footprint footprintOf(Zelk& grid) {
    double at[3];
    grid.copyPosition(at);
    const double side = double(grid.getCellSize());
    return {at[0], at[1], at[0] + grid.getCols() * side, at[1] + grid.getRows() * side};
}

// Bounds are inclusive. Boxes that do not overlap give an end before its start, which callers
// catch with empty().
TerrainCutouts::PixelBox meet(const TerrainCutouts::PixelBox& a, const TerrainCutouts::PixelBox& b) {
    return {std::max(a.c0, b.c0), std::max(a.r0, b.r0), std::min(a.c1, b.c1), std::min(a.r1, b.r1)};
}

// Columns 2 to 4 are three pixels, hence the + 1. The sides are widened before the product, which
// could overflow an int for a large image.
std::size_t areaOf(const TerrainCutouts::PixelBox& box) {
    return box.empty() ? 0 : std::size_t(box.c1 - box.c0 + 1) * std::size_t(box.r1 - box.r0 + 1);
}

// The first pixel replaces an empty box outright, because the bounds of an empty box must not
// enter the minimum and maximum.
void grow(TerrainCutouts::PixelBox& box, int column, int row) {
    if (box.empty()) {
        box = {column, row, column, row};
        return;
    }
    box.c0 = std::min(box.c0, column);
    box.c1 = std::max(box.c1, column);
    box.r0 = std::min(box.r0, row);
    box.r1 = std::max(box.r1, row);
}

// Pixel boxes this many and more are gathered into tiles of this side
// before they are settled, so that the boxes of a grid with ragged edges,
// which overlap, look at each pixel once.
constexpr std::size_t kGatheredBoxes = 64;
constexpr int kGatherTile = 16;

}  // namespace

TerrainCutouts::TerrainCutouts() = default;
TerrainCutouts::~TerrainCutouts() = default;

TerrainCutouts::PixelBox TerrainCutouts::pixelsOver(const Footprint& box, const Placement& placement,
                                                    int columns, int rows) {
    PixelBox pixels;
    // A miss on the second axis leaves the first axis filled in, so a fresh empty box is returned
    // instead of pixels.
    if (!spanOver(box.west, box.east, placement.x0, placement.stepX, columns, pixels.c0, pixels.c1) ||
        !spanOver(box.south, box.north, placement.y0, placement.stepY, rows, pixels.r0, pixels.r1))
        return {};
    return pixels;
}

// The plain grid pointer is handed out only while the watched object is still there. A grid marked
// for deletion already counts as gone, so its cuts are given back without waiting for its end.
Zelk* TerrainCutouts::liveGrid(const Followed& followed) const {
    Object* object = followed.object.get();
    return object && !object->isMarkedForDeletion() ? followed.grid : nullptr;
}

// Compares address and layout, not pixels. New alpha written into the same memory has to come in
// through imageReplaced, or the kept blocks would still hold the former image's alpha.
bool TerrainCutouts::samePlane(const AlphaPlane& other) const {
    return other.first == plane.first && other.columns == plane.columns && other.rows == plane.rows &&
           other.columnStride == plane.columnStride && other.rowStride == plane.rowStride;
}

// The kept alpha belongs to the former image and is dropped, not written back. The slots made here
// stay null until a cut reaches their block.
void TerrainCutouts::takePlane(const AlphaPlane& other) {
    plane = other;
    kept.clear();
    blockColumns = 0;
    if (!plane.first || plane.columns <= 0 || plane.rows <= 0)
        return;
    // Rounded up, so a partial block at the end gets a slot too: were kBlock 64, 130 columns would
    // need 3.
    blockColumns = (plane.columns + kBlock - 1) / kBlock;
    const int blockRows = (plane.rows + kBlock - 1) / kBlock;
    kept.resize(std::size_t(blockColumns) * std::size_t(blockRows));
}

// Has to run before the first cut alpha is written into the block. An existing copy is left alone,
// since copying again would store cut pixels as the image's own alpha.
void TerrainCutouts::keepBlockOf(int column, int row) {
    std::unique_ptr<std::uint8_t[]>& block =
        kept[std::size_t(row / kBlock) * std::size_t(blockColumns) + std::size_t(column / kBlock)];
    if (block)
        return;
    // Full size even where the image ends inside the block, so that the row stride within a block
    // is kBlock everywhere.
    block = std::make_unique<std::uint8_t[]>(std::size_t(kBlock) * kBlock);
    const int c0 = column / kBlock * kBlock, r0 = row / kBlock * kBlock;
    const int c1 = std::min(plane.columns, c0 + kBlock), r1 = std::min(plane.rows, r0 + kBlock);
    for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c)
            block[std::size_t(r - r0) * kBlock + std::size_t(c - c0)] = alpha(c, r);
}

// Adds the cuts of one grid and gives nothing back, so it suits a grid that is new to these
// pixels. Where data may have gone, settle is needed. The box must lie inside the image.
TerrainCutouts::Changes TerrainCutouts::cut(Zelk* grid, const PixelBox& box) {
    Changes changes;
    if (!grid || box.empty() || !plane.first)
        return changes;
    PixelBox changed;
    const Placement& at = placedAt;
    const int count = box.c1 - box.c0 + 1;
    // Neighbouring pixels share an edge, so count pixels have count + 1 edges. Each is computed
    // from the image's origin, as in settle, so a pixel has the same edges whichever box it is
    // reached through.
    std::vector<double> edges(std::size_t(count) + 1);
    for (int k = 0; k <= count; ++k)
        edges[std::size_t(k)] = at.x0 + (box.c0 + k) * at.stepX;
    // Worked out once for the columns and used again for all rows of the box.
    Zelk::RectColumns columns;
    grid->rectColumns(edges.data(), count, columns);
    std::vector<unsigned char> found;
    for (int r = box.r0; r <= box.r1; ++r) {
        grid->dataInRects(columns, at.y0 + r * at.stepY, at.y0 + (r + 1) * at.stepY, found);
        std::uint8_t* row = plane.first + r * plane.rowStride;
        int keptBlock = -1, first = -1, last = -1;
        for (int k = 0; k < count; ++k) {
            if (!found[std::size_t(k)])
                continue;
            const int c = box.c0 + k;
            std::uint8_t& value = row[c * plane.columnStride];
            // Nothing is overwritten here, so the block needs no copy either.
            if (value == cutAlpha)
                continue;
            // Along a row the block changes only with c / kBlock, which saves a lookup for most
            // pixels of a long run.
            if (c / kBlock != keptBlock) {
                keepBlockOf(c, r);
                keptBlock = c / kBlock;
            }
            value = cutAlpha;
            if (first < 0)
                first = c;
            last = c;
        }
        // The box spans everything between its corners, so the two ends of the row's changes are
        // enough.
        if (first >= 0) {
            grow(changed, first, r);
            grow(changed, last, r);
        }
    }
    changes.add(changed);
    return changes;
}

// Gives back the own alpha whatever data lies over the box, so the caller has to cut again
// afterwards. The box must lie inside the image, because its blocks index the kept slots directly.
TerrainCutouts::Changes TerrainCutouts::restore(const PixelBox& box) {
    Changes changes;
    if (box.empty() || !plane.first || kept.empty())
        return changes;
    PixelBox changed;
    for (int br = box.r0 / kBlock; br <= box.r1 / kBlock; ++br)
        for (int bc = box.c0 / kBlock; bc <= box.c1 / kBlock; ++bc) {
            const std::uint8_t* block = kept[std::size_t(br) * std::size_t(blockColumns) + std::size_t(bc)].get();
            if (!block)
                continue;
            const PixelBox inside = meet(box, {bc * kBlock, br * kBlock, bc * kBlock + kBlock - 1,
                                               br * kBlock + kBlock - 1});
            for (int r = inside.r0; r <= inside.r1; ++r)
                for (int c = inside.c0; c <= inside.c1; ++c) {
                    const std::uint8_t own = block[std::size_t(r - br * kBlock) * kBlock +
                                                   std::size_t(c - bc * kBlock)];
                    std::uint8_t& value = alpha(c, r);
                    // Pixels that already have their own alpha stay out of the reported change.
                    if (value != own) {
                        value = own;
                        grow(changed, c, r);
                    }
                }
        }
    changes.add(changed);
    return changes;
}

// Decides the pixels of a box afresh: cut where at least one live grid has data, own alpha
// elsewhere. A pixel that one grid leaves thus stays cut while another still covers it. The
// recorded footprints choose the grids, so they must be up to date before the call.
TerrainCutouts::PixelBox TerrainCutouts::settle(const PixelBox& wanted) {
    PixelBox changed;
    const PixelBox box = meet(wanted, {0, 0, plane.columns - 1, plane.rows - 1});
    if (box.empty() || !plane.first)
        return changed;
    const Placement& at = placedAt;
    // The grids over the box, each with its rectangles' columns once.
    struct Over {
        Zelk* grid;
        PixelBox within;
        Zelk::RectColumns columns;
    };
    std::vector<Over> over;
    std::vector<double> edges;
    for (const Followed& followed : grids) {
        Zelk* grid = liveGrid(followed);
        if (!grid)
            continue;
        const PixelBox within = meet(box, pixelsOver(followed.at, at, plane.columns, plane.rows));
        if (within.empty())
            continue;
        const int count = within.c1 - within.c0 + 1;
        edges.resize(std::size_t(count) + 1);
        for (int k = 0; k <= count; ++k)
            edges[std::size_t(k)] = at.x0 + (within.c0 + k) * at.stepX;
        // Stored first and filled in place, so the column data is not copied into the list.
        over.push_back({grid, within, {}});
        grid->rectColumns(edges.data(), count, over.back().columns);
    }
    const int count = box.c1 - box.c0 + 1;
    std::vector<unsigned char> covered(static_cast<std::size_t>(count)), found;
    for (int r = box.r0; r <= box.r1; ++r) {
        // Cleared for the new row, since the grids below only add to it.
        std::fill(covered.begin(), covered.end(), 0);
        for (Over& o : over) {
            if (r < o.within.r0 || r > o.within.r1)
                continue;
            o.grid->dataInRects(o.columns, at.y0 + r * at.stepY, at.y0 + (r + 1) * at.stepY, found);
            // A grid whose pixels start at column 12 in a box starting at column 10 writes from
            // entry 2.
            unsigned char* into = covered.data() + (o.within.c0 - box.c0);
            for (std::size_t k = 0; k < found.size(); ++k)
                into[k] |= found[k];
        }
        int keptBlock = -1, first = -1, last = -1;
        for (int k = 0; k < count; ++k) {
            const int c = box.c0 + k;
            std::uint8_t& value = alpha(c, r);
            if (covered[std::size_t(k)]) {
                if (value == cutAlpha)
                    continue;
                // The own alpha is saved before the write below destroys it.
                if (c / kBlock != keptBlock) {
                    keepBlockOf(c, r);
                    keptBlock = c / kBlock;
                }
                value = cutAlpha;
            } else {
                // A pixel of a block no cut reached has its own alpha.
                const std::uint8_t* block = kept.empty() ? nullptr : keptBlockOf(c, r);
                if (!block)
                    continue;
                const std::uint8_t own = block[std::size_t(r % kBlock) * kBlock + std::size_t(c % kBlock)];
                if (value == own)
                    continue;
                value = own;
            }
            if (first < 0)
                first = c;
            last = c;
        }
        if (first >= 0) {
            grow(changed, first, r);
            grow(changed, last, r);
        }
    }
    return changed;
}

// Forgets grids that are gone, then cuts under the rest and records where they lie and their data
// generation, which the next follow compares against. It gives nothing back, so former cuts must
// have been undone or settled by the caller.
TerrainCutouts::Changes TerrainCutouts::cutEverything() {
    Changes changed;
    grids.erase(std::remove_if(grids.begin(), grids.end(),
                               [this](const Followed& followed) { return !liveGrid(followed); }),
                grids.end());
    for (Followed& followed : grids) {
        followed.at = footprintOf(*followed.grid);
        followed.generation = followed.grid->dataGeneration();
        changed.add(cut(followed.grid, pixelsOver(followed.at, placedAt, plane.columns, plane.rows)));
    }
    return changed;
}

TerrainCutouts::Changes TerrainCutouts::imageReplaced(const AlphaPlane& newPlane, const Placement& placement) {
    // The plane and placement are set before the cutting, which reads both. Setting placed lets
    // follow work by comparison from now on.
    takePlane(newPlane);
    placedAt = placement;
    placed = true;
    return cutEverything();
}

TerrainCutouts::Changes TerrainCutouts::recut(const AlphaPlane& current, const Placement& placement) {
    // Following alone writes just where something moved or went. The second pass goes over all
    // grids, so that pixels cut at another alpha get the present one.
    Changes changed = follow(current, placement);
    changed.add(cutEverything());
    return changed;
}

// Collects the strips swept by the edges of the grid's data. A pixel that no edge passed over has
// data before and after the move, or neither time, and needs no look. False leaves boxes as it
// was, and the caller takes both footprints whole.
bool TerrainCutouts::movedEdges(Zelk& grid, const Footprint& was, const Placement& before,
                                const Footprint& now, std::vector<PixelBox>& boxes) const {
    const Placement& at = placedAt;
    const PixelBox wasOver = pixelsOver(was, before, plane.columns, plane.rows);
    const PixelBox nowOver = pixelsOver(now, at, plane.columns, plane.rows);
    // The cost of settling both footprints, which the strips have to stay below.
    const std::size_t whole = areaOf(wasOver) + areaOf(nowOver);
    // A pixel that changes lies under the grid where it was or where it is.
    PixelBox reach = wasOver;
    if (reach.empty())
        reach = nowOver;
    else if (!nowOver.empty())
        reach = {std::min(reach.c0, nowOver.c0), std::min(reach.r0, nowOver.r0), std::max(reach.c1, nowOver.c1),
                 std::max(reach.r1, nowOver.r1)};
    // Where the grid lay, in the image as it lies now.
    const double shiftX = was.west + (at.x0 - before.x0), shiftY = was.south + (at.y0 - before.y0);
    const double side = double(grid.getCellSize());
    const std::vector<Zelk::DataEdge>* edges = grid.dataEdges();
    if (!edges)
        return false;
    const std::size_t first = boxes.size();
    std::size_t area = 0;
    for (const Zelk::DataEdge& edge : *edges) {
        // The edge where it was and where it is, and all it passed over.
        double x0, y0, x1, y1;
        if (edge.vertical) {
            x0 = x1 = edge.at * side;
            y0 = edge.from * side;
            y1 = edge.to * side;
        } else {
            y0 = y1 = edge.at * side;
            x0 = edge.from * side;
            x1 = edge.to * side;
        }
        // With the image at rest, a grid moved from west 10 to 13 and a vertical edge 5 from its
        // corner, the strip runs from 15 to 18.
        const Footprint swept{std::min(shiftX, now.west) + x0, std::min(shiftY, now.south) + y0,
                              std::max(shiftX, now.west) + x1, std::max(shiftY, now.south) + y1};
        const PixelBox box = meet(pixelsOver(swept, at, plane.columns, plane.rows), reach);
        if (box.empty())
            continue;
        // Strips that overlap are counted twice, so this sum may exceed the pixels really covered.
        area += areaOf(box);
        if (area >= whole) {
            // Takes back this grid's strips but keeps the boxes gathered for grids before it.
            boxes.resize(first);
            return false;
        }
        boxes.push_back(box);
    }
    return true;
}

TerrainCutouts::Changes TerrainCutouts::follow(const AlphaPlane& current, const Placement& placement) {
    // On the first call, or with another plane, there is nothing to compare with.
    if (!samePlane(current) || !placed)
        return imageReplaced(current, placement);
    const Placement before = placedAt;
    if (placement.stepX != before.stepX || placement.stepY != before.stepY) {
        // The image was scaled: every cut is given back and made anew.
        Changes changed = restore({0, 0, plane.columns - 1, plane.rows - 1});
        placedAt = placement;
        changed.add(cutEverything());
        return changed;
    }
    placedAt = placement;
    const bool imageMoved = placement != before;
    // The pixels that may change: under a grid that went, and near the
    // edges of the data of one that moved against the image.
    std::vector<PixelBox> stale;
    for (auto it = grids.begin(); it != grids.end();) {
        Zelk* grid = liveGrid(*it);
        if (!grid) {
            // The grid's cuts were made under the former placement, so that one finds their
            // pixels.
            stale.push_back(pixelsOver(it->at, before, plane.columns, plane.rows));
            it = grids.erase(it);
            continue;
        }
        const Footprint now = footprintOf(*grid);
        const Footprint& was = it->at;
        // When the image moved, positions relative to it count: an origin going from 100 to 150
        // and a grid going from 120 to 170 leave the grid 20 from the origin, so no pixel changes.
        const bool moved = imageMoved ? !(now.west - placement.x0 == was.west - before.x0 &&
                                          now.south - placement.y0 == was.south - before.y0 &&
                                          now.east - now.west == was.east - was.west &&
                                          now.north - now.south == was.north - was.south)
                                      : !(now == was);
        if (moved) {
            // A grid of the same size and data moved: the strips its data
            // uncovers and newly covers. Otherwise its footprints whole.
            const bool sameGrid = grid->dataGeneration() == it->generation &&
                                  now.east - now.west == was.east - was.west &&
                                  now.north - now.south == was.north - was.south;
            if (!sameGrid || !movedEdges(*grid, was, before, now, stale)) {
                stale.push_back(pixelsOver(was, before, plane.columns, plane.rows));
                stale.push_back(pixelsOver(now, placement, plane.columns, plane.rows));
            }
            // Updated just for a grid that moved. One that stands still keeps its old generation
            // here, so gridJoined can tell that its data changed.
            it->generation = grid->dataGeneration();
        }
        // Moved with the image, it is where it was in the image's pixels.
        it->at = now;
        ++it;
    }
    // Settling waits until the loop has recorded all footprints, because a box may also lie under
    // grids other than the one that made it stale.
    Changes changed;
    if (stale.size() < kGatheredBoxes) {
        for (const PixelBox& box : stale)
            changed.add(settle(box));
        return changed;
    }
    DirtyTiles tiles(kGatherTile);
    // The tiles take ends that are one past the last pixel: columns 3 to 7 go in as 3 and 8. The
    // rectangles coming out are turned back into inclusive boxes.
    for (const PixelBox& box : stale)
        if (!box.empty())
            tiles.add(box.c0, box.r0, box.c1 + 1, box.r1 + 1);
    for (const DirtyTiles::Rect& rect : tiles.rects(plane.columns, plane.rows))
        changed.add(settle({rect.x, rect.y, rect.x + rect.width - 1, rect.y + rect.height - 1}));
    return changed;
}

TerrainCutouts::Changes TerrainCutouts::gridJoined(Object* object, const AlphaPlane& current,
                                                   const Placement& placement) {
    // What moved or went before it joined is settled first.
    Changes changed = follow(current, placement);
    ObjectTypeInfo* type = object ? object->getTypeInfo() : nullptr;
    // The registered type name must match exactly, so a null object, another type or a grid about
    // to be deleted ends here with just the changes from following.
    if (!type || type->name != "Zelk" || object->isMarkedForDeletion())
        return changed;
    auto* grid = dynamic_cast<Zelk*>(object);
    if (!grid)
        return changed;
    // A new grid can get the address of a destroyed one, so an entry counts only while its watch
    // still holds the object.
    auto known = std::find_if(grids.begin(), grids.end(),
                              [grid](const Followed& followed) { return followed.grid == grid && followed.object; });
    const PixelBox box = pixelsOver(footprintOf(*grid), placedAt, plane.columns, plane.rows);
    if (known == grids.end()) {
        // Nothing was cut for this grid before, so adding its cuts is enough. The watch lets later
        // calls notice when it goes.
        grids.push_back({Watch<Object>(object), grid, footprintOf(*grid), grid->dataGeneration()});
        changed.add(cut(grid, box));
        return changed;
    }
    // Announced again (key f): cut at the alpha asked now; where its data
    // changed since its cuts were made, given back where it went as well.
    if (known->generation == grid->dataGeneration()) {
        changed.add(cut(grid, box));
        return changed;
    }
    known->generation = grid->dataGeneration();
    // The grid's own entry is among those settle looks at, and follow has just brought its
    // footprint up to date.
    changed.add(settle(box));
    return changed;
}

// Tests the footprints recorded last, not the grids' present positions, against a placement that
// need not be the current one. Nothing is changed.
bool TerrainCutouts::anyReaches(const Placement& placement, int columns, int rows) const {
    return std::any_of(grids.begin(), grids.end(), [&](const Followed& followed) {
        return liveGrid(followed) && !pixelsOver(followed.at, placement, columns, rows).empty();
    });
}
