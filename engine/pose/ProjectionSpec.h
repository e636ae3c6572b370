// A named map projection in the address tree: converts longitude and
// latitude (degrees) to easting and northing (metres) and back through a
// projection record. Kinds: 0 identity, 1 UTM zone, 2 Mercator, 3 polar
// stereographic. A fixed catalogue (IDENTITY, UTM.ZONE1..60,
// MERCATOR.DEFAULT, POLAR.NORTH and POLAR.SOUTH) hangs below PROJECTION.
#pragma once

#include <ostream>
#include <string>

#include "utilities/Addressable.h"

struct ProjectionRecord;

class ProjectionSpec : public Addressable {
public:
    enum Kind { IDENTITY = 0, UTM = 1, MERCATOR = 2, POLAR = 3, NONE = 4 };
    // Flags of the degree texts.
    enum TextFlags { LATITUDE = 1, ESCAPE_QUOTE = 2 };

    // A parentless node named name (none for an empty name).
    ProjectionSpec(const std::string& name, bool readOnly);
    ~ProjectionSpec() override;

    const char* className() const override { return "ProjectionSpec"; }
    void htmlInfo(std::ostream& out, short level) override;

    // Kind 1 takes p0 as a longitude and p1 as a latitude and makes the
    // zone's record; kinds 2 and 3 take the four values as centre longitude,
    // centre latitude, false easting and false northing. Nothing is set up
    // in the projection library yet.
    void setParameters(int kind, double p0, double p1, double p2, double p3);
    void getParameters(double& p0, double& p1, double& p2, double& p3) const;
    int getType() const;
    bool isReadOnly() const { return readOnly; }
    // For a UTM projection its zone (always positive), otherwise 0.
    int getZone() const;

    // Makes this the active projection, setting the projection library up
    // for it. Already active and not forced: false, nothing done. False as
    // well when the library refuses the set-up; then nothing is active.
    bool activate(bool force);
    // Whether the library holds this projection's set-up now.
    bool isActive() const;
    static ProjectionSpec* getActive();

    // Conversions; each activates this projection when it is not active.
    // False when it cannot be set up or the point gives no finite result.
    bool apply(double longitude, double latitude, double& easting, double& northing);
    bool invert(double easting, double northing, double& longitude, double& latitude);

    // Holders (the scene, objects) count themselves, and a projection in
    // use cannot be deleted by a script.
    void addUse() { ++uses; }
    void releaseUse() { if (uses > 0) --uses; }
    int getUseCount() const { return uses; }
    // Why a script may not delete this projection ("" when it may).
    std::string deletionRefusal(const std::string& name) const;

    // Builds the catalogue once; a later call does nothing.
    static void init();
    // The catalogue's projection of a zone (1..60), built (again) when it
    // does not exist. The catalogue's zones are northern; a southern zone
    // (below UTM as ZONEnS) is made when first asked for, as a feed's
    // first fix south of the equator does.
    static ProjectionSpec* utmZone(int zone, bool south = false);
    static ProjectionSpec* getIdentity();

    // The word for each kind in scripts and scene files ("Identity",
    // "UTM", "Mercator", "Polar"); -1 and "" for none.
    static int kindOfWord(const std::string& word);
    static const char* wordOfKind(int kind);
    // Whether two projections convert alike: the same kind and, for a UTM
    // zone, the same zone and hemisphere, else the same four parameters.
    bool sameAs(int kind, double p0, double p1, double p2, double p3) const;

    // The zone of a longitude: ceil((longitude + 180) / 6), within 1..60.
    static int longToUTM(double longitude);
    static double degToRad(double degrees);
    static double radToDeg(double radians);

    // Degree texts: a backtick for the degree sign, an apostrophe for
    // minutes, a double quote for seconds; the hemisphere letter last.
    static std::string formatDegMinSec(double angle, int flags);
    // The whole degrees go to degrees, the rest to the text.
    static std::string formatMinSec(double angle, int& degrees, int flags);
    static void splitDegMinSec(double angle, int& degrees, int& minutes, float& seconds,
                               int& hemisphere, int flags);
    // Metres along the great circle between two points, given in degrees
    // (or radians when inDegrees is false).
    static double greatCircleDistance(double latitude1, double longitude1, double latitude2,
                                      double longitude2, bool inDegrees = true);

private:
    ProjectionRecord* record;
    bool readOnly;
    bool setUpRefused = false;
    int uses = 0;
};
