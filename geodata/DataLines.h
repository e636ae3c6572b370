// A line data set (".gdl"): polylines such as survey lines, vehicle tracks
// and transects, drawn as thin lines or shaded tubes, coloured per point,
// per line, by a constant, an attribute through the colour table or a
// texture, thinned by the level of detail and limited to a trailing time
// window. Its lines are items and their points keyframes that wrappers
// ride, insert and remove. It may follow a vehicle log, a point a pass.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/pose/InterpolationSupport.h"
#include "geodata/GeoData.h"
#include "geodata/LineRecord.h"

class DataLines : public GeoData, public InterpolationSupport {
public:
    enum LineKeyword {
        K_LINE = SHARED_KEYWORD_COUNT, K_TUBE, K_FACETS, K_FACETS_NTH, K_ROLL, K_SHADING, K_FLAT,
        K_SMOOTH, K_STRETCH_X, K_STRETCH_Y
    };
    static constexpr int SLOT_ROLL = FIRST_SUBCLASS_SLOT;
    // Attributes of keyframe interpolation before the data columns.
    enum { ATTRIBUTE_SIZE, ATTRIBUTE_TEXT, ATTRIBUTE_ROLL, FIRST_DATA_ATTRIBUTE };
    static constexpr int DEFAULT_FACETS = 20;
    // More facets than this are refused as a FACETS value.
    static constexpr int MAX_FACETS = 1000;
    static const char* const keywords[];
    static const int attributeKeywords[];
    // sin and cos of 6-degree steps, entry 60 repeating entry 0.
    static float ringSin[61];
    static float ringCos[61];

    DataLines();
    ~DataLines() override;

    static Object* create();
    // Registers the type (once); called from the program's list of types.
    static void registerType();
    const char* className() const override { return "DataLines"; }
    ObjectTypeInfo* getTypeInfo() override;

    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    int listCommands(Tcl_Interp* interp) override;
    int readFrom(FILE* in) override;
    int writeKeywords(FILE* out) override;
    Object* LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid = -1) override;
    // A set following a vehicle log: the log, its kind and the size.
    bool sceneElementState(SceneElementParts& parts, const std::string& basePath) override;
    void Draw(float detail, Window3D* window) override;
    bool namesPartsForPick() const override { return true; }
    int DrawHighRes(int pass, Window3D* window) override;
    void resetHighRes() override;
    void Idle(double time) override;
    void applyTexture(TextureMap* texture) override;
    int parseKeyword(int index, char** fields) override;
    virtual bool setPointFromFloats(int point, const float xyz[3], long mask, int line);
    virtual void rebuildAllTubes();

    // The points of a line (x, y, z each), null outside the set.
    const double* getLinePoints(int line) const;
    // The point count of a line, -1 outside the set.
    int getLinePointCount(int line) const;
    const LineRecord* getLine(int line) const;

    // Recomputes the tube rings of the points first to last of a line.
    void rebuildTube(int line, int first, int last);
    // Moves the time window (visibleFirst, visibleLast) for a line.
    void updateVisibleRange(int line);
    bool timeWindowOn() const { return trailingSection > 0 && timeAttribute >= 0; }
    // The point and facet steps of a detail level.
    int pointStep(float detail) const;
    int facetStep(float detail) const;

    // One record of a vehicle log: "lat, lon, hh:mm:ss, depth, x, value,";
    // false for a line that does not give all four numbers.
    static bool scanLogLine(const char* line, double& latitude, double& longitude, double& depth,
                            float& value);

    // --- keyframe interpolation ---
    double* getKeyframePoints(int item) override;
    float* getAttributeValues(int item, int attribute) override;
    int getKeyframeCount(int item) override;
    bool setKeyframePoint(int k, const double point[3], std::uint32_t& mask, int item) override;
    int getAttributeValue(PosableStateWrapper* wrapper, SmartValue& out, int attribute) override;
    int setAttributeValue(PosableStateWrapper* wrapper, SmartValue& value, int attribute) override;
    void refreshWrapper(PosableStateWrapper* wrapper, std::uint32_t& mask) override;
    bool acquireAttribute(int attribute) override;
    void mapAttribute(PosableStateWrapper* wrapper, int attribute, double offset,
                      double factor) override;
    bool insertKeyframeData(int kind, int k, int item) override;
    bool deleteKeyframeData(int kind, int k, int item) override;
    PosableStateBase* getOwnerPosableState() override { return getPosableState(); }

    using GeoData::getAttributeIndex;
    using GeoData::getAttributeName;

    // --- read access ---
    int getLineMode() const { return lineMode; }
    int getTubeMode() const { return tubeMode; }
    int getShading() const { return shading; }
    int getFacets() const { return facets; }
    bool getHasRoll() const { return hasRoll; }
    float getStretchX() const { return stretchX; }
    float getStretchY() const { return stretchY; }
    // The vehicle log followed, as the program opened it.
    const std::string& getDataFile() const { return dataFile; }
    int getDataType() const { return dataType; }
    bool dataFileOpen() const { return dataFileHandle != nullptr; }
    int getHighResPoint() const { return highResPoint; }
    int getHighResProgress() const { return highResProgress; }
    std::size_t lineBytes() const;

