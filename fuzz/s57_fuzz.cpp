// Feeds arbitrary bytes to the chart loader as an S-57 cell held in GDAL's
// memory file system, then writes the information page of every feature
// the cell produced (into a panel procedure that discards it) and destroys
// the chart with everything it owns. Then the same again with the bytes
// also as the cell's update file .001, beside the cell or (an input of odd
// length) in its exchange set's folder 1/ beside the cell's 0/, which the
// driver applies or refuses, and the loader finds out which.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <cpl_conv.h>
#include <cpl_vsi.h>

#include "fuzz/FuzzScene.h"
#include "s57/S57.h"
#include "s57/S57_object.h"

namespace {

// Every feature below the collection, depth first.
void collectFeatures(ObjectCollection& collection, std::vector<Watch<S57_object>>& out) {
    if (collection.rewind())
        return;
    for (Object* child = collection.currentChild(); child; child = collection.nextChild()) {
        if (auto* feature = dynamic_cast<S57_object*>(child))
            out.emplace_back(feature);
        else if (auto* inner = dynamic_cast<ObjectCollection*>(child))
            collectFeatures(*inner, out);
    }
}

// A copy of the bytes as a file in GDAL's memory file system.
void placeFile(const char* name, const uint8_t* data, size_t size) {
    auto* copy = static_cast<GByte*>(CPLMalloc(size ? size : 1));
    if (size)
        std::memcpy(copy, data, size);
    VSIFCloseL(VSIFileFromMemBuffer(name, copy, size, TRUE));
}

void loadAndRelease(const char* name) {
    auto* chart = new S57();
    chart->LoadS57(name);
    std::vector<Watch<S57_object>> features;
    collectFeatures(*chart, features);
    for (const Watch<S57_object>& feature : features)
        if (S57_object* alive = feature.get())
            alive->info(0, nullptr);
    delete chart;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::SceneInterpreter harness;
    const char* name = "/vsimem/s57_fuzz/0/cell.000";
    const char* update = size % 2 ? "/vsimem/s57_fuzz/1/cell.001" : "/vsimem/s57_fuzz/0/cell.001";
    placeFile(name, data, size);
    loadAndRelease(name);
    placeFile(update, data, size);
    loadAndRelease(name);
    VSIUnlink(update);
    VSIUnlink(name);
    harness.scene.setProjection(nullptr, true);
    return 0;
}
