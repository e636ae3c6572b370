/*
 * Turns a chart feature read through OGR into a scene object and provides the attribute parsing
 * its subclasses share. Geometry is set first, because the type it stores steers drawing and some
 * subclass defaults; attributes follow, and reference resolving then replaces a description's file
 * name with that file's text. Points are kept relative to the object's position, so drawing works
 * in local coordinates. Drawing and the information page read what these steps stored, and the
 * page gets its feature-specific part from a virtual method that subclasses can replace.
 */
#include "s57/S57_object.h"

#include <GL/gl.h>
#include <ogr_feature.h>
#include <ogr_geometry.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"
#include "engine/base/ProgramWide.h"
#include "engine/pose/ProjectionSpec.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/Window3D.h"
#include "s57/S57Layer.h"
#include "s57/S57Types.h"

const char* const S57_object::menu = S57Types::menu;

namespace {
const bool featureProvided = (S57Types::feature.provide(&S57_object::create), true);

std::string formatted(const char* format, double a, double b) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}
}  // namespace

const char* const s57ColourNames[14] = {"<none>", "White",  "Black",  "Red",   "Green",
                                        "Blue",   "Yellow", "Grey",   "Brown", "Amber",
                                        "Violet", "Orange", "Magenta", "Pink"};
const char* const s57ColourPatternNames[7] = {"<none>",   "Horizontal stripes",
                                              "Vertical stripes", "Diagonal stripes",
                                              "Squared",  "Stripes (direction unknown)",
                                              "Border stripe"};
const char* const s57StatusNames[19] = {
    "<none>",   "Permanent", "Occasional", "Recommended", "Not in use",
    "Periodic/intermittent", "Reserved", "Temporary", "Private", "Mandatory",
    "Destroyed/ruined", "Extinguished", "Illuminated", "Historic", "Public",
    "Synchronized", "Watched", "Un-watched", "Existence doubtful"};
const char* const s57SpecialPurposeNames[57] = {
    "<none>",
    "Firing danger area mark",
    "Target mark",
    "Marker ship mark",
    "Degaussing range mark",
    "Barge mark",
    "Cable mark",
    "Spoil ground mark",
    "Outfall mark",
    "ODAS (Ocean-Data-Acquisition-System)",
    "Recording mark",
    "Seaplane anchorage mark",
    "Recreation zone mark",
    "Private mark",
    "Mooring mark",
    "LANBY (Large Automatic Navigational Buoy)",
    "Leading mark",
    "Measured distance mark",
    "Notice mark",
    "TSS mark (Traffic Separation Scheme)",
    "Anchoring prohibited mark",
    "Berthing prohibited mark",
    "Overtaking prohibited mark",
    "Two-way traffic prohibited mark",
    "'Reduced wake' mark",
    "Speed limit mark",
    "Stop mark",
    "General warning mark",
    "'Sound ship's siren' mark",
    "Restricted vertical clearance mark",
    "Maximum vessel's draught mark",
    "Restricted horizontal clearance mark",
    "Strong current warning mark",
    "Berthing permitted mark",
    "Overhead power cable mark",
    "'Channel edge gradient' mark",
    "Telephone mark",
    "Ferry crossing mark",
    "Marine traffic lights",
    "Pipeline mark",
    "Anchorage mark",
    "Clearing mark",
    "Control mark",
    "Diving mark",
    "Refuge beacon",
    "Foul ground mark",
    "Yachting mark",
    "Heliport mark",
    "GPS mark",
    "Seaplane landing mark",
    "Entry prohibited mark",
    "Work in progress mark",
    "Mark with unknown purpose",
    "Wellhead mark",
    "Channel separation mark",
    "Marine farm mark",
    "Artificial reef mark"};

// Appends one value per comma-separated piece, writing 0 for a piece that holds no number or
// overflows int, so positions still match the text: "3,,x" gives 3, 0, 0. An empty text gives a
// single 0. Values already in the list stay, so a caller that wants a fresh list clears it first.
void s57ParseIntList(const std::string& text, std::vector<int>& values) {
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string piece =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // strtol sets errno on overflow but does not clear it on success, so an old error would
        // otherwise reject a good number.
        errno = 0;
        char* end = nullptr;
        const long value = std::strtol(piece.c_str(), &end, 10);
        const bool valid = end != piece.c_str() && errno == 0 && value >= INT_MIN && value <= INT_MAX;
        values.push_back(valid ? static_cast<int>(value) : 0);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
}

