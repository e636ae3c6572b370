// A point data set (".gdp"): a table of points, each drawn as a GL point
// or a small solid glyph, coloured by a constant, a colour code, RGB
// columns, an attribute through the colour table or a texture, sized by a
// constant, a column or per-axis columns, thinned by the level of detail
// and limited to a trailing time window. Its records are keyframes that
// wrappers ride along.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/pose/InterpolationSupport.h"
#include "geodata/GeoData.h"

class Glyph;

class DataPoints : public GeoData, public InterpolationSupport {
public:
    enum PointKeyword {
        K_GLYPH = SHARED_KEYWORD_COUNT, K_DROP_LINE, K_SHOW_POINT, K_SIMPLIFY_GLYPH, K_TRUNCATE,
        K_POINT, K_CON, K_CUB, K_CYL, K_DIA, K_INV, K_SPH, K_UCU, K_UCY, K_USP
    };
    static constexpr int SLOT_GLYPH = FIRST_SUBCLASS_SLOT;
    static constexpr int GLYPH_POINT = K_POINT;
    static constexpr int GLYPH_PER_RECORD = K_COLUMN;
    // Per-record glyph of a record drawn as a plain point.
    static constexpr signed char RECORD_POINT = -1;
    // Attributes of keyframe interpolation before the data columns.
    enum { ATTRIBUTE_SIZE, ATTRIBUTE_TEXT, ATTRIBUTE_GLYPH, FIRST_DATA_ATTRIBUTE };
    static const char* const keywords[];
    static const int attributeKeywords[];

    DataPoints();
    ~DataPoints() override;

    static Object* create();
    // Registers the type (once); called from the program's list of types.
    static void registerType();
    const char* className() const override { return "DataPoints"; }
    ObjectTypeInfo* getTypeInfo() override;

    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    // The set's settings, then dropline and showpoint (their keywords).
    void describeSettings(SceneElementParts& parts, bool whole) override;
    void readSettings(kelp::Xml& xml) override;
    int readFrom(FILE* in) override;
    // The middle of the records where the set is placed: their box (taken
    // relative to the origin) centred, moved by the set's position.
    const double* getViewPosition() override;
    int writeKeywords(FILE* out) override;
    void Draw(float detail, Window3D* window) override;
    // Each point is picked under a name of its own.
    bool namesPartsForPick() const override { return true; }
    int DrawHighRes(int pass, Window3D* window) override;
    void resetHighRes() override;
    void applyTexture(TextureMap* texture) override;
    int parseKeyword(int index, char** fields) override;
    virtual void setRecordPosition(int i, const double xyz[3], long ignored, int level);
    void setSizeScale(double scale) { sizeScale = static_cast<float>(scale); }

    // --- keyframe interpolation ---
    double* getKeyframePoints(int item) override;
    float* getAttributeValues(int item, int attribute) override;
    int getKeyframeCount(int item) override;
    // A record moved through a wrapper (the point handle's drag): as
    // setRecordPosition moves it, and the set is marked modified.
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

    // Name clashes of the two bases: the object's attributes are its own.
    using GeoData::getAttributeIndex;
    using GeoData::getAttributeName;

    // --- read access ---
    const double* getPoint(int i) const { return &points[3 * static_cast<size_t>(i)]; }
    int getGlyphKind() const { return glyphKind; }
    // The glyph a record draws; null for a plain point.
    Glyph* recordGlyph(int i) const;
    // The keyword of a record's glyph ("POINT" for a plain point).
    const char* recordGlyphName(int i) const;
    // The record's colour (RGB columns or colour codes); null otherwise.
    const float* recordColor(int i) const;
    const unsigned char* clutColor(int i) const { return &clutColors[4 * static_cast<size_t>(i)]; }
    bool hasClutColors() const { return !clutColors.empty(); }
    float attributeValue(int i) const { return attributeValues[static_cast<size_t>(i)]; }
    int getDropLine() const { return dropLine; }
    int getShowPoint() const { return showPoint; }
    int getDrawStride() const { return drawStride; }
    void setFogEnabled(bool on) { fogEnabled = on; }
    // The exclusive end of the records the time window shows.
    int visibleEnd() const;
    // Places the time window at the current scene time.
    void updateTimeWindow();
    bool timeWindowOn() const { return trailingSection > 0 && timeAttribute >= 0; }

protected:
    void resizeRecordArrays(int n) override;

private:
    // Looks a glyph name up: its keyword, else its first three letters.
    int glyphKindOf(const char* name, bool warn) const;
    void readRecord(int i, char** fields);
    void writeRecord(FILE* out, int i);
    // Trims every per-record array to the records read.
    void trimToRecords(int n);
    // Colour of the interactive and high-resolution passes.
    void setUpColor();
    void drawPointsFast(int stride, bool interactive, int first, int end);
    void drawRecord(int i, float size, float detail, bool interactive, bool withFog,
                    Window3D* window);
    // The markers of the records from first to end (by the stride away
    // from the chosen one) while the set is selected and a record chosen.
    void drawHandles(Window3D* window, int first, int end);
    void drawHandle(Window3D* window, int record);
    float recordTime(int i) const;
    void applyClutColor(int i);
    void raiseObjectChanged();
    const float* floatValues(int column);
    int keyframeIndexOf(PosableStateWrapper* wrapper);
    // The record a wrapper's attribute reads or writes, the attribute made
    // concrete (-1: the acquired one); -1 when there is none.
    int attributeRecordOf(PosableStateWrapper* wrapper, int& attribute);
    // The data column of an attribute with its values selected at record k;
    // null when the attribute names no column holding that record.
    DataColumn* columnAtRecord(int attribute, int k);

    RecordArray<double> points;
    double viewCentre[3] = {0, 0, 0};
    // Own RGB triples (RGB columns), three floats a record in one block.
    RecordArray<float> rgbColors;
    // Colour codes (colour-code columns), one a record.
    RecordArray<unsigned char> colorCodes;
    RecordArray<unsigned char> clutColors;
    RecordArray<float> attributeValues;
    RecordArray<float> textureT;
    int glyphKind = GLYPH_POINT;
    RecordArray<signed char> recordGlyphs;
    int dropLine = K_FRAGILE;
    int showPoint = K_OFF;
    int drawStride = 0;
    bool fogEnabled = false;
    // Names of the interpolation attributes (borrowed strings).
    std::vector<const char*> interpolationNames;
    // Float copies of data columns for the splines, made on request.
    std::vector<std::vector<float>> floatMirrors;
    float lastWindowTime = 0.0f;
};
