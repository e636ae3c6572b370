#include "s57/S57.h"

#include <cpl_conv.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/scene/ScenePaths.h"
#include "engine/pose/ProjectionSpec.h"
#include "kelp/Xml.h"
#include "kelp/XmlEscape.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "s57/S57Layer.h"
#include "s57/S57Types.h"
#include "utilities/Sanitizers.h"

#if TETHYRA_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Loaded as a module or linked in, the code hands each type its factory
// (the records are in S57Types, registered by the program).
const bool chartProvided = (S57Types::chart.provide(&S57::create), true);

struct DatasetCloser {
    void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};
struct FeatureDeleter {
    void operator()(OGRFeature* feature) const { OGRFeature::DestroyFeature(feature); }
};

void registerDrivers() {
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

// The first point of a geometry, whatever its kind; false when it has none.
bool firstPoint(const OGRGeometry* geometry, double& x, double& y) {
    if (!geometry || geometry->IsEmpty())
        return false;
    switch (wkbFlatten(geometry->getGeometryType())) {
    case wkbPoint:
        x = geometry->toPoint()->getX();
        y = geometry->toPoint()->getY();
        return true;
    case wkbLineString:
    case wkbLinearRing:
        if (geometry->toSimpleCurve()->getNumPoints() < 1)
            return false;
        x = geometry->toSimpleCurve()->getX(0);
        y = geometry->toSimpleCurve()->getY(0);
        return true;
    case wkbPolygon:
        return firstPoint(geometry->toPolygon()->getExteriorRing(), x, y);
    case wkbMultiPoint:
    case wkbMultiLineString:
    case wkbMultiPolygon:
    case wkbGeometryCollection: {
        const OGRGeometryCollection* members = geometry->toGeometryCollection();
        for (int i = 0; i < members->getNumGeometries(); ++i)
            if (firstPoint(members->getGeometryRef(i), x, y))
                return true;
        return false;
    }
    default:
        return false;
    }
}

bool usableLongitudeLatitude(double x, double y) {
    return std::isfinite(x) && std::isfinite(y) && std::fabs(x) <= 360.0 && std::fabs(y) <= 90.0;
}

using Dataset = std::unique_ptr<GDALDataset, DatasetCloser>;

// GDAL's errors and warnings unsaid while it lives.
struct QuietGdal {
    QuietGdal() { CPLPushErrorHandler(CPLQuietErrorHandler); }
    ~QuietGdal() { CPLPopErrorHandler(); }
    QuietGdal(const QuietGdal&) = delete;
    QuietGdal& operator=(const QuietGdal&) = delete;
};

// GDAL's S-57 reader (3.6) loses two short strings of its own whenever an
// update file does not apply: under the leak checker, what the driver
// allocates while it opens a cell is not counted as a leak.
struct DriverOwnLeaks {
#if TETHYRA_ADDRESS_SANITIZER
    DriverOwnLeaks() { __lsan_disable(); }
    ~DriverOwnLeaks() { __lsan_enable(); }
#else
    DriverOwnLeaks() {}
#endif
    DriverOwnLeaks(const DriverOwnLeaks&) = delete;
    DriverOwnLeaks& operator=(const DriverOwnLeaks&) = delete;
};

// The cell read by the driver, with its update files applied or not.
Dataset openCell(const std::string& path, bool applyUpdates) {
    const DriverOwnLeaks driverOwn;
    const char* const drivers[] = {"S57", nullptr};
    const char* const options[] = {"LIST_AS_STRING=YES", "LNAM_REFS=ON",
                                   applyUpdates ? nullptr : "UPDATES=IGNORE", nullptr};
    return Dataset(GDALDataset::FromHandle(
        GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, options, nullptr)));
}

// The update files the driver applies to a cell, in order: for each number
// from 1 on, the cell's name with the extension .001, .002 and so on beside
// the cell, or else in the exchange set's folder of that number beside the
// cell's own (A/0/X.000 is updated by A/1/X.001, A/2/X.002), as long as one
// of them is there.
std::vector<std::string> updateFiles(const std::filesystem::path& cell) {
    std::vector<std::string> found;
    auto exists = [](const std::string& name) {
        VSIStatBufL state;
        return VSIStatL(name.c_str(), &state) == 0;
    };
    const std::filesystem::path exchangeSet = cell.parent_path().parent_path();
    for (int n = 1; n <= 999; ++n) {
        char extension[8];
        std::snprintf(extension, sizeof extension, ".%03d", n);
        const std::string beside = std::filesystem::path(cell).replace_extension(extension).string();
        const std::string numbered =
            (exchangeSet / std::to_string(n) / (cell.stem().string() + extension)).string();
        if (exists(beside))
            found.push_back(beside);
        else if (exists(numbered))
            found.push_back(numbered);
        else
            break;
    }
    return found;
}

