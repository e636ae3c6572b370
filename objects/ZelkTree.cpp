#include "objects/ZelkTree.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/scene/Scene3D.h"
#include "objects/XYZPoint.h"
#include "objects/XYZPointAvg.h"
#include "objects/XYZPointMin.h"
#include "objects/XYZPointWA.h"
#include "objects/Zelk.h"
#include "utilities/ReplacingFile.h"

namespace {

// Lattice squares further than this from the first sounding's are refused:
// keys stay exact and origins keep their cell precision.
constexpr double kMaxLatticeIndex = 1.0e8;

}  // namespace

ZelkTree::ZelkTree(bool keepValues) : ObjectCollection(true, 0x201), keepValues(keepValues) {
    // Tiles made while streaming draw in the hybrid mode.
    Zelk::setDrawMode(Zelk::HYBRID);
}

ZelkTree::~ZelkTree() {
    // The tiles go with the tree (the list alone would leave them alive).
    bool any = false;
    for (Tile& tile : tiles)
        if (Zelk* zelk = tile.zelk.get()) {
            zelk->markForDeletion();
            any = true;
        }
    if (any)
        removeObject(nullptr);
}

bool ZelkTree::holdsCellSize(double size) {
    // The tiles keep the size as a float: it must stay one above 0.
    const float kept = static_cast<float>(size);
    return std::isfinite(kept) && kept > 0.0f;
}

bool ZelkTree::windowFits(double radius, double size) {
    return !(radius > 0.0) || std::floor(2.0 * radius / size) + 1.0 <= kMaxWindowCells;
}

int ZelkTree::setPointType(const std::string& type, double size) {
    if (!holdsCellSize(size)) {
        std::fprintf(stderr, "Invalid cell size %g for the tiled gridder: a finite size above 0 is needed\n", size);
        return 1;
    }
    pointType = type;
    cellSize = size;
    rule = type == "s" ? MEDIAN : type == "sa" ? MEAN : type == "min" ? SHOALEST : type == "swa" ? WEIGHTED : NONE;
    weightedSample = nullptr;
    switch (rule) {
    case MEDIAN: sample = std::make_unique<XYZPoint>(); break;
    // Without values kept, no sample carries one.
    case MEAN: sample = std::make_unique<XYZPointAvg>(!keepValues); break;
    case SHOALEST: sample = std::make_unique<XYZPointMin>(); break;
    case WEIGHTED: {
        auto weighted = std::make_unique<XYZPointWA>();
        weightedSample = weighted.get();
        sample = std::move(weighted);
        break;
    }
    case NONE: sample.reset(); break;
    }
    // The squares' interiors are of the old size.
    interior.index = kNoSquare;
    return 0;
}

std::vector<Zelk*> ZelkTree::liveTiles() const {
    std::vector<Zelk*> live;
    for (const Tile& tile : tiles)
        if (Zelk* zelk = tile.zelk.get())
            live.push_back(zelk);
    return live;
}

int64_t ZelkTree::latticeIndex(double v, int axis) const {
    const double origin = axis == 0 ? originX : originY;
    return static_cast<int64_t>(std::floor((v - origin) / (kLatticeCells * cellSize)));
}

Zelk* ZelkTree::tileAt(int64_t column, int64_t row) const {
    const auto at = lattice.find(keyOf(column, row));
    return at == lattice.end() ? nullptr : tiles[at->second].zelk.get();
}

size_t ZelkTree::squareIndex(uint64_t key) const {
    // Soundings arrive along survey lines: most ask for the square the
    // previous one did.
    if (lastSquare.index != kNoSquare && lastSquare.key == key)
        return lastSquare.index;
    const auto at = lattice.find(key);
    if (at == lattice.end())
        return kNoSquare;
    lastSquare = {key, at->second};
    return at->second;
}

