// Scene elements of time series and 3-D text from untrusted input: the
// first byte chooses a TimeVaryingObject (plain, "TVZelk" or "Tide") whose
// Timestep children name small files in the scratch folder, or a Text
// element (colour, justification, angles, scale and any bytes of text,
// without letter files). A series then answers time look-ups and idle
// steps around its steps.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>

#include "engine/scene/ObjectTypeRegistry.h"
#include "fuzz/FuzzScene.h"
#include "fuzz/FuzzSupport.h"
#include "kelp/Xml.h"
#include "objects/Text.h"
#include "objects/TimeVaryingObject.h"

namespace {

// The files a Timestep may name, made once in the scratch folder.
const std::string& stepFolder() {
    static const std::string dir = [] {
        const std::string path = fuzz::ScratchFolder::get().path();
        std::ofstream(path + "/a.tube") << "BEGIN TUBE 1.0\nN_RECORDS 2\nLOCAL_ORIGIN 0 0 0\n0 0 0\n1 1 1\n";
        std::ofstream(path + "/b.point") << "BEGIN P 1 x 1 XYZ o 0 0 0\n1 2 3\n";
        std::ofstream(path + "/c.strip") << "s 1 0 0 0 0 0 0 1 1 1 3 0 0 0 1 0 0 0 1 0\n";
        return path;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* quiet = std::freopen("/dev/null", "w", stdout);
    static fuzz::SceneInterpreter* scene = new fuzz::SceneInterpreter();
    (void)quiet;
    (void)scene;
    fuzz::quietReaders();
    if (size < 1)
        return 0;
    const int control = data[0] % 4;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (!fuzz::staysInScratch(text))
        return 0;
    kelp::Xml xml;
    if (!xml.parseText(text))
        return 0;
    if (control == 3) {
        auto* object = static_cast<Text*>(ObjectTypeRegistry::create("Text"));
        object->LoadXML(xml, stepFolder());
        object->setText(text);
        if (object->getLineWidths().empty())
            std::abort();
        object->release();
        return 0;
    }
    static const char* const names[] = {"TimeVaryingObject", "TVZelk", "Tide"};
    auto* series = static_cast<TimeVaryingObject*>(ObjectTypeRegistry::create(names[control]));
    if (Object* loaded = series->LoadXML(xml, stepFolder())) {
        const double times[] = {-1e300, -1, 0, 0.5, 1, 10, 1e300, std::numeric_limits<double>::quiet_NaN()};
        for (double t : times) {
            series->getObjectAt(t);
            series->getObjectAtOffset(t);
            if (!std::isnan(t))
                series->Idle(t);
        }
        (void)loaded;
    }
    // The steps were marked with it and go with it.
    series->markForDeletion();
    series->removeObject(nullptr);
    series->release();
    return 0;
}
