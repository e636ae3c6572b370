// A surface given as a grid of points: rows of (x, y) pairs that say where
// each grid point lies in the grid's plane. Drawn as one triangle strip per
// pair of rows at z 0, with texture coordinates that spread a texture
// across the whole grid: (c / (columns - 1), r / (rows - 1)) at column c
// of row r. A grid of fewer than 2 x 2 points draws nothing.
#pragma once

#include <memory>

#include "kelp/Drawable.h"
#include "kelp/Raster.h"
#include "kelp/Vector.h"

namespace kelp {

class DistortionGrid : public Drawable {
public:
    using Grid = Raster<Vector2f>;

    DistortionGrid() = default;

    // The grid drawn from now on (shared, not copied); null draws nothing.
    void SetData(std::shared_ptr<const Grid> grid) { data = std::move(grid); }
    const std::shared_ptr<const Grid>& GetData() const { return data; }

    void Draw() override;
    // The grid's outline as one line loop through its edge points.
    void DrawBorder();

private:
    std::shared_ptr<const Grid> data;
};

}  // namespace kelp