// The whole file, or false when it cannot be read or is larger than a
// chart and its updates ever are.
bool readWhole(const std::string& name, std::vector<GByte>& bytes) {
    constexpr vsi_l_offset largest = 256u << 20;
    VSIStatBufL state;
    if (VSIStatL(name.c_str(), &state) != 0 || state.st_size < 0 ||
        static_cast<vsi_l_offset>(state.st_size) > largest)
        return false;
    VSILFILE* file = VSIFOpenL(name.c_str(), "rb");
    if (!file)
        return false;
    bytes.resize(static_cast<size_t>(state.st_size));
    const bool read = bytes.empty() || VSIFReadL(bytes.data(), 1, bytes.size(), file) == bytes.size();
    VSIFCloseL(file);
    return read;
}

// Of a cell that reads alone but not with its updates, the first update
// file that the driver cannot apply, named as the cell's folder sees it: the
// cell and its updates up to each one in turn are read again from memory,
// each where the driver looks for it. Empty when none is found so.
std::string failingUpdate(const std::filesystem::path& cell, const std::vector<std::string>& updates) {
    static int probes = 0;
    const std::string folder = "/vsimem/tethyra_s57_updates_" + std::to_string(++probes) + "/";
    std::vector<std::vector<GByte>> held(updates.size() + 1);
    std::vector<std::string> placed;
    std::string failing;
    auto place = [&](const std::string& from, const std::string& name, std::vector<GByte>& bytes) {
        if (!readWhole(from, bytes))
            return false;
        VSIFCloseL(VSIFileFromMemBuffer(name.c_str(), bytes.data(), bytes.size(), FALSE));
        placed.push_back(name);
        return true;
    };
    // The cell in a folder of its own, its updates beside it or in the
    // numbered folders beside that one, as they were found.
    const std::string cellFolder = folder + "cell/";
    const std::string base = cellFolder + cell.filename().string();
    if (place(cell.string(), base, held[0])) {
        for (size_t i = 0; i < updates.size(); ++i) {
            const std::filesystem::path update(updates[i]);
            const bool beside = update.parent_path() == cell.parent_path();
            const std::string name = (beside ? cellFolder : folder + std::to_string(i + 1) + "/") +
                                     update.filename().string();
            if (!place(updates[i], name, held[i + 1]) || !openCell(base, true)) {
                failing = beside ? update.filename().string()
                                 : update.lexically_relative(cell.parent_path()).string();
                break;
            }
        }
    }
    for (const std::string& name : placed)
        VSIUnlink(name.c_str());
    return failing;
}

}  // namespace

S57::S57() : ObjectCollection(true, 0x201) {}

S57::~S57() {
    declareDead();
    s57DestroyChildren(*this);
}

Object* S57::create() { return new S57(); }

ObjectTypeInfo* S57::getTypeInfo() { return S57Types::chart.getTypeInfo(); }

int S57::Load() {
    if (getFileName().empty())
        return 1;
    const int result = LoadS57(getFileName());
    // Named after its file as a scene element names it: the chart gets its
    // own node, with its layers below it.
    postLoad();
    return result;
}

const double* S57::getViewPosition() {
    return boxCentre(viewCentre, false) ? viewCentre : Object::getViewPosition();
}

Object* S57::LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid) {
    Object::LoadXML(xml, baseDirectory, sceneNcid);
    bool publish = publishObjects;
    if (xml.getBool(publish, "publishObjects"))
        publishObjects = publish;
    std::string cell;
    if (xml.getFilename(cell, "encfile", baseDirectory)) {
        encFile = cell;
        // An absolute name is taken as it is (path's operator/ keeps it).
        const std::filesystem::path path = std::filesystem::path(baseDirectory) / encFile;
        // Kept as the file name too, so that a reload finds the cell.
        setFileName(path);
        LoadS57(path);
    }
    return this;
}

void S57::prepareReloadOf(const Object& old) {
    if (const auto* chart = dynamic_cast<const S57*>(&old)) {
        publishObjects = chart->publishObjects;
        encFile = chart->encFile;
    }
}

int S57::WriteXML(FILE* out, const std::string& basePath) {
    if (!out)
        return 0;
    // Below the scene's folder the name is written relative to it;
    // anywhere else it stays absolute.
    const std::string cell =
        scenePaths::nameForScene(getFileName().empty() ? encFile : getFileName(), basePath);
    std::fputs("<Object type=\"S57\" ", out);
    Object::WriteXMLAttributes(out);
    if (!cell.empty())
        std::fprintf(out, "encfile=\"%s\" ", kelp::xmlEscape(cell).c_str());
    std::fprintf(out, "publishObjects=\"%s\" ", publishObjects ? "true" : "false");
    std::fputs("/>\n", out);
    return std::ferror(out) ? -1 : 0;
}

std::string S57::missingClassTable() {
    // Looked for where the driver looks: the S57_CSV folder when one is
    // set, else GDAL's data folders.
    const char* folder = CPLGetConfigOption("S57_CSV", nullptr);
    for (const char* table : {"s57objectclasses.csv", "s57attributes.csv"}) {
        VSIStatBufL state;
        const bool found = folder ? VSIStatL(CPLFormFilename(folder, table, nullptr), &state) == 0
                                  : CPLFindFile("s57", table) != nullptr;
        if (!found)
            return table;
    }
    return {};
}

