// The current-model, current-layer and drogue-flow readers on arbitrary
// bytes taken as a netCDF scene: the header check and netCDF's own parse
// in memory turn most inputs away; what opens is loaded as a scene, whose
// "tqx" attribute carries the elements and their attributes, and the
// objects made are stepped through time, asked for velocities and heights
// and given a floater, as the program would.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "acoustics/Current.h"
#include "acoustics/CurrentLayer.h"
#include "acoustics/Floater.h"
#include "acoustics/Flow.h"
#include "fuzz/FuzzNetcdf.h"
#include "fuzz/FuzzScene.h"
#include "fuzz/FuzzSupport.h"

namespace {

struct Fixture {
    fuzz::SceneInterpreter interpreter;
    Fixture() { fuzz::quietReaders(); }
};

void exercise(Object* object) {
    if (auto* layer = dynamic_cast<CurrentLayer*>(object)) {
        BBox box;
        layer->getBBox(box);
        float u = 0.0f, v = 0.0f;
        const double* at = layer->getPosition();
        for (double t : {-1e300, box.start, (box.start + box.end) / 2, box.end, 1e300}) {
            layer->Idle(t);
            layer->velocityAt(float(at[0] + 1.5), float(at[1] + 1.5), t, u, v);
            layer->depthAtTime(float(at[1] + 1.5), float(at[0] + 1.5), t);
        }
        auto* floater = new Floater();
        floater->setPositionXYZ(at[0] + 0.5, at[1] + 0.5, 0.0);
        floater->computeTrack(layer, box.start);
        delete floater;
    } else if (auto* flow = dynamic_cast<Flow*>(object)) {
        for (double t : {-5.0, 0.0, 7.0, 15.0, 1e6, 3.0, 1e300})
            flow->Idle(t);
    }
    if (auto* collection = dynamic_cast<ObjectCollection*>(object))
        if (!collection->rewind())
            for (Object* child = collection->currentChild(); child; child = collection->nextChild())
                exercise(child);
}

// The elements a saved scene holds for the collection's current models
// and drogue tracks.
std::string savedElements(ObjectCollection& target) {
    char* text = nullptr;
    std::size_t length = 0;
    FILE* out = open_memstream(&text, &length);
    if (!out)
        return {};
    if (!target.rewind())
        for (Object* child = target.currentChild(); child; child = target.nextChild())
            if (dynamic_cast<Current*>(child) || dynamic_cast<Flow*>(child))
                child->WriteXML(out, fuzz::ScratchFolder::get().path());
    std::fclose(out);
    std::string saved(text, length);
    std::free(text);
    return saved;
}

void stepThrough(ObjectCollection& target) {
    if (auto* current = dynamic_cast<Current*>(target.findByName("Current")))
        current->Idle(0.0);
    exercise(&target);
    target.markForDeletion();
    target.removeObject();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fixture;
    if (size == 0 || !fuzz::netcdfOpens(data, size))
        return 0;
    // A file of its own (not a memory file): a saved scene names it.
    fuzz::ScratchFolder& folder = fuzz::ScratchFolder::get();
    const std::string file = folder.write("s.nc", data, size);
    Scene3D& scene = fixture.interpreter.scene;
    ObjectCollection target(true, 0);
    scene.LoadXML(file, fixture.interpreter.interp, &target);
    const std::string saved = savedElements(target);
    stepThrough(target);
    if (saved.empty())
        return 0;
    const std::string text = "<TQ>" + saved + "</TQ>";
    const std::string again = folder.write("saved.tqx", reinterpret_cast<const uint8_t*>(text.data()), text.size());
    ObjectCollection reloaded(true, 0);
    scene.LoadXML(again, fixture.interpreter.interp, &reloaded);
    if (savedElements(reloaded) != saved)
        std::abort();
    stepThrough(reloaded);
    return 0;
}
