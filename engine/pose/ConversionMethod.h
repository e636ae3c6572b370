// A named way of resampling a geographic grid into the projected grid of
// a terrain tile. Methods are filed under the "Conversion" node so that a
// terrain file can name the one it wants; the resampling itself is each
// method's own, and comes with the terrain tiles.
#pragma once

#include <string>

#include "utilities/Addressable.h"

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
    // Files the method's node under "Conversion".
    virtual void registerMethod();

    int getCols() const { return cols; }
    int getRows() const { return rows; }
    float getCellSize() const { return cellSize; }

protected:
    float cellSize = 0.0f;
    int rows = 0;
    int cols = 0;
};
