// The X3D fragment reader on untrusted documents with "Feature" and
// "Image" registered, as the fragment object loads them: features nested
// in features, fields in any order and with any text, children that are
// not instances, USEs of instances, images naming the scratch folder's
// picture (pic.png); then the hand-over into a collection, the sectors
// searched at every heading, the feature commands, and the next fragment's
// reset destroying what was never handed over. Documents naming anything
// outside the scratch folder are skipped.

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/scene/ObjectCollection.h"
#include "fuzz/FuzzScene.h"
#include "fuzz/FuzzSupport.h"
#include "kelp/Image.h"
#include "kelp/X3D.h"
#include "ledgerline/Logger.h"
#include "objects/Feature.h"
#include "objects/X3DFragment.h"
#include "textures/ImageMap.h"

namespace {

struct FragmentHarness {
    fuzz::Interpreter tcl;
    FragmentHarness() {
        fuzz::quietReaders();
        theLog().setVerbosity(0);
        fuzz::setUpQuietObjects(100);
        delete new ImageMap;
        auto raster = std::make_shared<kelp::Raster<kelp::Pixel>>(3, 2);
        raster->fill(kelp::Pixel(10, 200, 30));
        kelp::Image(raster).Save(fuzz::ScratchFolder::get().path() + "/pic.png");
        if (chdir(fuzz::ScratchFolder::get().path().c_str()) != 0)
            std::abort();
    }
};

void exercise(Feature& feature, Tcl_Interp* interp) {
    for (double heading = -10.0; heading <= 370.0; heading += 7.5)
        feature.childForHeading(heading);
    const auto& starts = feature.getSectorStarts();
    for (std::size_t i = 1; i < starts.size(); ++i)
        if (!(starts[i] >= starts[i - 1]) || starts[i] > 360.0f)
            __builtin_trap();
    feature.computeEmphasis(0.0, 70.0, 10.0, 1.0);
    feature.computeEmphasis(0.001, 10.0, 10.0, 0.5);
    const char* colour[] = {"borderColor", "1", "0", "0"};
    feature.perform(4, colour, interp);
    const char* child[] = {"currentChild", "getPosition"};
    feature.perform(2, child, interp);
    Tcl_ResetResult(interp);
    if (!feature.rewind())
        for (Object* o = feature.currentChild(); o; o = feature.nextChild())
            if (auto* nested = dynamic_cast<Feature*>(o))
                exercise(*nested, interp);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FragmentHarness harness;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!fuzz::staysInScratch(text))
        return 0;
    const std::string path =
        fuzz::ScratchFolder::get().write("f.x3df", data, size);
    ObjectCollection collection(true, 0);
    {
        auto* fragment = new X3DFragment;
        fragment->setFileName(path);
        if (fragment->Load() != 0) {
            fragment->release();
        } else {
            collection.addObject(fragment, false);
            if (!fragment->isMarkedForDeletion())
                __builtin_trap();
        }
    }
    if (!collection.rewind())
        for (Object* o = collection.currentChild(); o; o = collection.nextChild())
            if (auto* feature = dynamic_cast<Feature*>(o))
                exercise(*feature, harness.tcl.interp);
    // What was handed over goes with the collection; the rest with the
    // next fragment's reset.
    collection.markForDeletion();
    collection.removeObject();
    X3DFragment::fragmentScene().Reset(false);
    return 0;
}