void ZelkTree::collectTiles(double x, double y, std::vector<size_t>& into) const {
    into.clear();
    const int64_t column = latticeIndex(x, 0), row = latticeIndex(y, 1);
    // Only the squares around the point's can reach it (tiles overlap
    // their neighbours by one cell); the newest is found first.
    // Well inside its square a point has only the square's tile to ask.
    const double w = kLatticeCells * cellSize;
    const double fx = (x - originX) / w - double(column), fy = (y - originY) / w - double(row);
    const double margin = 1.5 / kLatticeCells;
    const int reach = fx > margin && fx < 1.0 - margin && fy > margin && fy < 1.0 - margin ? 0 : 1;
    std::pair<size_t, Zelk*> near[9];
    int count = 0;
    for (int64_t dr = -reach; dr <= reach; ++dr)
        for (int64_t dc = -reach; dc <= reach; ++dc) {
            const size_t index = squareIndex(keyOf(column + dc, row + dr));
            if (index == kNoSquare)
                continue;
            Zelk* zelk = tiles[index].zelk.get();
            if (!zelk)
                continue;
            BBox box;
            zelk->getBBox(box);
            if (box.containsX(x) && box.containsY(y))
                near[count++] = {index, zelk};
        }
    // Newest first: at most nine, put in order by insertion.
    for (int k = 1; k < count; ++k)
        for (int m = k; m > 0 && near[m - 1].first < near[m].first; --m)
            std::swap(near[m - 1], near[m]);
    for (int k = 0; k < count; ++k)
        into.push_back(near[k].first);
}

const std::vector<size_t>& ZelkTree::coveringAt(double x, double y) {
    std::vector<size_t>& covering = coveringTiles;
    if (interior.index != kNoSquare && x > interior.w && x < interior.e && y > interior.s && y < interior.n &&
        tiles[interior.index].zelk.get()) {
        covering.assign(1, interior.index);
        return covering;
    }
    collectTiles(x, y, covering);
    if (covering.empty()) {
        createTile(x, y);
        collectTiles(x, y, covering);
    }
    // Two cells in from the square's edges only its own tile reaches (the
    // search looks at neighbours within a cell and a half), whatever the
    // rounding of the lattice position.
    const int64_t column = latticeIndex(x, 0), row = latticeIndex(y, 1);
    const size_t index = squareIndex(keyOf(column, row));
    if (index != kNoSquare && tiles[index].zelk.get()) {
        const Tile& tile = tiles[index];
        interior = {tile.x + 2 * cellSize, tile.x + (kLatticeCells - 2) * cellSize, tile.y + 2 * cellSize,
                    tile.y + (kLatticeCells - 2) * cellSize, index};
    }
    return covering;
}

Zelk* ZelkTree::findTile(double x, double y, bool restart) {
    if (restart || foundCursor == 0) {
        collectTiles(x, y, found);
        foundCursor = 0;
    }
    while (foundCursor < found.size())
        if (Zelk* tile = tiles[found[foundCursor++]].zelk.get())
            return tile;
    return nullptr;
}

Zelk* ZelkTree::createTile(double x, double y) {
    const double w = kLatticeCells * cellSize;
    const int64_t column = latticeIndex(x, 0), row = latticeIndex(y, 1);
    const double ox = originX + double(column) * w, oy = originY + double(row) * w;
    auto* tile = new Zelk(true);
    tile->setPositionXYZ(ox, oy, zOrigin);
    char name[128];
    std::snprintf(name, sizeof name, "Zelk-%f,%f", ox, oy);
    tile->setName(name);
    // The address node takes the name without dots; the tile keeps it
    // whole, as streams and scripts know it.
    tile->Persistence::setName(name);
    tile->init(kTileCells, kTileCells, cellSize, keepValues);
    tile->setEastNeighbour(tileAt(column + 1, row));
    tile->setNorthNeighbour(tileAt(column, row + 1));
    if (Zelk* west = tileAt(column - 1, row))
        west->setEastNeighbour(tile);
    if (Zelk* south = tileAt(column, row - 1))
        south->setNorthNeighbour(tile);
    addObject(tile, true);
    lattice[keyOf(column, row)] = tiles.size();
    lastSquare = {keyOf(column, row), tiles.size()};
    tiles.push_back({Watch<Zelk>(tile), column, row, ox, oy});
    if (Scene3D* scene = Scene3D::instance())
        scene->postAddObject(tile);
    return tile;
}

void ZelkTree::lowerOriginBelow(double z) {
    // Whole kilometres, so that origins stay round numbers.
    const double steps = std::floor((zOrigin - z) / 1000.0) + 1.0;
    zOrigin -= steps * 1000.0;
    setPositionXYZ(getPositionAxis(0), getPositionAxis(1), zOrigin);
    for (Tile& tile : tiles)
        if (Zelk* zelk = tile.zelk.get())
            zelk->lowerOrigin(zOrigin);
}

