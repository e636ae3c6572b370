// A digital elevation model in the USGS DEM exchange format (".dem"):
// profiles of elevations south to north, ground coordinates in
// arc-seconds, drawn as a lit surface in grid-cell units with heights
// scaled so that the vertical exaggeration is 3: coarse strips in the
// ordinary pass, every strip over the high-resolution passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/scene/Object.h"
#include "utilities/UnfilledAllocator.h"

class Dtm : public Object {
public:
    // What a DEM file holds, as read.
    struct Model {
        std::string header;              // the descriptive text (first 144 characters)
        int patternCode = 0, groundUnits = 0;
        double west = 0, south = 0, east = 0, north = 0;  // arc-seconds
        double minimum = 0, maximum = 0;                   // metres, from the header
        float resolution[3] = {0, 0, 0};
        // The z resolution as written: one step of the stored elevations.
        double zResolution = 1.0;
        int profiles = 0, profileLength = 0;
        // Elevations as stored (metres in steps of the z resolution),
        // profile after profile, each south to north.
        std::vector<int32_t> elevations;
    };
    // Reads a whole file's bytes; false with the reason in `error`.
    static bool parse(const char* data, std::size_t size, Model& model, std::string& error);
    // The same, handing each profile's elevations (south to north) to
    // `profile` as it is read instead of keeping them in the model: the
    // model's shape is known from the first call on. A false answer ends
    // the read with `error` as the sink left it.
    using ProfileSink = std::function<bool(int index, const int32_t* elevations, std::string& error)>;
    static bool parse(const char* data, std::size_t size, Model& model, std::string& error,
                      const ProfileSink& profile);

    Dtm();
    ~Dtm() override;

    const char* className() const override { return "Dtm"; }
    static void registerType();
    static Object* create();
    ObjectTypeInfo* getTypeInfo() override { return typeInfo; }

    int readFrom(FILE* in) override;
    void Draw(float factor, Window3D* window) override;
    int DrawHighRes(int eye, Window3D* window) override;
    void resetHighRes() override;

    void computeNormals();
    // One triangle strip between profile p and p + max(step, 1), over the
    // elevations from first up to (not with) end (-1: the profile's end).
    void drawStrip(int p, int step, int first = 0, int end = -1);

    int getProfiles() const { return profiles; }
    int getProfileLength() const { return profileLength; }
    // Elevation j of profile p (j = 0 the northern end), scaled.
    float getHeight(int p, int j) const { return heights[size_t(p) * profileLength + j]; }
    const int16_t* getNormal(int p, int j) const { return &normals[3 * (size_t(p) * profileLength + j)]; }
    float getCellSize() const { return cellSize; }
    float getHeightScale() const { return heightScale; }
    float getMaxHeight() const { return maxHeight; }
    float getMinHeight() const { return minHeight; }
    int getHighResRow() const { return highResRow; }

    // Metres per arc-second on a sphere of radius 6371 km.
    static constexpr double METRES_PER_ARC_SECOND = 30.887479623588888;

private:
    // In a pass drawn for one pixel: the cells along its line of sight, at
    // full detail; false outside such a pass.
    bool drawAlongPixelRay();

    int profiles = 0, profileLength = 0;
    // Filled whole right after they are sized.
    std::vector<float, UnfilledAllocator<float>> heights;
    std::vector<int16_t, UnfilledAllocator<int16_t>> normals;
    float resolution[3] = {0, 0, 0};
    float cellSize = 0.0f;
    float heightScale = 0.0f;
    float maxHeight = 0.0f, minHeight = 0.0f;
    int highResRow = 0;
    static inline ObjectTypeInfo* typeInfo = nullptr;
};
