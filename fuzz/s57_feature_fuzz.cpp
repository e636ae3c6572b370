// Builds chart features of every display class from in-memory OGR features
// whose class, geometry (kind and coordinates, non-finite ones included)
// and attribute texts come from the input, as the chart's layers do: class,
// geometry, attributes, the reference pass against the other features of
// the input, then each one's information page.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <cpl_string.h>
#include <ogr_feature.h>
#include <ogr_geometry.h>

#include "engine/pose/ProjectionSpec.h"
#include "fuzz/FuzzScene.h"
#include "s57/S57Layer.h"
#include "s57/S57_object.h"

namespace {

// The harness draws an index from 0 to 26 into these 27 entries, so that range must change along
// with the list. The row found for an entry is used at once, so each acronym must be one that
// s57FindObjectClass knows.
const char* const shownClasses[] = {
    "ACHARE", "BCNCAR", "BCNISD", "BCNLAT", "BCNSAW", "BCNSPP", "BRIDGE", "BUISGL", "BOYCAR",
    "BOYINB", "BOYISD", "BOYLAT", "BOYSAW", "BOYSPP", "CBLARE", "CTNARE", "DAYMAR", "DRGARE",
    "FOGSIG", "ISTZNE", "LNDARE", "LNDMRK", "LIGHTS", "PIPARE", "RESARE", "SOUNDG", "TOPMAR"};

// Every attribute some display class reads.
const char* const fieldNames[] = {
    "LNAM",   "LNAM_REFS", "COLOUR", "COLPAT", "OBJNAM", "HEIGHT", "INFORM", "TXTDSC",
    "SCAMAX", "SCAMIN",    "STATUS", "DRVAL1", "CATBRG", "VERCCL", "VERCOP", "VERCLR",
    "FUNCTN", "CATLMK",    "BCNSHP", "BOYSHP", "CATSPM", "TOPSHP", "CATFOG", "SIGGEN",
    "CATLIT", "EXCLIT",    "LITCHR", "SECTR1", "SECTR2", "LITVIS", "SIGGRP", "SIGSEQ",
    "SIGPER", "VALMXR",    "VALNMR"};

// Built once and kept for every input. A field's index in the definition is its position in
// fieldNames, which is how the harness picks fields.
struct Harness : fuzz::SceneInterpreter {
    Harness() {
        ProjectionSpec::init();
        definition = new OGRFeatureDefn("FUZZ");
        // Each feature counts a reference to its definition and drops it when destroyed. Without
        // this one of the harness's own, destroying the last feature would free the definition
        // that later inputs still use.
        definition->Reference();
        for (const char* name : fieldNames) {
            // LNAM_REFS alone is a list, and the harness tests this type to choose how to set the
            // field. The definition copies the field, so a local is enough.
            OGRFieldDefn field(name, std::string(name) == "LNAM_REFS" ? OFTStringList : OFTString);
            definition->AddFieldDefn(&field);
        }
    }
    OGRFeatureDefn* definition = nullptr;
};

struct FeatureDeleter {
    void operator()(OGRFeature* feature) const { OGRFeature::DestroyFeature(feature); }
};

// One draw in four spans the whole range of degrees and one spreads over the range of double. The
// other two fall between -71.5 and -69.5, so that features often lie close together.
double coordinate(FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
        return input.ConsumeFloatingPointInRange<double>(-180.0, 180.0);
    case 1:
        return input.ConsumeFloatingPoint<double>();
    default:
        return input.ConsumeFloatingPointInRange<double>(-1.0, 1.0) - 70.5;
    }
}