int ZelkTree::addPoint(const double point[3], double radius, double time, float value,
                       std::string* refusal) {
    const double x = point[0], y = point[1], z = point[2];
    char why[200];
    // The reason goes to the caller that asked for it, else to the error
    // stream.
    const auto refuse = [&]() {
        if (refusal)
            *refusal = why;
        else
            std::fprintf(stderr, "%s\n", why);
        return 1;
    };
    // Heights are kept as floats, with room for the tiles' origin.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(static_cast<float>(2.0 * std::fabs(z))) ||
        !std::isfinite(radius)) {
        std::snprintf(why, sizeof why, "Sounding refused: position and radius must be finite");
        return refuse();
    }
    if (!(cellSize > 0.0)) {
        std::snprintf(why, sizeof why, "Sounding refused: the gridder has no cell size");
        return refuse();
    }
    if (!windowFits(radius, cellSize)) {
        std::snprintf(why, sizeof why, "Sounding refused: a radius of %g spans more than %d cells of %g",
                      radius, kMaxWindowCells, cellSize);
        return refuse();
    }
    // Coordinates so large that a cell is lost in their rounding cannot be
    // stepped through.
    const double magnitude = std::max({std::fabs(x), std::fabs(y), std::fabs(radius)});
    if (magnitude * 1.0e-9 > cellSize) {
        std::snprintf(why, sizeof why, "Sounding refused: %g %g is too far out for cells of %g", x, y,
                      cellSize);
        return refuse();
    }
    const double w = kLatticeCells * cellSize;
    if (tiles.empty()) {
        originX = x - w / 2;
        originY = y - w / 2;
        setPositionXYZ(originX, originY, zOrigin);
    }
    const double reach = std::max(radius, 0.0) + w;
    if (std::fabs(x - originX) / w > kMaxLatticeIndex - reach / w ||
        std::fabs(y - originY) / w > kMaxLatticeIndex - reach / w) {
        std::snprintf(why, sizeof why, "Sounding refused: %g %g lies too far from the first sounding", x,
                      y);
        return refuse();
    }
    if (z <= zOrigin)
        lowerOriginBelow(z);

    QNV_Data* sample = this->sample.get();
    if (sample) {
        if (weightedSample)
            weightedSample->radius = static_cast<float>(radius);
        sample->x = static_cast<float>(x);
        sample->y = static_cast<float>(y);
        sample->z = static_cast<float>(z);
        if (keepValues)
            sample->value = value;
    }
    const bool timed = !std::isnan(time);
    // Repeated additions, both ends inclusive; never more steps than the
    // window has cells.
    const int steps = radius >= 0.0 ? static_cast<int>(std::floor(2.0 * radius / cellSize)) + 2 : 0;
    int stepX = 0;
    for (double gx = x - radius; gx <= x + radius && stepX < steps; gx += cellSize, ++stepX) {
        int stepY = 0;
        for (double gy = y - radius; gy <= y + radius && stepY < steps; gy += cellSize, ++stepY) {
            const std::vector<size_t>& covering = coveringAt(gx, gy);
            if (!sample)
                continue;
            for (size_t index : covering) {
                const Tile& at = tiles[index];
                const double fi = std::floor((gx - at.x) / cellSize), fj = std::floor((gy - at.y) / cellSize);
                // On a tile's far edge the position belongs to the next
                // tile, which is visited in its turn.
                if (fi < 0 || fj < 0 || fi > kLatticeCells || fj > kLatticeCells)
                    continue;
                Zelk* tile = at.zelk.get();
                const int i = static_cast<int>(fi), j = static_cast<int>(fj);
                QNV_DataHandler* handler = tile->getCellHandler(i, j);
                if (!handler) {
                    handler = sample->createHandler(at.x + i * cellSize, at.y + j * cellSize);
                    tile->setCellHandler(handler, i, j);
                }
                // An untimed sample keeps no record: the rule's sum alone.
                if (timed)
                    handler->update(*sample, time);
                else
                    handler->accumulate(*sample);
                tile->cellHandlerUpdated(i, j, timed);
            }
        }
    }
    if (timed)
        extendTimeRange(time);
    return 0;
}

