// What a conversion method needs of the terrain tile it fills: its size as
// its file gave it, its height rows, the centre its PROJECT line named,
// the scene's projection, and a way to take the result.
#pragma once

#include <cstddef>

class ProjectionSpec;

class ConversionTarget {
public:
    virtual ~ConversionTarget() = default;
    // The tile's declared counts and cell size; 0 when not given.
    virtual int targetCols() const = 0;
    virtual int targetRows() const = 0;
    virtual float targetCellSize() const = 0;
    // The largest grid the tile may hold, in cells.
    virtual size_t maxCells() const = 0;
    // Zero-filled rows of cols heights; 0, or 1 with a message.
    virtual int allocateTarget(int cols, int rows, float cellSize) = 0;
    virtual float* targetRow(int row) = 0;
    // The position a PROJECT CENTER gave (projected x, y and z).
    virtual bool centreGiven(double centre[3]) = 0;
    // The scene's current projection (null when none), and making one it
    // when it has none.
    virtual ProjectionSpec* sceneProjection() = 0;
    virtual void adoptProjection(ProjectionSpec* projection) = 0;
    // The converted grid's heights lie in [bottom, top]; the tile sits at
    // (x, y, z).
    virtual void placeConverted(double bottom, double top, double x, double y, double z) = 0;
};