// Reads up to 16 hexadecimal digits, which is all that 64 bits hold: "00FF" gives 255. Empty,
// longer or otherwise malformed text gives 0, so a failure cannot be told from a real zero. The
// digit check also refuses the signs, spaces and "0x" prefix that strtoull would accept.
std::uint64_t s57ParseLnam(const std::string& text) {
    if (text.empty() || text.size() > 16)
        return 0;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return 0;
    return std::strtoull(text.c_str(), nullptr, 16);
}

// The count must match the table, as it is the only upper guard on the index. With a count of 43,
// code 50 gives "Unknown (50)".
std::string s57TableName(const char* const* table, int count, int code) {
    if (code >= 0 && code < count)
        return table[code];
    return "Unknown (" + std::to_string(code) + ")";
}

void s57ColourToRgb(int code, float rgb[3]) {
    static const float colours[14][3] = {
        {1, 1, 1},          {1, 1, 1},       {0, 0, 0},         {0.9f, 0.1f, 0.01f},
        {0.1f, 0.8f, 0.1f}, {0.2f, 0.2f, 0.9f}, {0.9f, 0.8f, 0.1f}, {0.5f, 0.5f, 0.5f},
        {0.4f, 0.3f, 0},    {0.7f, 0.6f, 1.0f}, {0.3f, 0, 0.5f},   {1.0f, 0.5f, 0.1f},
        {0.9f, 0.1f, 0.9f}, {1.0f, 0.5f, 0.7f}};
    // Row 0 is white and stands in for codes outside 1 to 13, so the caller gets a usable colour
    // for an unknown code.
    const float* chosen = code >= 1 && code <= 13 ? colours[code] : colours[0];
    rgb[0] = chosen[0];
    rgb[1] = chosen[1];
    rgb[2] = chosen[2];
}

S57_object::S57_object() : Object(true, 0x201) {}

S57_object::~S57_object() = default;

Object* S57_object::create() { return new S57_object(); }

ObjectTypeInfo* S57_object::getTypeInfo() { return S57Types::feature.getTypeInfo(); }

void S57_object::setColor(float red, float green, float blue) {
    color[0] = red;
    color[1] = green;
    color[2] = blue;
}

// --- geometry ---

namespace {

// A point of the geometry in projected coordinates, z turned from depth to
// height; false for coordinates the projection cannot take.
bool projectPoint(ProjectionSpec* projection, double lon, double lat, double depth,
                  S57_object::Point& out) {
    // Tested before projecting, so NaN and impossible latitudes never reach the projection.
    // Longitudes counted from -180 to 180 and from 0 to 360 both pass.
    if (!std::isfinite(lon) || !std::isfinite(lat) || std::fabs(lat) > 90.0 ||
        std::fabs(lon) > 360.0)
        return false;
    double x = lon, y = lat;
    if (projection && !projection->apply(lon, lat, x, y))
        return false;
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    out = {x, y, -depth};
    return true;
}

// Stops at the first point that cannot be projected, leaving the earlier ones in out, so the
// caller must discard them on false. A line without points returns true with nothing added;
// callers that need a point test for that.
bool projectLine(ProjectionSpec* projection, const OGRLineString& line,
                 std::vector<S57_object::Point>& out) {
    const int count = line.getNumPoints();
    out.reserve(static_cast<size_t>(count > 0 ? count : 0));
    OGRPoint point;
    for (int i = 0; i < count; ++i) {
        line.getPoint(i, &point);
        S57_object::Point projected;
        if (!projectPoint(projection, point.getX(), point.getY(), point.getZ(), projected))
            return false;
        out.push_back(projected);
    }
    return true;
}

// Subtracts origin from the points in place. Origin is a reference and must not be one of these
// points: the first would become zero and the others would then stay absolute.
void makeRelative(std::vector<S57_object::Point>& points, const S57_object::Point& origin) {
    for (S57_object::Point& p : points)
        for (int k = 0; k < 3; ++k)
            p[k] -= origin[k];
}

}  // namespace