// The count is drawn for every kind, even where it goes unused. A count of 0 gives an empty line,
// ring or multipoint, and kind 5 gives a feature without geometry.
std::unique_ptr<OGRGeometry> makeGeometry(FuzzedDataProvider& input) {
    const int kind = input.ConsumeIntegralInRange<int>(0, 5);
    const int count = input.ConsumeIntegralInRange<int>(0, 12);
    switch (kind) {
    case 0:
        // Halving turns the -180 to 180 range into -90 to 90, the range of a latitude.
        return std::make_unique<OGRPoint>(coordinate(input), coordinate(input) / 2);
    case 1: {
        auto line = std::make_unique<OGRLineString>();
        for (int i = 0; i < count; ++i)
            line->addPoint(coordinate(input), coordinate(input) / 2);
        return line;
    }
    case 2: {
        auto polygon = std::make_unique<OGRPolygon>();
        // The rings share one count and are not closed here, so open, one-point and empty rings
        // occur too.
        for (int r = 0, rings = input.ConsumeIntegralInRange<int>(0, 3); r < rings; ++r) {
            auto ring = std::make_unique<OGRLinearRing>();
            for (int i = 0; i < count; ++i)
                ring->addPoint(coordinate(input), coordinate(input) / 2);
            // The polygon takes ownership, hence the release.
            polygon->addRingDirectly(ring.release());
        }
        return polygon;
    }
    case 3: {
        auto points = std::make_unique<OGRMultiPoint>();
        for (int i = 0; i < count; ++i)
            points->addGeometryDirectly(
                new OGRPoint(coordinate(input), coordinate(input) / 2, coordinate(input)));
        return points;
    }
    case 4:
        return std::make_unique<OGRPoint>(coordinate(input), coordinate(input) / 2, coordinate(input));
    default:
        return nullptr;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    FuzzedDataProvider input(data, size);
    ProjectionSpec* projection = ProjectionSpec::utmZone(input.ConsumeIntegralInRange<int>(1, 60));
    std::vector<std::unique_ptr<S57_object>> features;
    // Borrowed pointers to objects that features owns: the map must not be read once the
    // destroying loop has begun.
    S57LnamMap lnams;
    for (int n = 0, count = input.ConsumeIntegralInRange<int>(1, 6); n < count; ++n) {
        const char* acronym = shownClasses[input.ConsumeIntegralInRange<size_t>(0, 26)];
        const S57ObjectClass* row = s57FindObjectClass(acronym);
        std::unique_ptr<S57_object> object(dynamic_cast<S57_object*>(row->factory()));
        if (!object)
            continue;
        object->setObjectClass(acronym);
        std::unique_ptr<OGRGeometry> geometry = makeGeometry(input);
        // The geometry is freed at the end of this turn while the object lives on, so the object
        // must not keep this pointer.
        object->setGeometry(geometry.get(), projection);
        std::unique_ptr<OGRFeature, FeatureDeleter> feature(OGRFeature::CreateFeature(harness.definition));
        // A field may be drawn twice, and then the later text stands; fields never drawn stay
        // unset.
        for (int f = 0, fields = input.ConsumeIntegralInRange<int>(0, 8); f < fields; ++f) {
            const int index = input.ConsumeIntegralInRange<int>(0, harness.definition->GetFieldCount() - 1);
            const std::string text = input.ConsumeRandomLengthString(64);
            if (harness.definition->GetFieldDefn(index)->GetType() == OFTStringList) {
                // With no flags, empty tokens are dropped: "12,,34" gives two entries. The feature
                // copies the list, so it is freed here.
                char** list = CSLTokenizeString2(text.c_str(), ",", 0);
                feature->SetField(index, list);
                CSLDestroy(list);
            } else {
                feature->SetField(index, text.c_str());
            }
        }
        object->readAttributes(*feature, *row, n);
        // An LNAM of 0 is not entered, and of two features with the same one the later takes the
        // entry.
        if (object->getLnam() != 0)
            lnams[object->getLnam()] = object.get();
        features.push_back(std::move(object));
    }
    // Runs only after all features are built, so that the first can refer to the last.
    for (auto& feature : features)
        feature->resolveReferences(lnams, "/nonexistent");
    for (auto& feature : features)
        feature->info(0, nullptr);
    // Destroyed in an order the input picks: beacons and supplements
    // leave each other's links as they go.
    while (!features.empty()) {
        // Once the input is used up the pick is 0, which destroys the rest in the order they were
        // built.
        const size_t pick = input.ConsumeIntegralInRange<size_t>(0, features.size() - 1);
        features.erase(features.begin() + static_cast<long>(pick));
    }
    // The scene outlives this input, so the projection is cleared rather than left for the next
    // one.
    harness.scene.setProjection(nullptr, true);
    return 0;
}
