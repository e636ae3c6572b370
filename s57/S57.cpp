#include "s57/S57.h"

#include <cpl_conv.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/scene/ScenePaths.h"
#include "engine/pose/ProjectionSpec.h"
#include "kelp/Xml.h"
#include "kelp/XmlEscape.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "s57/S57Layer.h"
#include "s57/S57Types.h"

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
    // Without its class tables the driver reads every cell as empty.
    if (const std::string missing = missingClassTable(); !missing.empty()) {
        log << decLevel << "Cannot read " << leaf << ": GDAL's S-57 table " << missing
            << " is missing" << incLevel << complete;
        return 1;
    }
    const char* const drivers[] = {"S57", nullptr};
    const char* const options[] = {"LIST_AS_STRING=YES", "LNAM_REFS=ON", nullptr};
    std::unique_ptr<GDALDataset, DatasetCloser> dataSource(GDALDataset::FromHandle(
        GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, options, nullptr)));
    if (!dataSource) {
        log << decLevel << "Error opening: " << leaf << incLevel << complete;
        return 1;
    }
    // A second load replaces what the first one made.
    clearContent();
    const int layerCount = dataSource->GetLayerCount();
    log << leaf << complete;
    log << layerCount << " layers\n" << complete;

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
             << " items\n" << complete;
    auto* chartLayer = new S57Layer(layer, getProjection(), publishObjects, &objectsByLnam);
    if (chartLayer->getObjectCount() == 0) {
        delete chartLayer;
        return;
    }
    addObject(chartLayer, true);
}
