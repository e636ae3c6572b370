// An S-57 electronic navigational chart cell (".000") as a scene object: a
// collection of one S57Layer per shown object class, placed by the cell's
// coverage in the scene's projection. The cell is read once through GDAL's
// S-57 driver; the chart owns its layers and they own their features.
#pragma once

#include <filesystem>
#include <string>

#include "engine/scene/ObjectCollection.h"
#include "s57/S57_object.h"

class GDALDataset;
class OGRLayer;

class S57 : public ObjectCollection {
public:
    S57();
    ~S57() override;

    const char* className() const override { return "S57"; }
    static Object* create();
    ObjectTypeInfo* getTypeInfo() override;

    // The cell named by the file name; 1 when it cannot be read.
    int Load() override;
    // The element's common attributes, publishObjects and the cell named by
    // encfile (relative to the scene's folder); always answers the chart.
    Object* LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid = -1) override;
    // One Object element of type S57 naming the cell: the layers and
    // features come from the cell again.
    int WriteXML(FILE* out, const std::string& basePath) override;
    bool readsOwnElement() const override { return true; }
    // A reload publishes the features as the chart it replaces did.
    void prepareReloadOf(const Object& old) override;
    // The middle of the chart: the centre of its features' box (its own
    // position is only the first corner of its coverage).
    const double* getViewPosition() override;

    // Replaces the chart's content with the cell's; 0 on success, 1 when
    // the cell cannot be opened or GDAL lacks its S-57 class tables.
    int LoadS57(const std::filesystem::path& path);

    bool getPublishObjects() const { return publishObjects; }
    void setPublishObjects(bool on) { publishObjects = on; }
    const std::filesystem::path& getEncFile() const { return encFile; }
    const S57LnamMap& getObjectsByLnam() const { return objectsByLnam; }

    // The GDAL data file the S-57 driver needs and cannot do without; empty
    // when both are found, else the missing file's name.
    static std::string missingClassTable();

private:
    // Places the chart at the first corner of the coverage polygon; true
    // when the layer had one.
    bool extractGeoRef(OGRLayer& layer);
    // Without coverage: the first point of the first geometry of the cell.
    bool extractFallbackGeoRef(GDALDataset& dataSource);
    void placeAt(double longitude, double latitude);
    void extractLayer(OGRLayer& layer);
    void clearContent();

    std::filesystem::path encFile;
    S57LnamMap objectsByLnam;
    double viewCentre[3] = {0, 0, 0};
    bool publishObjects = true;
};
