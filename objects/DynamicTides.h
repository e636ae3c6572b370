// A tide model for an area: a regular grid of cells, each with a time
// offset and a height multiplier, and two series of water levels (measured
// "raw" and "predicted") for the whole area. The tide at a place and time
// is the series value at the time shifted by the cell's offset, times the
// cell's multiplier; the raw series wins where it covers the shifted time.
// Terrain tiles colour their surface by it, and the program may name one
// tide object as the default that scene objects consult (tq defaultTides).
#pragma once

#include <string>
#include <vector>

#include "engine/scene/Object.h"

class DynamicTides : public Object {
public:
    // The largest grid or series a file may describe.
    static constexpr size_t MAX_CELLS = size_t(150) * 1000 * 1000;

    DynamicTides();
    // Stops being the program-wide default tide object, so that nothing
    // is left pointing at a destroyed object.
    ~DynamicTides() override;

    const char* className() const override { return "DynamicTides"; }
    static Object* create();
    // Registers the type (once); called from the program's list of types.
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    // Reads the element's width, height, spacing and files; null (the
    // object released) when it is unusable.
    Object* LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid = -1) override;
    // The grid's size and the files the element named.
    bool sceneElementState(SceneElementParts& parts, const std::string& basePath) override;
    std::string notMadeAgainByScenes() override;

    // The tide at a world position and time (NaN: the current time).
    float getTide(double x, double y, double t);
    float getTideAtCell(int column, int row, double t);
    void getCellParameters(double x, double y, float& offset, float& multiplier);
    void getCellParametersAt(int column, int row, float& offset, float& multiplier);
    float getTideFor(float offset, float multiplier, double t) const;

    void Idle(double time) override;
    void Draw(float detail, Window3D* window) override;
    void objectAdded(Object* object) override {}
    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    int listCommands(Tcl_Interp* interp) override;

    // The files; 0 when read, 1 when they could not be (with a message).
    int readOffsets(const std::string& path);
    int readMultipliers(const std::string& path);
    int readRawTides(const std::string& path);
    int readPredictedTides(const std::string& path);
    void updateTimeRange();

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    float getSpacing() const { return spacing; }
    const std::string& getRawFile() const { return rawFile; }
    const std::string& getPredictedFile() const { return predictedFile; }
    int getRawCount() const { return static_cast<int>(raw.values.size()); }
    int getPredictedCount() const { return static_cast<int>(predicted.values.size()); }
    double getCurrentTime() const { return currentTime; }

private:
    struct Series {
        std::vector<float> values;
        double start = 0.0, step = 0.0, end = 0.0;
        // The sample at time s, false where the series does not cover it.
        bool sampleAt(double s, float& value) const;
    };
    int readGrid(const std::string& path, std::vector<float>& grid, float scale);
    int readSeries(const std::string& path, Series& series);

    int width = 0, height = 0;
    float spacing = 0.0f;
    std::vector<float> offsets, multipliers;
    Series raw, predicted;
    std::string rawFile, predictedFile;
    // The files the element named (empty: not named), as opened.
    std::string offsetInput, multiplierInput, rawInput, predictedInput;
    int daysAhead = 2, daysBack = 2;
    double currentTime = 0.0;
    long long currentIndex = -1;
};