int ZelkTree::saveById(int id, const std::filesystem::path& path) {
    if (id != getId())
        return ObjectCollection::saveById(id, path);
    if (writeMosaic(path) != 0)
        return refuseSave("the mosaic could not be written to " + nativeOf(path));
    return 0;
}

int ZelkTree::writeMosaic(const std::filesystem::path& path) {
    const std::vector<Zelk*> live = liveTiles();
    double w = 0, e = 0, s = 0, n = 0;
    bool first = true;
    for (Zelk* tile : live) {
        BBox box;
        tile->getBBox(box);
        w = first ? box.w : std::min(w, box.w);
        e = first ? box.e : std::max(e, box.e);
        s = first ? box.s : std::min(s, box.s);
        n = first ? box.n : std::max(n, box.n);
        first = false;
    }
    // Rounded: the box's float error may not drop the last column.
    const double spanX = first ? 0.0 : std::round((e - w) / cellSize);
    const double spanY = first ? 0.0 : std::round((n - s) / cellSize);
    // Tiles far apart span a grid mostly empty: no larger than a tile may be.
    if (spanX * spanY > double(Zelk::MAX_CELLS)) {
        std::fprintf(stderr, "The mosaic would span %.0f x %.0f cells: more than %zu\n", spanX, spanY,
                     Zelk::MAX_CELLS);
        return 1;
    }
    ReplacingFile file(path.string());
    if (!file.Open()) {
        std::fprintf(stderr, "Error opening for writing: %s\n", path.string().c_str());
        return 1;
    }
    FILE* out = file.Stream();
    const int cols = static_cast<int>(spanX), rows = static_cast<int>(spanY);
    std::fprintf(out, "BEGIN ZELK 1.0\n");
    std::fprintf(out, "COLS_ROWS %i %i\n", cols, rows);
    std::fprintf(out, "CELLSIZE %f\n", cellSize);
    std::fprintf(out, "SHAPE FULLGRID\n");
    // Every tile on the lattice: cell (c, r) of the mosaic is cell
    // (c - 100 k, r - 100 l) of the tiles that hold it.
    const int64_t firstColumn = latticeIndex(w + cellSize / 2, 0), firstRow = latticeIndex(s + cellSize / 2, 1);
    auto height = [&](int c, int r, bool oldestWins, float& found) {
        bool any = false;
        const int64_t tc = firstColumn + c / kLatticeCells, tr = firstRow + r / kLatticeCells;
        const int lc = c % kLatticeCells, lr = r % kLatticeCells;
        // The square's own tile, and the ones west and south whose far
        // edge the cell lies on.
        const std::pair<int64_t, int64_t> squares[4] = {{tc, tr}, {tc - 1, tr}, {tc, tr - 1}, {tc - 1, tr - 1}};
        size_t best = 0;
        for (int k = 0; k < 4; ++k) {
            if ((k & 1) && lc != 0)
                continue;
            if ((k & 2) && lr != 0)
                continue;
            const auto at = lattice.find(keyOf(squares[k].first, squares[k].second));
            if (at == lattice.end())
                continue;
            Zelk* tile = tiles[at->second].zelk.get();
            if (!tile || !tile->hasHeights())
                continue;
            const int i = (k & 1) ? kLatticeCells : lc, j = (k & 2) ? kLatticeCells : lr;
            const float v = tile->getCellValue(i, j);
            if (!(v > 0.0f))
                continue;
            if (any && (oldestWins ? at->second > best : at->second < best))
                continue;
            found = static_cast<float>(tile->getPositionAxis(2) + v);
            best = at->second;
            any = true;
        }
        return any;
    };
    double m = 0.0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            float v;
            if (height(c, r, false, v) && v != 0.0f && v < m)
                m = v;
        }
    m -= 1.0;
    std::fprintf(out, "LOCAL_ORIGIN %f %f %f\n", w, s, m);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            float v;
            std::fprintf(out, "%f ", height(c, r, true, v) && v != 0.0f ? v - m : 0.0);
        }
        std::fprintf(out, "\n");
    }
    if (!file.Commit()) {
        std::fprintf(stderr, "Error writing %s\n", path.string().c_str());
        return 1;
    }
    return 0;
}
