// Values on geographic coordinates (x longitude, y latitude, degrees) as a
// conversion method reads them: rows of values (NaN for no data) and one
// ascending coordinate per column and per row. The grid's reader fills it.
#pragma once

#include <vector>

class GeographicGrid {
public:
    virtual ~GeographicGrid() = default;
    // Told how far a conversion got, 50 to 80 percent.
    virtual void reportProgress(double percent) {}

    // values[row][column].
    std::vector<std::vector<float>> values;
    std::vector<float> xCoordinates;
    std::vector<float> yCoordinates;
    int rows = 0, cols = 0;
    // 0: the coordinates were listed.
    float cellSizeX = 0.0f, cellSizeY = 0.0f;
    float minimum = 1.0e8f, maximum = -1.0e8f;
};
