// The current-model, current-layer and drogue-flow readers on arbitrary
// bytes taken as a netCDF scene: the header check and netCDF's own parse
// in memory turn most inputs away; what opens is loaded as a scene, whose
// "tqx" attribute carries the elements and their attributes, and the
// objects made are stepped through time, asked for velocities and heights
// and given a floater, as the program would.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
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
    int fd = -1;
    std::string scene;
    fuzz::SceneInterpreter interpreter;
    Fixture() {
        fuzz::quietReaders();
        fd = memfd_create("currents_fuzz", 0);
        if (fd >= 0)
            scene = fuzz::ScratchFolder::get().link("s.nc", fd);
    }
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fixture;
    if (fixture.scene.empty() || size == 0)
        return 0;
    if (!fuzz::netcdfOpens(data, size))
        return 0;
    if (ftruncate(fixture.fd, 0) != 0 || pwrite(fixture.fd, data, size, 0) != ssize_t(size))
        return 0;
    Scene3D& scene = fixture.interpreter.scene;
    ObjectCollection target(true, 0);
    scene.LoadXML(fixture.scene, fixture.interpreter.interp, &target);
    if (auto* current = dynamic_cast<Current*>(target.findByName("Current")))
        current->Idle(0.0);
    exercise(&target);
    target.markForDeletion();
    target.removeObject();
    return 0;
}
