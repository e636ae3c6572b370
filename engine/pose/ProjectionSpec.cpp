#include "engine/pose/ProjectionSpec.h"

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "cutil/ProjectionRecord.h"
#include "engine/events/CategoryNodes.h"
#include "engine/base/ScriptMadeItems.h"
#include "utilities/DottedAddress.h"
#include "utilities/Mortal.h"

namespace {

const int zoneCount = 60;

// Whose set-up the projection library holds (as far as this class knows).
Watch<ProjectionSpec> activeProjection;
// The catalogue; a deleted zone's slot answers null and is built again.
bool catalogueBuilt = false;
Watch<ProjectionSpec> identityProjection;
Watch<ProjectionSpec> zones[zoneCount + 1];
// The southern zones made so far.
Watch<ProjectionSpec> southZones[zoneCount + 1];

// A category node directly below PROJECTION.
DottedAddress* category(const char* name) {
    DottedAddress* projection = CategoryNodes::projection();
    for (int i = 0; DottedAddress* child = projection->getChild(i); ++i)
        if (child->getName() == name)
            return child;
    return nullptr;
}

ProjectionSpec* addBelow(DottedAddress* parent, const std::string& name, bool readOnly, int kind,
                         double p0, double p1, double p2, double p3) {
    auto* spec = new ProjectionSpec(name, readOnly);
    spec->setParameters(kind, p0, p1, p2, p3);
    if (parent)
        parent->addChild(spec->getAddress());
    return spec;
}

// A zone's name below UTM, its central meridian and a latitude of its
// hemisphere.
std::string zoneName(int zone, bool south) {
    return "ZONE" + std::to_string(zone) + (south ? "S" : "");
}
double zoneMeridian(int zone) { return zone * 6.0 - 183.0; }
double zoneLatitude(bool south) { return south ? -1.0 : 0.0; }

ProjectionSpec* buildZone(int zone, bool south = false) {
    ProjectionSpec* spec = addBelow(category("UTM"), zoneName(zone, south), false, ProjectionSpec::UTM,
                                    zoneMeridian(zone), zoneLatitude(south), 0.0, 0.0);
    (south ? southZones : zones)[zone] = spec;
    return spec;
}

// The projection below UTM under the zone's name that converts as the zone
// does (one a scene file made, say), or null.
ProjectionSpec* namedZone(int zone, bool south) {
    DottedAddress* utm = category("UTM");
    const std::string name = zoneName(zone, south);
    for (int i = 0; DottedAddress* child = utm ? utm->getChild(i) : nullptr; ++i) {
        auto* spec = child->getName() == name ? dynamic_cast<ProjectionSpec*>(child->getItem()) : nullptr;
        if (spec && spec->sameAs(ProjectionSpec::UTM, zoneMeridian(zone), zoneLatitude(south), 0.0, 0.0))
            return spec;
    }
    return nullptr;
}

// Address deletion asks every projection whether it may go.
std::string refusalOf(Addressable* item, const char* name) {
    auto* spec = dynamic_cast<ProjectionSpec*>(item);
    return spec ? spec->deletionRefusal(name) : std::string();
}

// The pieces that the degree texts share.
struct AnglePieces {
    bool inRange;
    bool positive;
    int degrees;  // without sign
    int minutes;
    float seconds;
};

AnglePieces piecesOf(double angle, int flags) {
    const double limit = (flags & ProjectionSpec::LATITUDE) ? 90.0 : 180.0;
    AnglePieces pieces{false, angle > 0, 0, 0, 0.0f};
    // Whole degrees beyond the limit (or no number at all) are out of range.
    if (!(std::fabs(angle) < limit + 1.0))
        return pieces;
    const int whole = static_cast<int>(angle);
    const double fraction = std::fabs(angle - whole);
    pieces.inRange = true;
    pieces.degrees = std::abs(whole);
    pieces.minutes = static_cast<int>(60.0 * fraction);
    pieces.seconds = static_cast<float>((60.0 * fraction - pieces.minutes) * 60.0);
    return pieces;
}

char hemisphereOf(const AnglePieces& pieces, int flags) {
    if (flags & ProjectionSpec::LATITUDE)
        return pieces.positive ? 'N' : 'S';
    return pieces.positive ? 'E' : 'W';
}

std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatted(const char* format, ...) {
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

}  // namespace

ProjectionSpec::ProjectionSpec(const std::string& name, bool readOnly)
    : Addressable(name),
      record(static_cast<ProjectionRecord*>(std::calloc(1, sizeof(ProjectionRecord)))),
      readOnly(readOnly) {
    static const bool registered = (ScriptMadeItems::addDeletionCheck(refusalOf), true);
    (void)registered;
}

ProjectionSpec::~ProjectionSpec() {
    declareDead();  // the active mark and the catalogue let go of it now
    ScriptMadeItems::remove(this);
    projection_free(record);
    record = nullptr;
}

void ProjectionSpec::setParameters(int kind, double p0, double p1, double p2, double p3) {
    if (!record)
        return;
    switch (kind) {
    case UTM:
        projection_set_utm(record, p0, p1);
        break;
    case MERCATOR:
        projection_set_mercator(record, p0, p1, p2, p3);
        break;
    case POLAR:
        projection_set_polar(record, p0, p1, p2, p3);
        break;
    default:
        *record = ProjectionRecord{kind, nullptr, nullptr, p0, p1, p2, p3};
        break;
    }
    // New parameters need a new set-up before the next conversion.
    setUpRefused = false;
    if (activeProjection.get() == this)
        activeProjection.reset();
}

void ProjectionSpec::getParameters(double& p0, double& p1, double& p2, double& p3) const {
    if (record)
        projection_get_parameters(record, &p0, &p1, &p2, &p3);
    else
        p0 = p1 = p2 = p3 = 0.0;
}

int ProjectionSpec::getType() const { return record ? projection_get_type(record) : NONE; }

int ProjectionSpec::getZone() const {
    return getType() == UTM ? longToUTM(record->p0) : 0;
}

bool ProjectionSpec::activate(bool force) {
    if (activeProjection.get() == this && !force)
        return false;
    activeProjection.reset();
    // The library refuses the same parameters every time: say so once.
    if (setUpRefused)
        return false;
    if (getType() != IDENTITY && !projection_setup(record)) {
        setUpRefused = true;
        return false;
    }
    activeProjection = this;
    return true;
}

bool ProjectionSpec::isActive() const {
    return activeProjection.get() == this &&
           (getType() == IDENTITY || projection_is_setup(record));
}

ProjectionSpec* ProjectionSpec::getActive() { return activeProjection.get(); }

bool ProjectionSpec::apply(double longitude, double latitude, double& easting,
                           double& northing) {
    if (getType() == IDENTITY) {
        easting = longitude;
        northing = latitude;
        return true;
    }
    // Another projection of this kind may have been set up since.
    if (!isActive() && !activate(true))
        return false;
    return projection_forward(record, longitude, latitude, &easting, &northing) == 0;
}

bool ProjectionSpec::invert(double easting, double northing, double& longitude,
                            double& latitude) {
    if (getType() == IDENTITY) {
        longitude = easting;
        latitude = northing;
        return true;
    }
    if (!isActive() && !activate(true))
        return false;
    return projection_inverse(record, easting, northing, &longitude, &latitude) == 0;
}

std::string ProjectionSpec::deletionRefusal(const std::string& name) const {
    if (readOnly)
        return "Cannot delete " + name + " because it is read-only.\n";
    if (uses > 0)
        return "Cannot delete " + name + " because it is in use.\n";
    return std::string();
}

void ProjectionSpec::htmlInfo(std::ostream& out, short level) {
    std::ostringstream page;  // six significant digits whatever out is set to
    page << "<h" << level << ">ProjectionSpec:</h" << level << ">" << "Projection type: ";
    const int kind = getType();
    double p0 = 0, p1 = 0, p2 = 0, p3 = 0;
    if (record)
        getParameters(p0, p1, p2, p3);
    switch (kind) {
    case IDENTITY:
        page << "None<br>";
        break;
    case UTM:
        page << "UTM<br>" << "Zone: " << longToUTM(p0) << "<br>" << "Center longitude: " << p0
             << "<br>";
        break;
    case MERCATOR:
    case POLAR:
        page << (kind == MERCATOR ? "Mercator<br>" : "Polar Stereo<br>")
             << "Center longitude,latitude: " << p0 << "," << p1 << "<br>"
             << "Offset x0,y0: " << p2 << "," << p3 << "<br>";
        break;
    case NONE:
        page << "Unknown<br>";
        break;
    default:
        break;
    }
    out << page.str();
}

void ProjectionSpec::init() {
    if (catalogueBuilt)
        return;
    catalogueBuilt = true;
    DottedAddress* projection = CategoryNodes::projection();
    // IDENTITY comes first, then the three kind categories in their order.
    DottedAddress* kinds[] = {category("UTM"), category("MERCATOR"), category("POLAR")};
    for (DottedAddress* node : kinds)
        if (node)
            projection->removeChild(node);
    identityProjection = addBelow(projection, "IDENTITY", true, IDENTITY, 0, 0, 0, 0);
    for (DottedAddress* node : kinds)
        if (node)
            projection->addChild(node);
    for (int zone = 1; zone <= zoneCount; ++zone)
        buildZone(zone);
    addBelow(category("MERCATOR"), "DEFAULT", true, MERCATOR, 0, 0, 0, 0);
    addBelow(category("POLAR"), "NORTH", true, POLAR, 0, 90, 0, 0);
    addBelow(category("POLAR"), "SOUTH", true, POLAR, 0, -90, 0, 0);
}

ProjectionSpec* ProjectionSpec::utmZone(int zone, bool south) {
    if (zone < 1 || zone > zoneCount)
        return nullptr;
    init();
    Watch<ProjectionSpec>& slot = (south ? southZones : zones)[zone];
    if (ProjectionSpec* spec = slot.get())
        return spec;
    // A zone made under its name since (by a scene file) serves: two of
    // one name would find each other's.
    if (ProjectionSpec* spec = namedZone(zone, south)) {
        slot = spec;
        return spec;
    }
    return buildZone(zone, south);
}

namespace {

const struct {
    const char* word;
    int kind;
} kindWords[] = {
    {"Identity", ProjectionSpec::IDENTITY},
    {"UTM", ProjectionSpec::UTM},
    {"Mercator", ProjectionSpec::MERCATOR},
    {"Polar", ProjectionSpec::POLAR},
};

}  // namespace

int ProjectionSpec::kindOfWord(const std::string& word) {
    for (const auto& entry : kindWords)
        if (word == entry.word)
            return entry.kind;
    return -1;
}

const char* ProjectionSpec::wordOfKind(int kind) {
    for (const auto& entry : kindWords)
        if (kind == entry.kind)
            return entry.word;
    return "";
}

bool ProjectionSpec::sameAs(int kind, double p0, double p1, double p2, double p3) const {
    if (!record || getType() != kind)
        return false;
    double q0 = 0, q1 = 0, q2 = 0, q3 = 0;
    getParameters(q0, q1, q2, q3);
    switch (kind) {
    case IDENTITY:
        return true;
    case UTM:
        // The zone and its hemisphere are all a UTM set-up takes.
        return projection_utm_zone(q0) == projection_utm_zone(p0) && (q1 < 0) == (p1 < 0);
    default:
        return q0 == p0 && q1 == p1 && q2 == p2 && q3 == p3;
    }
}

ProjectionSpec* ProjectionSpec::getIdentity() {
    init();
    return identityProjection.get();
}

int ProjectionSpec::longToUTM(double longitude) {
    const double zone = std::ceil((longitude + 180.0) / 6.0);
    if (!(zone >= 1.0))
        return 1;  // also a longitude that is no number
    if (zone > zoneCount)
        return zoneCount;
    return static_cast<int>(zone);
}

double ProjectionSpec::degToRad(double degrees) { return degrees * (M_PI / 180.0); }

double ProjectionSpec::radToDeg(double radians) { return radians * (180.0 / M_PI); }

std::string ProjectionSpec::formatDegMinSec(double angle, int flags) {
    const AnglePieces p = piecesOf(angle, flags);
    const char* escape = (flags & ESCAPE_QUOTE) ? "\\" : "";
    const bool latitude = flags & LATITUDE;
    if (!p.inRange)
        return latitude ? formatted("%02d`%02d'%02d.00%s\"N", 0, 0, 0, escape)
                        : formatted("%03d`%02d'%02d.00%s\"W", 0, 0, 0, escape);
    return formatted(latitude ? "%02d`%02d'%05.2f%s\"%c" : "%03d`%02d'%05.2f%s\"%c", p.degrees,
                     p.minutes, p.seconds, escape, hemisphereOf(p, flags));
}

std::string ProjectionSpec::formatMinSec(double angle, int& degrees, int flags) {
    const AnglePieces p = piecesOf(angle, flags);
    const char* escape = (flags & ESCAPE_QUOTE) ? "\\" : "";
    degrees = p.inRange ? p.degrees : 0;
    if (!p.inRange)
        return formatted("%02d'%02d.00%s\"%c", 0, 0, escape, (flags & LATITUDE) ? 'N' : 'W');
    return formatted("%02d'%05.2f%s\"%c", p.minutes, p.seconds, escape, hemisphereOf(p, flags));
}

void ProjectionSpec::splitDegMinSec(double angle, int& degrees, int& minutes, float& seconds,
                                    int& hemisphere, int flags) {
    const AnglePieces p = piecesOf(angle, flags);
    degrees = p.degrees;
    minutes = p.minutes;
    seconds = p.seconds;
    hemisphere = p.inRange ? hemisphereOf(p, flags) : ((flags & LATITUDE) ? 'N' : 'W');
}

double ProjectionSpec::greatCircleDistance(double latitude1, double longitude1, double latitude2,
                                           double longitude2, bool inDegrees) {
    if (inDegrees) {
        latitude1 = degToRad(latitude1);
        longitude1 = degToRad(longitude1);
        latitude2 = degToRad(latitude2);
        longitude2 = degToRad(longitude2);
    }
    // The central angle in its haversine form: the same angle as the acos
    // of the cosine rule, but exactly 0 for equal points and accurate for
    // short distances, where the cosine rounds to 1. The root is clamped
    // to 1 as the cosine would be.
    const double halfLat = std::sin((latitude2 - latitude1) / 2);
    const double halfLon = std::sin((longitude2 - longitude1) / 2);
    const double haversine =
        halfLat * halfLat + std::cos(latitude1) * std::cos(latitude2) * halfLon * halfLon;
    const double angle = 2.0 * std::asin(std::fmin(1.0, std::sqrt(haversine)));
    const double arcMinutes = radToDeg(angle) * 60.0;
    return arcMinutes * 1852.0;  // one nautical mile per arc minute
}