// Replaces the shape with the projected geometry and places the object at its origin: the point
// itself, or the first point of a line, exterior ring or multipoint. Old points go first, and an
// unsupported type or bad coordinates return false with type 0, so Draw finds nothing to draw.
// Position and bounds change only on success.
bool S57_object::setGeometry(const OGRGeometry* geometry, ProjectionSpec* projection) {
    points.clear();
    rings.clear();
    if (!geometry)
        return false;
    const OGRwkbGeometryType type = geometry->getGeometryType();
    geometryType = static_cast<int>(type);
    if (projection)
        projection->activate(false);
    bool converted = false;
    Point origin{0, 0, 0};
    switch (wkbFlatten(type)) {
    case wkbPoint: {
        const auto* point = geometry->toPoint();
        if (point->IsEmpty())
            break;
        converted = projectPoint(projection, point->getX(), point->getY(), 0.0, origin);
        // The projected z is the negated 0.0, which is -0.0 and would print with a minus sign.
        origin[2] = 0.0;
        break;
    }
    case wkbLineString: {
        converted = projectLine(projection, *geometry->toLineString(), points) && !points.empty();
        if (converted)
            origin = points.front();
        break;
    }
    case wkbPolygon: {
        const auto* polygon = geometry->toPolygon();
        const OGRLinearRing* exterior = polygon->getExteriorRing();
        if (!exterior)
            break;
        clockwise = exterior->isClockwise();
        converted = projectLine(projection, *exterior, points) && !points.empty();
        // One bad interior ring rejects the whole polygon. An empty one is kept, and Draw skips
        // it.
        for (int i = 0; converted && i < polygon->getNumInteriorRings(); ++i) {
            std::vector<Point> ring;
            converted = projectLine(projection, *polygon->getInteriorRing(i), ring);
            rings.push_back(std::move(ring));
        }
        if (converted)
            origin = points.front();
        break;
    }
    case wkbMultiPoint: {
        const auto* multi = geometry->toMultiPoint();
        converted = multi->getNumGeometries() > 0;
        for (int i = 0; converted && i < multi->getNumGeometries(); ++i) {
            const OGRPoint* member = multi->getGeometryRef(i);
            Point projected;
            // Members keep their depth, unlike a single point: depths 5 and 8 become z -5 and -8,
            // stored as 0 and -3 relative to the first.
            converted = projectPoint(projection, member->getX(), member->getY(), member->getZ(),
                                     projected);
            points.push_back(projected);
        }
        if (converted)
            origin = points.front();
        break;
    }
    default:
        std::cerr << "Unsupported geometry of type " << static_cast<int>(type) << "\n";
        geometryType = 0;
        return false;
    }
    if (!converted) {
        std::cerr << "Unusable coordinates in geometry of type " << static_cast<int>(type) << "\n";
        points.clear();
        rings.clear();
        geometryType = 0;
        return false;
    }
    // The feature's place in the scene, which its layer and chart join
    // into theirs (a point feature is a single point).
    bounds.setToPoint(origin.data());
    // Bounds need absolute coordinates, so they are taken before the points are made relative.
    // Interior rings are left out, as in a valid polygon they lie inside the exterior.
    for (const Point& p : points) {
        const double at[3] = {p[0], p[1], p[2]};
        bounds.extendToPoint(at);
    }
    // With an origin x of 1000, points at 1000 and 1030 become 0 and 30, and the position carries
    // the 1000.
    makeRelative(points, origin);
    for (std::vector<Point>& ring : rings)
        makeRelative(ring, origin);
    setPosition(origin.data());
    return true;
}

// --- attributes ---

std::string S57_object::fieldText(OGRFeature& feature, const char* name) {
    // An absent, unset or null field gives an empty string, so callers cannot tell these apart
    // from an empty value. The text is copied because OGR owns the buffer and may reuse it at the
    // next call.
    const int index = feature.GetFieldIndex(name);
    if (index < 0 || !feature.IsFieldSetAndNotNull(index))
        return {};
    const char* text = feature.GetFieldAsString(index);
    return text ? text : "";
}

