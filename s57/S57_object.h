// One feature of an S-57 chart cell as a scene object: its geometry in the
// chart's projection (relative to its own position), the attributes every
// feature may carry, its drawing as points, lines or walls, and its lines
// of the information panel. The display classes derive from it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/scene/Object.h"

class OGRFeature;
class OGRGeometry;
class S57_object;
struct S57ObjectClass;

// The chart's long-name index: every feature that carries an LNAM.
using S57LnamMap = std::map<std::uint64_t, Watch<S57_object>>;

// Appends every comma-separated value of the text; a value that is no
// number, or is out of int range, appends 0 (the empty text appends 0).
void s57ParseIntList(const std::string& text, std::vector<int>& values);
// A long name (or reference) text: the whole text as hexadecimal, else 0.
std::uint64_t s57ParseLnam(const std::string& text);
// The table's entry for the code, or "Unknown (code)" outside it.
std::string s57TableName(const char* const* table, int count, int code);
// The drawing colour of an S-57 COLOUR code (white for unknown codes).
void s57ColourToRgb(int code, float rgb[3]);

extern const char* const s57ColourNames[14];
extern const char* const s57ColourPatternNames[7];
extern const char* const s57StatusNames[19];
extern const char* const s57SpecialPurposeNames[57];

class S57_object : public Object {
public:
    using Point = std::array<double, 3>;

    S57_object();
    ~S57_object() override;

    const char* className() const override { return "S57_object"; }
    static Object* create();
    ObjectTypeInfo* getTypeInfo() override;
    // The menu shared by the chart and every feature type.
    static const char* const menu;

    void Draw(float detail, Window3D* window) override;
    // The feature's page: type, name and position (or, in the control-panel
    // GUI, the geographic position), then its own lines.
    void info(int argc, const char** argv) override;

    // Appends the feature's own lines of the information panel.
    virtual void featureInfo(std::vector<std::string>& lines);
    // Told the class acronym before anything else is read.
    virtual void setObjectClass(const std::string& acronym) {}
    virtual void readAttributes(OGRFeature& feature, const S57ObjectClass& row, int index);
    // After the whole cell is loaded: reads the description file (a name in
    // the cell's folder) into the description.
    virtual void resolveReferences(const S57LnamMap& lnams, const std::string& cellDirectory);

    // Converts the geometry to the projection's coordinates; false (with a
    // message) for a type or coordinates it cannot take.
    bool setGeometry(const OGRGeometry* geometry, ProjectionSpec* projection);

    std::uint64_t getLnam() const { return lnam; }
    const std::vector<std::uint64_t>& getLnamRefs() const { return lnamRefs; }
    void setColor(float red, float green, float blue);
    const float* getColor() const { return color; }
    int getGeometryType() const { return geometryType; }
    const std::vector<Point>& getPoints() const { return points; }
    const std::vector<std::vector<Point>>& getRings() const { return rings; }
    double getFeatureHeight() const { return height; }
    const std::optional<std::string>& getDescription() const { return description; }
    float getMinScale() const { return minScale; }
    float getMaxScale() const { return maxScale; }

    // "Purpose:\t" and the special-purpose names of the categories, when
    // any category is in 1 to 56; false (nothing appended) otherwise.
    bool purposeText(std::string& out) const;

    // Texts that bound a description file: a regular file, at most this big.
    static constexpr std::uintmax_t MAX_DESCRIPTION_BYTES = 1u << 20;

protected:
    // Sets lighting off and the colour, draws the geometry, restores.
    void drawGeometry(Window3D* window);
    // The view pose's scale and pitch; false when the scale is outside the
    // feature's window.
    bool viewAllows(Window3D* window, double& pitch) const;
    // A field's text, number or presence by name (absent: empty or 0).
    static std::string fieldText(OGRFeature& feature, const char* name);
    static int fieldInt(OGRFeature& feature, const char* name);
    static double fieldDouble(OGRFeature& feature, const char* name);

    bool useOwnColor = true;
    float color[3] = {1.0f, 1.0f, 1.0f};
    int colour = 0;
    int colourPattern = 0;
    std::vector<int> categories;
    std::vector<int> colours;
    int status = 0;
    double pointSize = 1.0;
    double lineWidth = 2.0;
    int geometryType = 0;
    std::vector<Point> points;
    std::vector<std::vector<Point>> rings;
    int clockwise = 0;
    std::optional<std::string> information;
    std::optional<std::string> description;
    std::uint64_t lnam = 0;
    std::vector<std::uint64_t> lnamRefs;
    float minScale = 0.0f;
    float maxScale = 1000000.0f;
    double height = 0.0;
};
