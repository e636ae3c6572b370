/*
 * Turns one OGR layer of a chart cell into scene objects, driven by a constant table that maps
 * class acronyms to display factories and names. The constructor looks its layer's name up there,
 * then gives an object for each feature read its class, geometry and attributes in that order,
 * adds it to the collection and enters it in the long-name map. Beacons resolve their references
 * through that map later, so it has to be filled first. On destruction the layer marks its
 * children and sweeps them out together.
 */
#include "s57/S57Layer.h"

#include <ogrsf_frmts.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/scene/ObjectTypeRegistry.h"
#include "s57/S57_area.h"
#include "s57/S57_beacon.h"
#include "s57/S57_bridge.h"
#include "s57/S57_building.h"
#include "s57/S57_buoy.h"
#include "s57/S57_land.h"
#include "s57/S57_landmark.h"
#include "s57/S57_sounding.h"
#include "s57/S57_supplemental.h"

namespace {

// The IHO object catalogue's classes that a chart may hold, in catalogue
// order; the 27 with a display class are the ones shown.
const S57ObjectClass s57ObjectClasses[] = {
    {"ADMARE", "Administration area (Named)", nullptr, nullptr, ""},
    {"AIRARE", "Airport / airfield", nullptr, nullptr, ""},
    {"ACHBRT", "Anchor berth", nullptr, nullptr, ""},
    {"ACHARE", "Anchorage area", "S57_area", &S57_area::create, "Anchor"},
    {"BCNCAR", "Beacon, cardinal", "S57_beacon", &S57_beacon::create, "Cardinal beacon"},
    {"BCNISD", "Beacon, isolated danger", "S57_beacon", &S57_beacon::create, "Isolated danger beacon"},
    {"BCNLAT", "Beacon, lateral", "S57_beacon", &S57_beacon::create, "Lateral beacon"},
    {"BCNSAW", "Beacon, safe water", "S57_beacon", &S57_beacon::create, "Safewater beacon"},
    {"BCNSPP", "Beacon, special purpose/general", "S57_beacon", &S57_beacon::create, "Special purpose beacon"},
    {"BERTHS", "Berth", nullptr, nullptr, ""},
    {"BRIDGE", "Bridge", "S57_bridge", &S57_bridge::create, "Bridge"},
    {"BUISGL", "Building, single", "S57_building", &S57_building::create, "Building"},
    {"BUAARE", "Built-up area", nullptr, nullptr, ""},
    {"BOYCAR", "Buoy, cardinal", "S57_buoy", &S57_buoy::create, "Unnamed buoy"},
    {"BOYINB", "Buoy, installation", "S57_buoy", &S57_buoy::create, "Unnamed buoy"},
    {"BOYISD", "Buoy, isolated danger", "S57_buoy", &S57_buoy::create, "Unnamed buoy"},
    {"BOYLAT", "Buoy, lateral", "S57_buoy", &S57_buoy::create, "Unnamed buoy"},
    {"BOYSAW", "Buoy, safe water", "S57_buoy", &S57_buoy::create, "Unnamed buoy"},
    {"BOYSPP", "Buoy, special purpose/general", "S57_buoy", &S57_buoy::create, "Unnamed buoy"},
    {"CBLARE", "Cable area", "S57_area", &S57_area::create, "Cable area"},
    {"CBLOHD", "Cable, overhead", nullptr, nullptr, ""},
    {"CBLSUB", "Cable, submarine", nullptr, nullptr, ""},
    {"CANALS", "Canal", nullptr, nullptr, ""},
    {"CANBNK", "Canal bank", nullptr, nullptr, ""},
    {"CTSARE", "Cargo transshipment area", nullptr, nullptr, ""},
    {"CAUSWY", "Causeway", nullptr, nullptr, ""},
    {"CTNARE", "Caution area", "S57_area", &S57_area::create, "Caution Area"},
    {"CHKPNT", "Checkpoint", nullptr, nullptr, ""},
    {"CGUSTA", "Coastguard station", nullptr, nullptr, ""},
    {"COALNE", "Coastline", nullptr, nullptr, ""},
    {"CONZNE", "Contiguous zone", nullptr, nullptr, ""},
    {"COSARE", "Continental shelf area", nullptr, nullptr, ""},
    {"CTRPNT", "Control point", nullptr, nullptr, ""},
    {"CONVYR", "Conveyor", nullptr, nullptr, ""},
    {"CRANES", "Crane", nullptr, nullptr, ""},
    {"CURENT", "Current - non - gravitational", nullptr, nullptr, ""},
    {"CUSZNE", "Custom zone", nullptr, nullptr, ""},
    {"DAMCON", "Dam", nullptr, nullptr, ""},
    {"DAYMAR", "Daymark", "S57_supplemental", &S57_supplemental::create, "Daymark"},
    {"DWRTCL", "Deep water route centerline", nullptr, nullptr, ""},
    {"DWRTPT", "Deep water route part", nullptr, nullptr, ""},
    {"DEPARE", "Depth area", nullptr, nullptr, ""},
    {"DEPCNT", "Depth contour", nullptr, nullptr, ""},
    {"DISMAR", "Distance mark", nullptr, nullptr, ""},
    {"DOCARE", "Dock area", nullptr, nullptr, ""},
    {"DRGARE", "Dredged area", "S57_area", &S57_area::create, "Dredged Area"},
    {"DRYDOC", "Dry dock", nullptr, nullptr, ""},
    {"DMPGRD", "Dumping ground", nullptr, nullptr, ""},
    {"DYKCON", "Dyke", nullptr, nullptr, ""},
    {"EXEZNE", "Exclusive Economic Zone", nullptr, nullptr, ""},
    {"FAIRWY", "Fairway", nullptr, nullptr, ""},
    {"FNCLNE", "Fence/wall", nullptr, nullptr, ""},
    {"FERYRT", "Ferry route", nullptr, nullptr, ""},
    {"FSHZNE", "Fishery zone", nullptr, nullptr, ""},
    {"FSHFAC", "Fishing facility", nullptr, nullptr, ""},
    {"FSHGRD", "Fishing ground", nullptr, nullptr, ""},
    {"FLODOC", "Floating dock", nullptr, nullptr, ""},
    {"FOGSIG", "Fog signal", "S57_supplemental", &S57_supplemental::create, "Fog signal"},
    {"FORSTC", "Fortified structure", nullptr, nullptr, ""},
    {"FRPARE", "Free port area", nullptr, nullptr, ""},
    {"GATCON", "Gate", nullptr, nullptr, ""},
    {"GRIDRN", "Gridiron", nullptr, nullptr, ""},
    {"HRBARE", "Harbour area (administrative)", nullptr, nullptr, ""},
    {"HRBFAC", "Harbour facility", nullptr, nullptr, ""},
    {"HULKES", "Hulk", nullptr, nullptr, ""},
    {"ICEARE", "Ice area", nullptr, nullptr, ""},
    {"ICNARE", "Incineration area", nullptr, nullptr, ""},
    {"ISTZNE", "Inshore traffic zone", "S57_area", &S57_area::create, "Inshore traffic"},
    {"LAKARE", "Lake", nullptr, nullptr, ""},
    {"LAKSHR", "Lake shore", nullptr, nullptr, ""},
    {"LNDARE", "Land area", "S57_land", &S57_land::create, "Land"},
    {"LNDELV", "Land elevation", nullptr, nullptr, ""},
    {"LNDRGN", "Land region", nullptr, nullptr, ""},
    {"LNDMRK", "Landmark", "S57_landmark", &S57_landmark::create, "Landmark"},
    {"LIGHTS", "Light", "S57_supplemental", &S57_supplemental::create, "Light"},
    {"LITFLT", "Light float", nullptr, nullptr, ""},
    {"LITVES", "Light vessel", nullptr, nullptr, ""},
    {"LOCMAG", "Local magnetic anomaly", nullptr, nullptr, ""},
    {"LOKBSN", "Lock basin", nullptr, nullptr, ""},
    {"LOGPON", "Log pond", nullptr, nullptr, ""},
    {"MAGVAR", "Magnetic variation", nullptr, nullptr, ""},
    {"MARCUL", "Marine farm/culture", nullptr, nullptr, ""},
    {"MIPARE", "Military practice area", nullptr, nullptr, ""},
    {"MORFAC", "Mooring/warping facility", nullptr, nullptr, ""},
    {"NAVLNE", "Navigation line", nullptr, nullptr, ""},
    {"OBSTRN", "Obstruction", nullptr, nullptr, ""},
    {"OFSPLF", "Offshore platform", nullptr, nullptr, ""},
    {"OSPARE", "Offshore production area", nullptr, nullptr, ""},
    {"OILBAR", "Oil barrier", nullptr, nullptr, ""},
    {"PILPNT", "Pile", nullptr, nullptr, ""},
    {"PILBOP", "Pilot boarding place", nullptr, nullptr, ""},
    {"PIPARE", "Pipeline area", "S57_area", &S57_area::create, "Pipeline area"},
    {"PIPOHD", "Pipeline, overhead", nullptr, nullptr, ""},
    {"PIPSOL", "Pipeline, submarine/on land", nullptr, nullptr, ""},
    {"PONTON", "Pontoon", nullptr, nullptr, ""},
    {"PRCARE", "Precautionary area", nullptr, nullptr, ""},
    {"PRDARE", "Production / storage area", nullptr, nullptr, ""},
    {"PYLONS", "Pylon/bridge support", nullptr, nullptr, ""},
    {"RADLNE", "Radar line", nullptr, nullptr, ""},
    {"RADRNG", "Radar range", nullptr, nullptr, ""},
    {"RADRFL", "Radar reflector", nullptr, nullptr, ""},
    {"RADSTA", "Radar station", nullptr, nullptr, ""},
    {"RTPBCN", "Radar transponder beacon", nullptr, nullptr, ""},
    {"RDOCAL", "Radio calling-in point", nullptr, nullptr, ""},
    {"RDOSTA", "Radio station", nullptr, nullptr, ""},
    {"RAILWY", "Railway", nullptr, nullptr, ""},
    {"RAPIDS", "Rapids", nullptr, nullptr, ""},
    {"RCRTCL", "Recommended route centerline", nullptr, nullptr, ""},
    {"RECTRC", "Recommended track", nullptr, nullptr, ""},
    {"RCTLPT", "Recommended Traffic Lane Part", nullptr, nullptr, ""},
    {"RSCSTA", "Rescue station", nullptr, nullptr, ""},
    {"RESARE", "Restricted area", "S57_area", &S57_area::create, "Restricted Area"},
    {"RETRFL", "Retro-reflector", nullptr, nullptr, ""},
    {"RIVERS", "River", nullptr, nullptr, ""},
    {"RIVBNK", "River bank", nullptr, nullptr, ""},
    {"ROADWY", "Road", nullptr, nullptr, ""},
    {"RUNWAY", "Runway", nullptr, nullptr, ""},
    {"SNDWAV", "Sand waves", nullptr, nullptr, ""},
    {"SEAARE", "Sea area / named water area", nullptr, nullptr, ""},
    {"SPLARE", "Sea-plane landing area", nullptr, nullptr, ""},
    {"SBDARE", "Seabed area", nullptr, nullptr, ""},
    {"SLCONS", "Shoreline Construction", nullptr, nullptr, ""},
    {"SISTAT", "Signal station, traffic", nullptr, nullptr, ""},
    {"SISTAW", "Signal station, warning", nullptr, nullptr, ""},
    {"SILTNK", "Silo / tank", nullptr, nullptr, ""},
    {"SLOTOP", "Slope topline", nullptr, nullptr, ""},
    {"SLOGRD", "Sloping ground", nullptr, nullptr, ""},
    {"SMCFAC", "Small craft facility", nullptr, nullptr, ""},
    {"SOUNDG", "Sounding", "S57_sounding", &S57_sounding::create, "Sounding group"},
    {"SPRING", "Spring", nullptr, nullptr, ""},
    {"SQUARE", "Square", nullptr, nullptr, ""},
    {"STSLNE", "Straight territorial sea baseline", nullptr, nullptr, ""},
    {"SUBTLN", "Submarine transit lane", nullptr, nullptr, ""},
    {"SWPARE", "Swept Area", nullptr, nullptr, ""},
    {"TESARE", "Territorial sea area", nullptr, nullptr, ""},
    {"TS_PRH", "Tidal stream - harmonic prediction", nullptr, nullptr, ""},
    {"TS_PNH", "Tidal stream - non-harmonic prediction", nullptr, nullptr, ""},
    {"TS_PAD", "Tidal stream panel data", nullptr, nullptr, ""},
    {"TS_TIS", "Tidal stream - time series", nullptr, nullptr, ""},
    {"T_HMON", "Tide - harmonic prediction", nullptr, nullptr, ""},
    {"T_NHMN", "Tide - non-harmonic prediction", nullptr, nullptr, ""},
    {"T_TIMS", "Tidal stream - time series", nullptr, nullptr, ""},
    {"TIDEWY", "Tideway", nullptr, nullptr, ""},
    {"TOPMAR", "Top mark", "S57_supplemental", &S57_supplemental::create, "Topmark"},
    {"TSELNE", "Traffic Separation Line", nullptr, nullptr, ""},
    {"TSSBND", "Traffic Separation Scheme  Boundary", nullptr, nullptr, ""},
    {"TSSCRS", "Traffic Separation Scheme Crossing", nullptr, nullptr, ""},
    {"TSSLPT", "Traffic Separation Scheme  Lane part", nullptr, nullptr, ""},
    {"TSSRON", "Traffic Separation Scheme  Roundabout", nullptr, nullptr, ""},
    {"TSEZNE", "Traffic Separation Zone", nullptr, nullptr, ""},
    {"TUNNEL", "Tunnel", nullptr, nullptr, ""},
    {"TWRTPT", "Two-way route  part", nullptr, nullptr, ""},
    {"UWTROC", "Underwater rock / awash rock", nullptr, nullptr, ""},
    {"UNSARE", "Unsurveyed area", nullptr, nullptr, ""},
    {"VEGATN", "Vegetation", nullptr, nullptr, ""},
    {"WATTUR", "Water turbulence", nullptr, nullptr, ""},
    {"WATFAL", "Waterfall", nullptr, nullptr, ""},
    {"WEDKLP", "Weed/Kelp", nullptr, nullptr, ""},
    {"WRECKS", "Wreck", nullptr, nullptr, ""},
    {"TS_FEB", "Tidal stream - flood/ebb", nullptr, nullptr, ""},
    {"M_ACCY", "Accuracy of data", nullptr, nullptr, ""},
    {"M_CSCL", "Compilation scale of data", nullptr, nullptr, ""},
    {"M_COVR", "Coverage", nullptr, nullptr, ""},
    {"M_HDAT", "Horizontal datum of data", nullptr, nullptr, ""},
    {"M_HOPA", "Horizontal datum shift parameters", nullptr, nullptr, ""},
    {"M_NPUB", "Nautical publication information", nullptr, nullptr, ""},
    {"M_NSYS", "Navigational system of marks", nullptr, nullptr, ""},
    {"M_PROD", "Production information", nullptr, nullptr, ""},
    {"M_QUAL", "Quality of data", nullptr, nullptr, ""},
    {"M_SDAT", "Sounding datum", nullptr, nullptr, ""},
    {"M_SREL", "Survey reliability", nullptr, nullptr, ""},
    {"M_UNIT", "Units of measurement of data", nullptr, nullptr, ""},
    {"M_VDAT", "Vertical datum of data", nullptr, nullptr, ""},
    {"C_AGGR", "Aggregation", nullptr, nullptr, ""},
    {"C_ASSO", "Association", nullptr, nullptr, ""},
    {"C_STAC", "Stacked on/stacked under", nullptr, nullptr, ""},
    {"$AREAS", "Cartographic area", nullptr, nullptr, ""},
    {"$LINES", "Cartographic line", nullptr, nullptr, ""},
    {"$CSYMB", "Cartographic symbol", nullptr, nullptr, ""},
    {"$COMPS", "Compass", nullptr, nullptr, ""},
    {"$TEXTS", "Text", nullptr, nullptr, ""},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Lets a unique_ptr release features through GDAL's own DestroyFeature, so that memory allocated
// inside the library is also freed there. The feature goes at the end of each loop pass and on an
// early break as well.
struct FeatureDeleter {
    void operator()(OGRFeature* feature) const { OGRFeature::DestroyFeature(feature); }
};

}  // namespace

// Walks the table from the top and compares with strcmp, so the match is exact and case-sensitive:
// "BOYLAT" finds the lateral buoy row, "boylat" gives null. The returned row lies in a static
// constant table, so the caller must not free it.
const S57ObjectClass* s57FindObjectClass(const char* acronym) {
    // strcmp on a null pointer is undefined, so a null name is answered before the search, like an
    // unknown class.
    if (!acronym)
        return nullptr;
    // The end row's null acronym stops the loop; without that row the scan would run past the
    // array. Rows with a null factory are found too, so a caller has to test factory before
    // calling it.
    for (const S57ObjectClass* row = s57ObjectClasses; row->acronym; ++row)
        if (std::strcmp(row->acronym, acronym) == 0)
            return row;
    return nullptr;
}

int s57ObjectClassCount() {
    // The array's size counts the end row as well, hence the minus one: three classes and the end
    // row would give 4 - 1 = 3. Adding a row changes the result with no constant to update.
    return static_cast<int>(sizeof s57ObjectClasses / sizeof s57ObjectClasses[0]) - 1;
}

void s57DestroyChildren(ObjectCollection& collection) {
    // Children are collected first and marked afterwards, so the collection's cursor is no longer
    // in use when they change state. Watches are kept rather than plain pointers: one whose child
    // is destroyed in the meantime answers null, and the marking loop skips it instead of touching
    // freed memory.
    std::vector<Watch<Object>> children;
    if (!collection.rewind())
        for (Object* child = collection.currentChild(); child; child = collection.nextChild())
            children.emplace_back(child);
    if (children.empty())
        return;
    // Marked children leave the list and are destroyed in one pass, their
    // own children first.
    for (const Watch<Object>& child : children)
        if (Object* alive = child.get())
            alive->markForDeletion();
    collection.removeObject(nullptr);
}

// Builds everything during construction and returns no status: a caller learns how much was built
// from getObjectCount. That is 0 both for a class that is not displayed and for a displayed class
// whose layer has no features.
S57Layer::S57Layer(OGRLayer& layer, ProjectionSpec* projection, bool publish, S57LnamMap* lnams)
    : ObjectCollection(true, 0x201) {
    // The argument 1 forces a count even where the driver has to scan the layer for it; unforced,
    // OGR may answer -1, and the loop below would then build nothing.
    const GIntBig count = layer.GetFeatureCount(1);
    // The S-57 driver names its layers after the object class acronym, which makes the layer name
    // the key of the table.
    const char* name = layer.GetLayerDefn()->GetName();
    const S57ObjectClass* row = s57FindObjectClass(name);
    // Two kinds of layer stop here with no name set and no children: those not in the table, such
    // as the driver's DSID layer, and those listed without a factory, such as DEPARE. The test
    // must stay in front of the loop, which calls the factory unchecked.
    if (!row || !row->factory)
        return;
    setName(row->description);
    const bool soundings = std::strcmp(row->acronym, "SOUNDG") == 0;
    // Counting may have moved the layer's read position, so reading restarts at the first feature.
    layer.ResetReading();
    for (GIntBig i = 0; i < count; ++i) {
        std::unique_ptr<OGRFeature, FeatureDeleter> feature(layer.GetNextFeature());
        // A null feature means the reader ran out before count was reached; objectCount then holds
        // the number really built, not count.
        if (!feature)
            break;
        // Reached only once a feature has been read, so a sounding layer without features gets no
        // hide call.
        if (soundings)
            hide(-1);
        // The factory returns a plain Object, while the calls below need S57_object. The cast
        // gives null for a null result as well as for an object of another type, and either ends
        // the loop.
        auto* object = dynamic_cast<S57_object*>(row->factory());
        if (!object)
            break;
        // The class has to be set before the attributes are read: S57_area picks its kind here,
        // and its readAttributes fetches DRVAL1 only if that kind is already DREDGED. In the other
        // order dredged areas would keep a depth of 0.
        object->setObjectClass(row->acronym);
        // The geometry pointer is borrowed from the feature and is null for a feature without
        // geometry; it is valid only until the feature is destroyed at the end of this pass.
        object->setGeometry(feature->GetGeometryRef(), projection);
        // objectCount is still the zero-based index of this feature, because it is raised only at
        // the end of the pass. The third anchorage without an OBJNAM therefore becomes Anchor_2.
        object->readAttributes(*feature, *row, objectCount);
        addObject(object, publish);
        // A long name of 0 counts as none and stays out of the map, where such features would
        // otherwise overwrite one another under the same key. Of two features with the same
        // non-zero name the later one replaces the earlier.
        if (lnams && object->getLnam() != 0)
            (*lnams)[object->getLnam()] = object;
        ++objectCount;
    }
}

// The children have to go here, while the collection's list still exists. declareDead comes first
// so that watches of this layer already answer null while the children are being destroyed.
S57Layer::~S57Layer() {
    declareDead();
    s57DestroyChildren(*this);
}
