// One global elevation and bathymetry tile of 30-arc-second samples
// (".srtm": 4800 columns by 6000 rows of big-endian 16-bit metres, 40 by
// 50 degrees from the north-west corner its name gives, as in
// e020n40.Bathymetry.srtm), projected into the scene once at load and
// drawn coarse by the view's pixel size, then row by row at full detail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/Object.h"

class Srtm : public Object {
public:
    static constexpr int COLUMNS = 4800;
    static constexpr int ROWS = 6000;
    static constexpr size_t FILE_BYTES = size_t(COLUMNS) * ROWS * 2;
    // The sample spacing: 1/120 degree, in double (a float's 0.00833333
    // drifts almost 2 m across a tile).
    static constexpr double CELL_DEGREES = 1.0 / 120.0;

    // The north-west corner from a file's name (its last component): 'e'
    // or 'w' first with the longitude, then the first 'n' or 's' with the
    // latitude. False when the name has no such corner.
    static bool cornerOfName(const std::string& leaf, double& west, double& north);

    Srtm();
    ~Srtm() override;

    const char* className() const override { return "Srtm"; }
    static void registerType();
    static Object* create();
    ObjectTypeInfo* getTypeInfo() override { return typeInfo; }

    int Load() override;
    void Draw(float factor, Window3D* window) override;
    int DrawHighRes(int eye, Window3D* window) override;

    // The coarse pass's sample step for a pixel size in metres.
    static int skipFor(float factor, double pixelSize, bool recording);

    bool loaded() const { return !positions.empty(); }
    int16_t getHeight(int row, int column) const { return heights[size_t(row) * COLUMNS + column]; }
    const float* getPosition(int row, int column) const { return &positions[2 * (size_t(row) * COLUMNS + column)]; }
    const int16_t* getNormal(int row, int column) const { return &normals[3 * (size_t(row) * COLUMNS + column)]; }
    double getWest() const { return west; }
    double getNorth() const { return north; }
    int getHighResRow() const { return highResRow; }

private:
    void vertex(int row, int column) const;
    // A quad strip between two rows, every skip-th sample from first up to
    // (not with) end, and the last one.
    void strip(int rowA, int rowB, int skip, int first = 0, int end = COLUMNS) const;
    // In a pass drawn for one pixel: the samples along its line of sight,
    // at full detail; false outside such a pass.
    bool drawAlongPixelRay();

    std::vector<int16_t> heights;
    std::vector<float> positions;
    std::vector<int16_t> normals;
    double west = 0.0, north = 0.0;
    int highResRow = 0;
    static inline ObjectTypeInfo* typeInfo = nullptr;
};
