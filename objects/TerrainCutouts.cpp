#include "objects/TerrainCutouts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/scene/Object.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "objects/Zelk.h"

namespace {

// The pixels k (0 to count - 1) along one axis whose span [k, k + 1], in
// units of the step from the origin, may meet [low, high]; false for none.
bool spanOver(double low, double high, double origin, double step, int count, int& first,
              int& last) {
    if (count <= 0 || !(step != 0.0) || !std::isfinite(step))
        return false;
    double a = (low - origin) / step, b = (high - origin) / step;
    if (a > b)
        std::swap(a, b);
    if (!(b >= -1.0) || !(a <= double(count) + 1.0))
        return false;
    first = int(std::max(0.0, std::floor(a) - 1.0));
    last = int(std::min(double(count - 1), std::floor(b) + 1.0));
    return first <= last;
}

TerrainCutouts::Footprint footprintOf(Zelk& grid) {
    double at[3];
    grid.copyPosition(at);
    const double side = double(grid.getCellSize());
    return {at[0], at[1], at[0] + grid.getCols() * side, at[1] + grid.getRows() * side};
}

TerrainCutouts::PixelBox meet(const TerrainCutouts::PixelBox& a, const TerrainCutouts::PixelBox& b) {
    return {std::max(a.c0, b.c0), std::max(a.r0, b.r0), std::min(a.c1, b.c1), std::min(a.r1, b.r1)};
}

}  // namespace

void TerrainCutouts::Rows::add(int row) {
    if (empty()) {
        first = row;
        end = row + 1;
        return;
    }
    first = std::min(first, row);
    end = std::max(end, row + 1);
}

void TerrainCutouts::Rows::add(const Rows& other) {
    if (other.empty())
        return;
    if (empty()) {
        *this = other;
        return;
    }
    first = std::min(first, other.first);
    end = std::max(end, other.end);
}

TerrainCutouts::TerrainCutouts() = default;
TerrainCutouts::~TerrainCutouts() = default;

TerrainCutouts::PixelBox TerrainCutouts::pixelsOver(const Footprint& box, const Placement& placement,
                                                    int columns, int rows) {
    PixelBox pixels;
    if (!spanOver(box.west, box.east, placement.x0, placement.stepX, columns, pixels.c0, pixels.c1) ||
        !spanOver(box.south, box.north, placement.y0, placement.stepY, rows, pixels.r0, pixels.r1))
        return {};
    return pixels;
}

Zelk* TerrainCutouts::liveGrid(const Followed& followed) const {
    Object* object = followed.object.get();
    return object && !object->isMarkedForDeletion() ? followed.grid : nullptr;
}

bool TerrainCutouts::samePlane(const AlphaPlane& other) const {
    return other.first == plane.first && other.columns == plane.columns && other.rows == plane.rows &&
           other.columnStride == plane.columnStride && other.rowStride == plane.rowStride;
}

void TerrainCutouts::takePlane(const AlphaPlane& other) {
    plane = other;
    kept.clear();
    blockColumns = 0;
    if (!plane.first || plane.columns <= 0 || plane.rows <= 0)
        return;
    blockColumns = (plane.columns + kBlock - 1) / kBlock;
    const int blockRows = (plane.rows + kBlock - 1) / kBlock;
    kept.resize(std::size_t(blockColumns) * std::size_t(blockRows));
}

void TerrainCutouts::keepBlockOf(int column, int row) {
    std::unique_ptr<std::uint8_t[]>& block =
        kept[std::size_t(row / kBlock) * std::size_t(blockColumns) + std::size_t(column / kBlock)];
    if (block)
        return;
    block = std::make_unique<std::uint8_t[]>(std::size_t(kBlock) * kBlock);
    const int c0 = column / kBlock * kBlock, r0 = row / kBlock * kBlock;
    const int c1 = std::min(plane.columns, c0 + kBlock), r1 = std::min(plane.rows, r0 + kBlock);
    for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c)
            block[std::size_t(r - r0) * kBlock + std::size_t(c - c0)] = alpha(c, r);
}

