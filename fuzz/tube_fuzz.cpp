// Tube and vector files read from untrusted input: the first byte chooses
// the reader, the rest is the keyword file (TUBE or VECTOR header with any
// keywords and counts, records cut short, splines of few points, frames in
// any time order, zero-length vectors); a vector then runs its idle step
// over times around its frames.
#include <sys/mman.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzScene.h"
#include "fuzz/FuzzSupport.h"
#include "objects/Tube.h"
#include "objects/Vector.h"

namespace {

// Reads a value so that the sanitizers see every ring vertex touched.
void touch(float value) {
    volatile float sink = value;
    (void)sink;
}

int tubeFile() {
    static const int fd = memfd_create("tube_fuzz", 0);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* quiet = std::freopen("/dev/null", "w", stdout);
    static const bool ready = [] {
        fuzz::setUpQuietObjects(1000);
        return true;
    }();
    (void)quiet;
    (void)ready;
    fuzz::quietReaders();
    if (size < 1)
        return 0;
    const bool tube = data[0] % 2 == 0;
    const std::string path = fuzz::fillMemoryFile(tubeFile(), data + 1, size - 1);
    if (path.empty())
        return 0;
    if (tube) {
        Tube object;
        object.setFileName(path);
        object.Load();
        // A mesh exactly when there are two points or more, a ring per point.
        if (object.hasMesh() != (object.pointCount() >= 2))
            std::abort();
        for (int i = 0; object.hasMesh() && i < object.pointCount() && i < 64; ++i)
            for (int k = 0; k < Tube::SIDES; ++k)
                touch(object.ringVertex(i, k)[0]);
        return 0;
    }
    Vector object;
    object.setFileName(path);
    if (object.Load() != 0)
        return 0;
    for (int i = 0; i < object.frameCount() && i < 16; ++i) {
        const double t = object.frameAt(i).time;
        for (double at : {t - 1.0, t, t + 0.001})
            object.Idle(at);
        if (object.getCurrentFrame() < 0 || object.getCurrentFrame() >= object.frameCount())
            std::abort();
    }
    return 0;
}
