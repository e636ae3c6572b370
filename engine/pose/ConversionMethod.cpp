/*
 * Turns a geographic grid into a projected height tile in one pass through convert, which picks
 * the projection, projects the grid's outline for the bounds, settles cell size and counts, has
 * the tile allocate its rows and then calls interpolate, the step a subclass supplies. The members
 * are the channel between the two: target, grid, projection, sizes, bounds and zOffset must be set
 * before interpolate runs. Sizes and pointers are put back when convert returns, while bounds and
 * zOffset stay readable until the next conversion.
 */
#include "engine/pose/ConversionMethod.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/events/CategoryNodes.h"
#include "engine/pose/ConversionTarget.h"
#include "engine/pose/GeographicGrid.h"
#include "engine/pose/ProjectionSpec.h"
#include "utilities/DottedAddress.h"

ConversionMethod::ConversionMethod(const std::string& name) : Addressable(name) {
    registerMethod();
}

ConversionMethod::~ConversionMethod() = default;

// A node that already has a parent stays where it is. Called from the constructor, this version
// runs even if a subclass overrides it.
void ConversionMethod::registerMethod() {
    DottedAddress* node = getAddress();
    DottedAddress* conversion = CategoryNodes::conversion();
    if (node && conversion && !node->getParent())
        conversion->addChild(node);
}

void ConversionMethod::computeProjectedBounds(const GeographicGrid& source, ProjectionSpec* spec) {
    spec->activate(false);
    bool first = true;
    auto widen = [&](double lon, double lat) {
        double x, y;
        if (!spec->apply(lon, lat, x, y))
            return;
        // The first point that projects sets both ends of the box; the members still hold the
        // previous conversion's bounds, which must not be widened.
        if (first) {
            minX = maxX = x;
            minY = maxY = y;
            first = false;
            return;
        }
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    };
    // Every node of every edge: a projected edge bulges, and where it
    // bulges out depends on the grid's place in its zone.
    const std::vector<float>& xs = source.xCoordinates;
    const std::vector<float>& ys = source.yCoordinates;
    const int lastColumn = source.cols - 1, lastRow = source.rows - 1;
    for (int r = 0; r <= lastRow; ++r) {
        widen(xs[0], ys[r]);
        widen(xs[lastColumn], ys[r]);
    }
    for (int c = 0; c <= lastColumn; ++c) {
        widen(xs[c], ys[0]);
        widen(xs[c], ys[lastRow]);
    }
    // No point could be projected, so the box collapses to zero instead of keeping old bounds.
    if (first)
        minX = maxX = minY = maxY = 0.0;
}

int ConversionMethod::convert(ConversionTarget& tile, GeographicGrid& source, ProjectionSpec* given) {
    if (source.rows < 1 || source.cols < 1 || int(source.values.size()) < source.rows ||
        int(source.xCoordinates.size()) < source.cols || int(source.yCoordinates.size()) < source.rows) {
        std::fprintf(stderr, "Nothing to convert: the grid holds no values\n");
        return 1;
    }
    // The sizes preset on the method stay for the next conversion; what one
    // tile's file gave is this conversion's alone.
    const int presetCols = cols, presetRows = rows;
    const float presetCellSize = cellSize;
    // The destructor runs on every return below, failures included, so no pointer to this tile or
    // grid outlives the call.
    struct Restore {
        ConversionMethod* method;
        int c, r;
        float s;
        ~Restore() {
            method->cols = c;
            method->rows = r;
            method->cellSize = s;
            method->target = nullptr;
            method->grid = nullptr;
            method->projection = nullptr;
        }
    } restore{this, presetCols, presetRows, presetCellSize};

    double centre[3] = {0, 0, 0};
    const bool centred = tile.centreGiven(centre);
    ProjectionSpec* current = tile.sceneProjection();
    ProjectionSpec* chosen = given ? given : current;
    if (!chosen) {
        ProjectionSpec::init();
        // Without a given centre the zone comes from the middle of the outer columns: 10 and 14
        // degrees give 12.
        const double longitude =
            centred ? centre[0] : (double(source.xCoordinates[0]) + source.xCoordinates[source.cols - 1]) / 2;
        chosen = ProjectionSpec::utmZone(ProjectionSpec::longToUTM(longitude));
    }
    if (!chosen) {
        std::fprintf(stderr, "No projection to convert into\n");
        return 1;
    }
    if (!current)
        tile.adoptProjection(chosen);
    computeProjectedBounds(source, chosen);

    // A tile whose file gave its counts keeps them.
    const bool counted = tile.targetCols() > 0 && tile.targetRows() > 0;
    // A preset above zero wins over the tile's own figure.
    if (cols <= 0)
        cols = tile.targetCols();
    if (rows <= 0)
        rows = tile.targetRows();
    if (cellSize <= 0.0f)
        cellSize = tile.targetCellSize();
    const double width = maxX - minX, height = maxY - minY;
    if (cellSize <= 0.0f) {
        if (cols <= 0 || rows <= 0) {
            std::fprintf(stderr, "Cannot size the converted grid: give CELLSIZE or COLS_ROWS\n");
            return 1;
        }
        // The larger ratio lets the whole box fit: 1000 by 600 over 100 columns and 50 rows gives
        // max(10, 12) = 12.
        cellSize = static_cast<float>(std::max(width / cols, height / rows));
    } else if (!counted) {
        // Counts round up, so a width of 1050 at cell size 100 takes 11 columns. They stay doubles
        // until checked against the limit, as a huge count would overflow int; the negated test
        // also refuses NaN.
        const double c = std::ceil(width / cellSize), r = std::ceil(height / cellSize);
        if (!(c >= 0 && r >= 0) || c * r > double(tile.maxCells())) {
            std::fprintf(stderr, "The converted grid would need %g x %g cells of %g: more than %zu\n", c, r,
                         double(cellSize), tile.maxCells());
            return 1;
        }
        // A grid of one point still makes one cell.
        cols = std::max(1, static_cast<int>(c));
        rows = std::max(1, static_cast<int>(r));
    }
    // Catches what both branches above let through, such as a box without extent, whose derived
    // cell size is 0.
    if (!(cellSize > 0.0f) || !std::isfinite(cellSize) || size_t(cols) * size_t(rows) > tile.maxCells()) {
        std::fprintf(stderr, "Cannot size the converted grid: %d x %d cells of %g\n", cols, rows, double(cellSize));
        return 1;
    }
    if (tile.allocateTarget(cols, rows, cellSize) != 0)
        return 1;
    // Without a centre the lowest value is lifted to 1: a minimum of -20 gives an offset of 21.
    zOffset = static_cast<float>(centred ? centre[2] : 1.0 - source.minimum);
    target = &tile;
    grid = &source;
    projection = chosen;
    const int result = interpolate();
    // The tile sits at minus zOffset, which cancels the offset added to the heights.
    tile.placeConverted(zOffset, double(zOffset) + source.maximum, minX, minY, -double(zOffset));
    return result;
}