void S57::clearContent() {
    s57DestroyChildren(*this);
    objectsByLnam.clear();
}

int S57::LoadS57(const std::filesystem::path& path) {
    Logger& log = theLog();
    LogScope scope(&log, "S57::LoadS57", 2);
    registerDrivers();
    const std::string leaf = path.filename().string();
    setLastError({});
    // Without its class tables the driver reads every cell as empty.
    if (const std::string missing = missingClassTable(); !missing.empty()) {
        log << decLevel << "Cannot read " << leaf << ": GDAL's S-57 table " << missing
            << " is missing" << incLevel << complete;
        setLastError("GDAL's S-57 table " + missing + " is missing");
        return 1;
    }
    Dataset dataSource = openCell(path.string(), true);
    if (!dataSource) {
        log << decLevel << "Error opening: " << leaf << incLevel << complete;
        // The driver refuses a good cell whose update files it cannot
        // apply, in the same words: the answer names the update.
        const std::vector<std::string> updates = updateFiles(path);
        // The driver's complaints were said once; the trials stay quiet.
        const QuietGdal quiet;
        if (!updates.empty() && openCell(path.string(), false)) {
            const std::string update = failingUpdate(path, updates);
            setLastError(update.empty()
                             ? "its update files cannot be applied (the cell reads without them)"
                             : "its update file " + update +
                                   " cannot be applied (the cell reads without it)");
            log << decLevel << leaf << ": " << getLastError() << incLevel << complete;
        }
        return 1;
    }
    // A second load replaces what the first one made.
    clearContent();
    const int layerCount = dataSource->GetLayerCount();
    log << leaf << complete;
    log << layerCount << " layers" << complete;

    bool placed = false;
    for (int i = 0; i < layerCount; ++i) {
        OGRLayer* layer = dataSource->GetLayer(i);
        if (layer && std::strcmp(layer->GetLayerDefn()->GetName(), "M_COVR") == 0)
            placed = extractGeoRef(*layer) || placed;
    }
    if (!placed && !extractFallbackGeoRef(*dataSource)) {
        log << decLevel << leaf << " has no geometry: the chart stays empty" << incLevel
            << complete;
        return 0;
    }
    for (int i = 0; i < layerCount; ++i)
        if (OGRLayer* layer = dataSource->GetLayer(i))
            extractLayer(*layer);
    dataSource.reset();

    const std::string directory = path.parent_path().string();
    for (const auto& [name, feature] : objectsByLnam)
        if (S57_object* alive = feature.get())
            alive->resolveReferences(objectsByLnam, directory);
    return 0;
}

void S57::placeAt(double longitude, double latitude) {
    chooseProjection(longitude);
    double x = longitude, y = latitude;
    if (ProjectionSpec* projection = getProjection())
        projection->apply(longitude, latitude, x, y);
    setPositionXYZ(x, y, 0.0);
    theLog() << "geoRef: " << x << "," << y << "," << 0.0 << complete;
}

bool S57::extractGeoRef(OGRLayer& layer) {
    LogScope scope(&theLog(), "S57::extractGeoRef", 2);
    layer.ResetReading();
    std::unique_ptr<OGRFeature, FeatureDeleter> feature(layer.GetNextFeature());
    const OGRGeometry* geometry = feature ? feature->GetGeometryRef() : nullptr;
    if (!geometry || wkbFlatten(geometry->getGeometryType()) != wkbPolygon)
        return false;
    const OGRLinearRing* ring = geometry->toPolygon()->getExteriorRing();
    if (!ring || ring->getNumPoints() < 1)
        return false;
    OGRPoint corner;
    ring->getPoint(0, &corner);
    theLog() << corner.getX() << "," << corner.getY() << "," << corner.getZ() << complete;
    if (!usableLongitudeLatitude(corner.getX(), corner.getY()))
        return false;
    placeAt(corner.getX(), corner.getY());
    return true;
}

bool S57::extractFallbackGeoRef(GDALDataset& dataSource) {
    for (int i = 0; i < dataSource.GetLayerCount(); ++i) {
        OGRLayer* layer = dataSource.GetLayer(i);
        if (!layer)
            continue;
        layer->ResetReading();
        while (std::unique_ptr<OGRFeature, FeatureDeleter> feature{layer->GetNextFeature()}) {
            double x = 0, y = 0;
            if (firstPoint(feature->GetGeometryRef(), x, y) && usableLongitudeLatitude(x, y)) {
                theLog() << "No coverage: placed by the first point of " << layer->GetName()
                         << complete;
                placeAt(x, y);
                return true;
            }
        }
    }
    return false;
}

void S57::extractLayer(OGRLayer& layer) {
    LogScope scope(&theLog(), "S57::extractLayer", 2);
    const GIntBig count = layer.GetFeatureCount(1);
    theLog() << layer.GetLayerDefn()->GetName() << " has " << static_cast<long>(count)
             << " items" << complete;
    auto* chartLayer = new S57Layer(layer, getProjection(), publishObjects, &objectsByLnam);
    if (chartLayer->getObjectCount() == 0) {
        delete chartLayer;
        return;
    }
    addObject(chartLayer, true);
}