protected:
    // A line keeps its text per line: a TEXT COLUMN, which the point lines
    // never fill, is saved per record so that the columns after it keep
    // their numbers.
    unsigned savedTextMode() const override {
        return (textMode & TEXT_COLUMN) ? (textMode & ~TEXT_COLUMN) | TEXT_PER_RECORD : textMode;
    }

private:
    LineRecord::Layout layout() const;
    // The colour, size, text and data values of a NEW line.
    void readLineExtras(int i, LineRecord& line, char** fields);
    // The slots of point j of line i from a point line.
    void readPoint(int i, LineRecord& line, int j, char** fields);
    // Resizes line i and its data arrays to n points.
    void growLine(int i, LineRecord& line, int n);
    void writeLine(FILE* out, int i);
    void differentiate(DataColumn& column);
    void readLogLine();
    // Log positions taken so far: the first two replace the placeholders.
    int logPoints = 0;
    void applyAttributeAsHeight(LineRecord& line, int j);
    // A run of a thin line without tube, handles or texture, batched.
    void drawLineFast(int i, int first, int end, int step, bool lowRes);
    void drawSegment(Window3D* window, int i, int j, bool lowRes, int step, int facetStep);
    void drawHandles(Window3D* window, int i, int j, const LineRecord& line);
    // The time column's value at point k of line i (0 outside it).
    float timeAt(int i, int k) const;
    void raiseObjectChanged();
    void initLines(int n);
    int applyTransforms();
    // The record a wrapper's attribute reads or writes and the point
    // within it; false when the wrapper names none.
    bool attributeTarget(PosableStateWrapper* wrapper, int& item, int& k);
    SmartArray* dataArray(int column, int item);
    void forgetMirrors() { floatMirrors.clear(); }

    // Holds the loaded lines' arrays: it outlives them.
    LargeArrayPool linePool;
    std::vector<std::unique_ptr<LineRecord>> lines;
    int lineMode = K_ON;
    int tubeMode = K_OFF;
    int shading = K_FLAT;
    int highResPoint = 0;
    int facets = DEFAULT_FACETS;
    float stretchX = 1.0f;
    float stretchY = 1.0f;
    bool hasRoll = false;
    std::string dataFile;
    int dataType = 0;
    FILE* dataFileHandle = nullptr;
    // Names of the interpolation attributes (borrowed strings).
    std::vector<const char*> interpolationNames;
    // Float copies of (line, data column) for the splines, made on request.
    std::map<std::pair<int, int>, std::vector<float>> floatMirrors;
};
