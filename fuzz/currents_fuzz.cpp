// The current-model, current-layer and drogue-flow readers on arbitrary
// bytes taken as a netCDF scene: the header check and netCDF's own parse
// in memory turn most inputs away; what opens is loaded as a scene, whose
// "tqx" attribute carries the elements and their attributes, and the
// objects made are stepped through time, asked for velocities and heights
// and given a floater, as the program would.

#include <unistd.h>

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

// Loads the scene file into the collection, answering what its readers
// said on the error stream meanwhile.
std::string loadSaying(Scene3D& scene, Tcl_Interp* interp, const std::string& file, ObjectCollection& into) {
    char* text = nullptr;
    std::size_t length = 0;
    FILE* captured = open_memstream(&text, &length);
    FILE* before = stderr;
    if (captured)
        stderr = captured;
    scene.LoadXML(file, interp, &into);
    stderr = before;
    std::string said;
    if (captured) {
        std::fclose(captured);
        said.assign(text, length);
    }
    std::free(text);
    return said;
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
    std::string said = loadSaying(scene, fixture.interpreter.interp, file, target);
    const std::string saved = savedElements(target);
    stepThrough(target);
    if (saved.empty())
        return 0;
    const std::string text = "<TQ>" + saved + "</TQ>";
    const std::string again = folder.write("saved.tqx", reinterpret_cast<const uint8_t*>(text.data()), text.size());
    ObjectCollection reloaded(true, 0);
    said += loadSaying(scene, fixture.interpreter.interp, again, reloaded);
    const std::string againSaved = savedElements(reloaded);
    // The scene saved reads back as it was, unless the library failed a
    // read: HDF5 fails some reads of damaged netCDF-4 files by what its
    // heap happens to hold, so that one open reads what another refuses.
    const bool readFailed = said.find("cannot be read") != std::string::npos ||
                            said.find("Error getting data") != std::string::npos;
    if (againSaved != saved && !readFailed) {
        const std::string both = "saved:\n" + saved + "\nread back and saved again:\n" + againSaved + "\n";
        (void)!write(STDERR_FILENO, both.data(), both.size());
        std::abort();
    }
    stepThrough(reloaded);
    return 0;
}
