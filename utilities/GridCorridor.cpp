#include "utilities/GridCorridor.h"

#include <algorithm>
#include <cmath>

namespace {

// Narrows [t0, t1] (along a + t (b - a)) to where that coordinate lies in
// [low, high]; false when nothing is left.
bool clipTo(double a, double b, double low, double high, double& t0, double& t1) {
    const double d = b - a;
    if (std::fabs(d) < 1e-12)
        return a >= low && a <= high;
    double enter = (low - a) / d, leave = (high - a) / d;
    if (enter > leave)
        std::swap(enter, leave);
    t0 = std::max(t0, enter);
    t1 = std::min(t1, leave);
    return t0 <= t1;
}

// A cell index held where an int conversion stays defined.
int cellOf(double v, int most) {
    return static_cast<int>(std::clamp(std::floor(v), -1.0, static_cast<double>(most)));
}

}  // namespace

bool GridCorridor::visit(const double a[3], const double b[3], int cols, int rows, double low,
                         double high,
                         const std::function<void(int row, int firstColumn, int endColumn)>& strip) {
    if (cols < 2 || rows < 2)
        return false;
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(a[i]) || !std::isfinite(b[i]))
            return false;
    double t0 = 0.0, t1 = 1.0;
    if (!clipTo(a[2], b[2], std::isnan(low) ? -HUGE_VAL : low, std::isnan(high) ? HUGE_VAL : high,
                t0, t1))
        return false;
    // The grid's extent with a cell in hand.
    if (!clipTo(a[0], b[0], -1.0, cols, t0, t1) || !clipTo(a[1], b[1], -1.0, rows, t0, t1))
        return false;
    const double x0 = a[0] + t0 * (b[0] - a[0]), y0 = a[1] + t0 * (b[1] - a[1]);
    const double x1 = a[0] + t1 * (b[0] - a[0]), y1 = a[1] + t1 * (b[1] - a[1]);
    const int firstRow = std::max(cellOf(std::min(y0, y1), rows) - 1, 0);
    const int lastRow = std::min(cellOf(std::max(y0, y1), rows) + 1, rows - 2);
    bool any = false;
    for (int row = firstRow; row <= lastRow; ++row) {
        // The part of the segment over the band, a row in hand each side.
        double u0 = 0.0, u1 = 1.0;
        if (!clipTo(y0, y1, row - 1.0, row + 2.0, u0, u1))
            continue;
        const double xa = x0 + u0 * (x1 - x0), xb = x0 + u1 * (x1 - x0);
        const int first = std::max(cellOf(std::min(xa, xb), cols) - 1, 0);
        const int end = std::min(cellOf(std::max(xa, xb), cols) + 3, cols);
        if (first >= end)
            continue;
        strip(row, first, end);
        any = true;
    }
    return any;
}
