// The placement file of the arm and Hugin models: a first line skipped,
// then the position; a loaded model's position is finite.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzScene.h"
#include "fuzz/FuzzSupport.h"
#include "objects/Arm.h"
#include "objects/Hugin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        fuzz::setUpQuietObjects(1000);
        fuzz::quietReaders();
        // The readers' notes on standard output too.
        std::freopen("/dev/null", "w", stdout);
        return true;
    }();
    (void)ready;
    fuzz::ScratchFolder& folder = fuzz::ScratchFolder::get();
    const std::string path = folder.write("model.arm", data, size);
    arm robot;
    Hugin hugin;
    for (Object* model : {static_cast<Object*>(&robot), static_cast<Object*>(&hugin)}) {
        model->setFileName(path);
        if (model->Load() == 0)
            for (int axis = 0; axis < 3; ++axis)
                if (!std::isfinite(model->getPositionAxis(axis)))
                    std::abort();
    }
    folder.empty();
    return 0;
}