int S57_object::fieldInt(OGRFeature& feature, const char* name) {
    const int index = feature.GetFieldIndex(name);
    if (index < 0 || !feature.IsFieldSetAndNotNull(index))
        return 0;
    return feature.GetFieldAsInteger(index);
}

double S57_object::fieldDouble(OGRFeature& feature, const char* name) {
    const int index = feature.GetFieldIndex(name);
    if (index < 0 || !feature.IsFieldSetAndNotNull(index))
        return 0.0;
    const double value = feature.GetFieldAsDouble(index);
    return std::isfinite(value) ? value : 0.0;
}

// Copies the common attributes into the object. Numeric ones such as height and status are
// overwritten, with 0 when absent, while lnam, information and description keep their earlier
// value when the field is empty. A subclass therefore sets a default colour before this call and a
// default height after it.
void S57_object::readAttributes(OGRFeature& feature, const S57ObjectClass& row, int index) {
    const std::string lnamText = fieldText(feature, "LNAM");
    if (!lnamText.empty())
        lnam = s57ParseLnam(lnamText);
    const int refsIndex = feature.GetFieldIndex("LNAM_REFS");
    if (refsIndex >= 0 && feature.IsFieldSetAndNotNull(refsIndex)) {
        lnamRefs.clear();
        if (feature.GetFieldDefnRef(refsIndex)->GetType() == OFTStringList) {
            // OGR ends the list with a null pointer and keeps ownership of it. A malformed entry
            // stays in lnamRefs as 0.
            if (char** list = feature.GetFieldAsStringList(refsIndex))
                for (char** entry = list; *entry; ++entry)
                    lnamRefs.push_back(s57ParseLnam(*entry));
        } else {
            // A list read as one text: entries split at commas.
            std::stringstream entries(feature.GetFieldAsString(refsIndex));
            std::string entry;
            while (std::getline(entries, entry, ','))
                lnamRefs.push_back(s57ParseLnam(entry));
        }
    }
    colour = fieldInt(feature, "COLOUR");
    if (colour != 0)
        s57ColourToRgb(colour, color);
    const std::string pattern = fieldText(feature, "COLPAT");
    // Only the leading number counts: "2,1" gives pattern 2, and empty text gives 0.
    colourPattern = std::atoi(pattern.c_str());
    if (colourPattern != 0) {
        colours.clear();
        s57ParseIntList(fieldText(feature, "COLOUR"), colours);
    }
    const std::string objectName = fieldText(feature, "OBJNAM");
    if (!objectName.empty())
        setName(objectName);
    else if (row.shortName && *row.shortName)
        setName(std::string(row.shortName) + "_" + std::to_string(index));
    height = fieldDouble(feature, "HEIGHT");
    const std::string inform = fieldText(feature, "INFORM");
    if (!inform.empty())
        information = inform;
    const std::string txtdsc = fieldText(feature, "TXTDSC");
    if (!txtdsc.empty())
        description = txtdsc;
    // The factors widen the limits slightly, because viewAllows compares strictly: a SCAMIN of
    // 50000 gives 0.000019998, so a view at exactly 0.00002 still shows the feature. Absent values
    // give limits of 1000000 and 0.
    const int scaleMax = fieldInt(feature, "SCAMAX");
    maxScale = scaleMax >= 1 ? static_cast<float>(1.0001 / scaleMax) : 1000000.0f;
    const int scaleMin = fieldInt(feature, "SCAMIN");
    minScale = scaleMin >= 1 ? static_cast<float>(0.9999 / scaleMin) : 0.0f;
    status = fieldInt(feature, "STATUS");
}

