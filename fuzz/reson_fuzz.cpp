// A multibeam sounding file (".pts"): its origin line and the blocks of
// soundings that follow, read block by block into the quadtree until the
// file is finished.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzScene.h"
#include "fuzz/FuzzSupport.h"
#include "objects/Reson.h"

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
    Reson reson;
    reson.setFileName(folder.write("survey.pts", data, size));
    if (reson.Load() == 0) {
        // Every step reads a block or finishes: never more steps than lines.
        for (size_t step = 0; step <= size + 1 && !reson.isFinished(); ++step)
            reson.Idle(0.0);
        if (!reson.isFinished())
            std::abort();
    }
    folder.empty();
    return 0;
}
