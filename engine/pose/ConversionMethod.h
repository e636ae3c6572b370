// A named way of resampling a geographic grid into the projected grid of
// a terrain tile. Methods are filed under the "Conversion" node so that a
// terrain file can name the one it wants on its PROJECT line. The method
// chooses the projection, the projected bounds and the target size, and
// places the tile; a subclass does the sampling.
#pragma once

#include <string>

#include "utilities/Addressable.h"

class ConversionTarget;
class GeographicGrid;
class ProjectionSpec;

class ConversionMethod : public Addressable {
public:
    // Named, with no target size chosen, and filed under "Conversion".
    explicit ConversionMethod(const std::string& name);
    ~ConversionMethod() override;

    const char* className() const override { return "ConversionMethod"; }

    // Preset the target size; 0 or less leaves it to the conversion.
    virtual void setCols(int n) { cols = n; }
    virtual void setRows(int n) { rows = n; }
    virtual void setCellSize(float size) { cellSize = size; }
    // One extra word of the terrain file's PROJECT line; unused here.
    virtual void addArgument(const std::string& word) {}
    // Resamples the grid into the tile, in the projection (null: the
    // scene's, else the UTM zone of the grid's middle longitude). The
    // sampling's result, or 1 with a message when the target cannot be
    // sized.
    virtual int convert(ConversionTarget& tile, GeographicGrid& grid, ProjectionSpec* projection);
    // Files the method's node under "Conversion".
    virtual void registerMethod();

    int getCols() const { return cols; }
    int getRows() const { return rows; }
    float getCellSize() const { return cellSize; }
    double getMinX() const { return minX; }
    double getMinY() const { return minY; }
    double getMaxX() const { return maxX; }
    double getMaxY() const { return maxY; }
    float getZOffset() const { return zOffset; }

protected:
    // Fills the target rows from the grid; 0 on success.
    virtual int interpolate() { return 0; }
    // The projected box of the grid: every node of its four edges.
    void computeProjectedBounds(const GeographicGrid& grid, ProjectionSpec* projection);

    float cellSize = 0.0f;
    int rows = 0;
    int cols = 0;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    float zOffset = 0.0f;
    ProjectionSpec* projection = nullptr;
    GeographicGrid* grid = nullptr;
    ConversionTarget* target = nullptr;
};