// Treats the description as a file name and replaces it with the file's text. On failure the name
// stays as the description. Run it once after readAttributes: a second call would take the loaded
// text for a file name. The map is not used here.
void S57_object::resolveReferences(const S57LnamMap&, const std::string& cellDirectory) {
    if (!description)
        return;
    namespace fs = std::filesystem;
    const fs::path name(*description);
    const fs::path file = fs::path(cellDirectory) / name;
    // Only a file in the cell's own folder: a name that leaves it reads as
    // missing, as does anything but a regular file of a sensible size.
    bool allowed = !name.empty() && name.is_relative() && !name.has_root_path();
    // A ".." anywhere is refused, even in a/../b.txt, which would end up inside; notes/b.txt
    // passes.
    for (const fs::path& part : name)
        if (part == "..")
            allowed = false;
    std::error_code error;
    if (allowed) {
        const fs::file_status state = fs::status(file, error);
        allowed = !error && fs::is_regular_file(state);
    }
    // The size is asked for only once the file is known to be regular, since for other kinds it is
    // not well defined.
    if (allowed) {
        const std::uintmax_t size = fs::file_size(file, error);
        allowed = !error && size <= MAX_DESCRIPTION_BYTES;
    }
    std::ifstream in;
    if (allowed)
        in.open(file, std::ios::binary);
    if (!allowed || !in) {
        std::cerr << "Unable to open " << file.string() << "\n";
        return;
    }
    std::string text;
    char buffer[4096];
    // The last block is usually short, so read fails while gcount is still positive: 5000 bytes
    // arrive as 4096 and 904, and the next read ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<size_t>(in.gcount()));
        // Checked again in case the file grew after its size was taken; the text can pass the
        // limit by at most one buffer.
        if (text.size() > MAX_DESCRIPTION_BYTES)
            break;
    }
    // The panel shows the text as a C string: stop at a NUL, as it would.
    const size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
    description = std::move(text);
}

bool S57_object::purposeText(std::string& out) const {
    // Joins the names of the known categories and appends one line to out; codes outside 1 to 56
    // are skipped. Categories 2, 99 and 5 give "Target mark, Barge mark". If none is known, out is
    // untouched and the result is false.
    std::string names;
    for (int category : categories) {
        if (category < 1 || category > 56)
            continue;
        if (!names.empty())
            names += ", ";
        names += s57SpecialPurposeNames[category];
    }
    if (names.empty())
        return false;
    out += "Purpose:\t" + names + "\n";
    return true;
}

// --- drawing ---

bool S57_object::viewAllows(Window3D* window, double& pitch) const {
    // Without a window or pose the feature is shown with pitch 0. Otherwise the scale must lie
    // strictly between the two limits, a test that NaN also fails, and the pitch is filled in only
    // when the feature is shown.
    pitch = 0.0;
    PosableStateBase* pose = window ? window->getPoseState() : nullptr;
    if (!pose)
        return true;
    const double scale = pose->getScale(PoseMask::CURRENT | PoseMask::SCALE);
    if (!(minScale < scale && scale < maxScale))
        return false;
    if (const double* angles = pose->getAngles(PoseMask::CURRENT | PoseMask::ORIENTATION))
        pitch = angles[0];
    return true;
}

void S57_object::Draw(float, Window3D* window) {
    double pitch = 0.0;
    if (!viewAllows(window, pitch))
        return;
    glDisable(GL_LIGHTING);
    glPushMatrix();
    glTranslated(0.0, 0.0, 4.5);
    if (useOwnColor)
        glColor3fv(color);
    const int flat = wkbFlatten(static_cast<OGRwkbGeometryType>(geometryType));
    if (flat == wkbPolygon || flat == wkbLineString) {
        glLineWidth(static_cast<GLfloat>(selected ? lineWidth + 2.0 : lineWidth));
        // Walls are drawn only for a positive height and a pitch more than one degree from 90;
        // otherwise a flat loop is drawn.
        const bool outline = height <= 0.0 || (pitch >= 89.0 && pitch <= 91.0);
        auto drawRing = [&](const std::vector<Point>& ring) {
            if (ring.empty())
                return;
            if (outline) {
                glBegin(GL_LINE_LOOP);
                for (const Point& p : ring)
                    glVertex2d(p[0], p[1]);
                glEnd();
                return;
            }
            glBegin(GL_QUAD_STRIP);
            for (const Point& p : ring) {
                glVertex3d(p[0], p[1], 0.0);
                glVertex3d(p[0], p[1], height);
            }
            glVertex3d(ring.front()[0], ring.front()[1], 0.0);
            glVertex3d(ring.front()[0], ring.front()[1], height);
            glEnd();
        };
        drawRing(points);
        for (const std::vector<Point>& ring : rings)
            drawRing(ring);
    } else if (geometryType == wkbPoint) {
        glPointSize(static_cast<GLfloat>(selected ? pointSize + 2.0 : pointSize));
        if (height > 0.0) {
            glLineWidth(static_cast<GLfloat>(selected ? lineWidth + 2.0 : lineWidth));
            glBegin(GL_LINES);
            glVertex3d(0.0, 0.0, 0.0);
            glVertex3d(0.0, 0.0, height);
            glEnd();
            glBegin(GL_POINTS);
            glVertex3d(0.0, 0.0, height);
            glEnd();
        } else {
            glBegin(GL_POINTS);
            glVertex2d(0.0, 0.0);
            glEnd();
        }
    }
    glPopMatrix();
    glEnable(GL_LIGHTING);
}

