// The inverse projection of every cell of one row of a projected grid,
// computed exactly at a few cells and interpolated in between: a
// projection is smooth along a row of constant northing, and a cubic
// through four exact positions of a stretch that also meets the exact
// positions at three more cells within half of kRowInversionTolerance
// degrees stands in for the rest of it. A stretch that bends more is
// split, down to single cells; a cell the projection refuses stays
// refused.
#pragma once

#include <vector>

class ProjectionSpec;

struct RowPosition {
    double lon, lat;
    bool ok;
};

// Degrees: about a tenth of a millimetre, far below what changes a float
// height or what a cell of the target can show.
constexpr double kRowInversionTolerance = 1.0e-9;

// row[j] becomes the inverse of (west + j * step, northing), for every j
// below row.size().
void invertRow(ProjectionSpec& projection, double west, double step, double northing, std::vector<RowPosition>& row);
