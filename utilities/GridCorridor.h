// The cells of a regular grid that a line of sight passes over: what a
// surface drawn on the grid must draw for one pixel to show what a drawing
// of the whole grid shows there.
#pragma once

#include <functional>

class GridCorridor {
public:
    // The segment from a to b (column, row, height, in the grid's own
    // units: node (c, r) at c, r), the part of it between the heights low
    // and high (the surface's range, NaN for either: unbounded), over a
    // grid of cols x rows nodes. For each band of cells between rows r and
    // r + 1 the segment passes over, with a cell in hand on every side,
    // `strip` is given r and the columns of the nodes to draw there, from
    // firstColumn up to, not with, endColumn. False, with nothing given,
    // when the segment misses the grid.
    static bool visit(const double a[3], const double b[3], int cols, int rows, double low,
                      double high,
                      const std::function<void(int row, int firstColumn, int endColumn)>& strip);
};