TerrainCutouts::Rows TerrainCutouts::cut(Zelk* grid, const PixelBox& box) {
    Rows changed;
    if (!grid || box.empty() || !plane.first)
        return changed;
    const Placement& at = placedAt;
    const int count = box.c1 - box.c0 + 1;
    std::vector<double> edges(std::size_t(count) + 1);
    for (int k = 0; k <= count; ++k)
        edges[std::size_t(k)] = at.x0 + (box.c0 + k) * at.stepX;
    Zelk::RectColumns columns;
    grid->rectColumns(edges.data(), count, columns);
    std::vector<unsigned char> found;
    for (int r = box.r0; r <= box.r1; ++r) {
        grid->dataInRects(columns, at.y0 + r * at.stepY, at.y0 + (r + 1) * at.stepY, found);
        std::uint8_t* row = plane.first + r * plane.rowStride;
        int keptBlock = -1;
        bool rowChanged = false;
        for (int k = 0; k < count; ++k) {
            if (!found[std::size_t(k)])
                continue;
            const int c = box.c0 + k;
            std::uint8_t& value = row[c * plane.columnStride];
            if (value == cutAlpha)
                continue;
            if (c / kBlock != keptBlock) {
                keepBlockOf(c, r);
                keptBlock = c / kBlock;
            }
            value = cutAlpha;
            rowChanged = true;
        }
        if (rowChanged)
            changed.add(r);
    }
    return changed;
}

TerrainCutouts::Rows TerrainCutouts::restore(const PixelBox& box) {
    Rows changed;
    if (box.empty() || !plane.first || kept.empty())
        return changed;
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
                    if (value != own) {
                        value = own;
                        changed.add(r);
                    }
                }
        }
    return changed;
}

TerrainCutouts::Rows TerrainCutouts::redo(const PixelBox& box) {
    Rows changed = restore(box);
    if (box.empty())
        return changed;
    for (const Followed& followed : grids)
        if (Zelk* grid = liveGrid(followed))
            changed.add(cut(grid, meet(box, pixelsOver(followed.at, placedAt, plane.columns, plane.rows))));
    return changed;
}

TerrainCutouts::Rows TerrainCutouts::cutEverything() {
    Rows changed;
    grids.erase(std::remove_if(grids.begin(), grids.end(),
                               [this](const Followed& followed) { return !liveGrid(followed); }),
                grids.end());
    for (Followed& followed : grids) {
        followed.at = footprintOf(*followed.grid);
        changed.add(cut(followed.grid, pixelsOver(followed.at, placedAt, plane.columns, plane.rows)));
    }
    return changed;
}

TerrainCutouts::Rows TerrainCutouts::imageReplaced(const AlphaPlane& newPlane, const Placement& placement) {
    takePlane(newPlane);
    placedAt = placement;
    placed = true;
    return cutEverything();
}

TerrainCutouts::Rows TerrainCutouts::follow(const AlphaPlane& current, const Placement& placement) {
    if (!samePlane(current) || !placed)
        return imageReplaced(current, placement);
    if (placement != placedAt) {
        // The image moved: every cut is given back and made where it lies now.
        Rows changed = restore({0, 0, plane.columns - 1, plane.rows - 1});
        placedAt = placement;
        changed.add(cutEverything());
        return changed;
    }
    // The pixels under a grid that went or moved, where it was and where it is.
    std::vector<PixelBox> stale;
    for (auto it = grids.begin(); it != grids.end();) {
        Zelk* grid = liveGrid(*it);
        if (!grid) {
            stale.push_back(pixelsOver(it->at, placedAt, plane.columns, plane.rows));
            it = grids.erase(it);
            continue;
        }
        const Footprint now = footprintOf(*grid);
        if (!(now == it->at)) {
            stale.push_back(pixelsOver(it->at, placedAt, plane.columns, plane.rows));
            it->at = now;
            stale.push_back(pixelsOver(now, placedAt, plane.columns, plane.rows));
        }
        ++it;
    }
    Rows changed;
    for (const PixelBox& box : stale)
        changed.add(redo(box));
    return changed;
}

TerrainCutouts::Rows TerrainCutouts::gridJoined(Object* object, const AlphaPlane& current,
                                                const Placement& placement) {
    // What moved or went before it joined is settled first.
    Rows changed = follow(current, placement);
    ObjectTypeInfo* type = object ? object->getTypeInfo() : nullptr;
    if (!type || type->name != "Zelk" || object->isMarkedForDeletion())
        return changed;
    auto* grid = dynamic_cast<Zelk*>(object);
    if (!grid)
        return changed;
    auto known = std::find_if(grids.begin(), grids.end(),
                              [grid](const Followed& followed) { return followed.grid == grid && followed.object; });
    if (known == grids.end()) {
        grids.push_back({Watch<Object>(object), grid, footprintOf(*grid)});
        known = grids.end() - 1;
    }
    changed.add(cut(grid, pixelsOver(known->at, placedAt, plane.columns, plane.rows)));
    return changed;
}

bool TerrainCutouts::reaches(const Object* object, const Placement& placement, int columns, int rows) const {
    return std::any_of(grids.begin(), grids.end(), [&](const Followed& followed) {
        return followed.object.get() == object && !pixelsOver(followed.at, placement, columns, rows).empty();
    });
}
