#include "engine/pose/BilinearInterpolation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/pose/ConversionTarget.h"
#include "engine/pose/GeographicGrid.h"
#include "engine/pose/ProjectionSpec.h"
#include "engine/pose/RowInversion.h"

namespace {

// The fractional index of v along an ascending axis: from the spacing when
// it is regular, else by walking from the hint, within the axis. -1 when v
// lies outside it.
double fractionalIndex(double v, const std::vector<float>& axis, int count, float spacing, double hint) {
    if (spacing > 0.0f)
        return (v - axis[0]) / spacing;
    if (count < 2)
        return v == axis[0] ? 0.0 : -1.0;
    int h = static_cast<int>(hint);
    h = std::max(1, std::min(h, count - 1));
    int upper;
    if (h > 1 && axis[h] > v) {
        int k = h - 2;
        while (k > 0 && axis[k] > v)
            --k;
        upper = k + 1;
    } else {
        upper = h;
        // The walk ends at the axis's last entry: v on it is the last
        // interval's end.
        while (upper < count - 1 && !(axis[upper] > v))
            ++upper;
    }
    const double low = axis[upper - 1], high = axis[upper];
    if (!(high > low))
        return upper - 1;
    return (upper - 1) + (v - low) / (high - low);
}

// Degrees: about a centimetre.
constexpr double kEdgeSlack = 1.0e-7;

double snapToRange(double v, double low, double high) {
    if (v < low && v > low - kEdgeSlack)
        return low;
    if (v > high && v < high + kEdgeSlack)
        return high;
    return v;
}

}  // namespace

BilinearInterpolation::BilinearInterpolation() : ConversionMethod("BILINEAR") {}

BilinearInterpolation* BilinearInterpolation::defaultMethod() {
    static BilinearInterpolation* method = new BilinearInterpolation();
    return method;
}

int BilinearInterpolation::interpolate() {
    const GeographicGrid& g = *grid;
    const std::vector<float>& xs = g.xCoordinates;
    const std::vector<float>& ys = g.yCoordinates;
    const int gridRows = g.rows, gridCols = g.cols;
    double rowHint = 1.0, columnHint = 1.0;
    std::vector<RowPosition> positions(std::max(cols, 0));
    for (int i = 0; i < rows; ++i) {
        float* out = target->targetRow(i);
        invertRow(*projection, minX, double(cellSize), minY + i * double(cellSize), positions);
        for (int j = 0; j < cols; ++j) {
            out[j] = 0.0f;
            double lon = positions[j].lon, lat = positions[j].lat;
            if (!positions[j].ok) {
                rowHint = columnHint = 1.0;
                continue;
            }
            // The projection's round trip misses the grid's own corners and
            // edges by a hair: within a centimetre they count as on them.
            lon = snapToRange(lon, xs[0], xs[gridCols - 1]);
            lat = snapToRange(lat, ys[0], ys[gridRows - 1]);
            if (lon < xs[0] || lat < ys[0] || lon > xs[gridCols - 1] || lat > ys[gridRows - 1]) {
                rowHint = columnHint = 1.0;
                continue;
            }
            const double fy = fractionalIndex(lat, ys, gridRows, g.cellSizeY, rowHint);
            const double fx = fractionalIndex(lon, xs, gridCols, g.cellSizeX, columnHint);
            // Axes out of order or without finite entries place nothing.
            if (!(fy >= 0.0 && fy <= gridRows && fx >= 0.0 && fx <= gridCols)) {
                rowHint = columnHint = 1.0;
                continue;
            }
            rowHint = fy;
            columnHint = fx;
            int r0 = static_cast<int>(std::floor(fy)), c0 = static_cast<int>(std::floor(fx));
            int r1 = r0 + 1, c1 = c0 + 1;
            double ty = fy - r0, tx = fx - c0;
            // The position lies within the axes: on (or, by rounding, just
            // past) the last row or column the edge itself is sampled.
            if (r0 >= gridRows - 1) {
                r0 = r1 = gridRows - 1;
                ty = 0.0;
            }
            if (c0 >= gridCols - 1) {
                c0 = c1 = gridCols - 1;
                tx = 0.0;
            }
            if (r1 >= gridRows || c1 >= gridCols || r0 < 0 || c0 < 0) {
                rowHint = columnHint = 1.0;
                continue;
            }
            const float v00 = g.values[r0][c0], v01 = g.values[r0][c1];
            const float v10 = g.values[r1][c0], v11 = g.values[r1][c1];
            const double blended = ((1 - tx) * v00 + tx * v01) * (1 - ty) + ((1 - tx) * v10 + tx * v11) * ty;
            // A cell that samples a value without data has none itself.
            if (std::isnan(blended))
                continue;
            out[j] = static_cast<float>(blended + zOffset);
        }
        grid->reportProgress(50.0 + (i + 1) * 30.0 / rows);
    }
    return 0;
}