// --- information ---

void S57_object::info(int, const char**) {
    Scene3D* scene = Scene3D::instance();
    if (!scene)
        return;
    std::vector<std::string> lines;
    double at[3];
    copyPosition(at);
    const int flat = wkbFlatten(static_cast<OGRwkbGeometryType>(geometryType));
    if (getGuiMode() == 2) {
        if (flat != wkbPolygon && flat != wkbLineString) {
            double lon = at[0], lat = at[1];
            if (ProjectionSpec* projection = scene->getCurrentProjection())
                projection->invert(at[0], at[1], lon, lat);
            int latDegrees = 0, lonDegrees = 0;
            const std::string latMinutes = ProjectionSpec::formatMinSec(lat, latDegrees, 3);
            const std::string lonMinutes = ProjectionSpec::formatMinSec(lon, lonDegrees, 2);
            // The degree sign in UTF-8, as every other text reaches Tcl.
            lines.push_back("Lat.:\t" + std::to_string(latDegrees) + "\u00b0 " + latMinutes +
                            "     ");
            lines.push_back("Lon.:  " + std::to_string(lonDegrees) + "\u00b0 " + lonMinutes + "\n");
        }
    } else {
        char position[160];
        std::snprintf(position, sizeof position, "Base Position:\t%f, %f, %f\n", at[0], at[1], at[2]);
        lines.push_back("Type:\t" + typeName() + "\n");
        lines.push_back("Name:\t" + getName() + "\n");
        lines.push_back(position);
        lines.push_back("--------------------\n");
    }
    featureInfo(lines);
    // The page is whole before the GUI's script sees any of it: the script
    // may delete this feature or the supplements its page shows.
    Watch<Object> alive(this);
    for (const std::string& line : lines) {
        scene->appendObjectInfo(line, false);
        // The loop uses only locals, so returning here touches no member of a deleted object.
        if (!alive)
            return;
    }
}

void S57_object::featureInfo(std::vector<std::string>& lines) {
    if (colour >= 1 && colour <= 13) {
        std::string line = "Color:\t";
        // With a pattern, the listed colours are all named: colours 3 and 1 with pattern 1 give
        // "Red, White (Horizontal stripes)".
        if (colourPattern >= 1 && colourPattern <= 6) {
            for (size_t i = 0; i < colours.size(); ++i) {
                if (i > 0)
                    line += ", ";
                line += s57TableName(s57ColourNames, 14, colours[i]);
            }
            line += " (" + std::string(s57ColourPatternNames[colourPattern]) + ")";
        } else {
            line += s57ColourNames[colour];
        }
        lines.push_back(line + "\n");
    }
    // Height is in metres: 10 prints as "33 ft (10.0 m)".
    if (height > 0.0)
        lines.push_back(formatted("Height:\t%0.0f ft (%0.1f m)\n", height * 3.2808399, height));
    if (status >= 1 && status <= 18)
        lines.push_back("Status:\t" + std::string(s57StatusNames[status]) + "\n");
    if (information) {
        std::string text = "Info:\t" + *information;
        // The empty test must come first, as back() on an empty string is undefined. The newline
        // keeps the next entry on its own line.
        if (information->empty() || information->back() != '\n')
            text += "\n";
        lines.push_back(text);
    }
    if (description) {
        std::string text = information ? "\n" : "";
        text += "Description:\n" + *description;
        if (description->empty() || description->back() != '\n')
            text += "\n";
        lines.push_back(text);
    }
}
