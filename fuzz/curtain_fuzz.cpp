// A curtain file read from untrusted input: the CURTAIN header (every
// curtain and shared keyword, any column count and depth step), then the
// column lines (short, extra or missing fields, odd hex data, counts that do
// not match the data); what loads has its panels' pixels within the texel
// cap and is cut into quads at several detail levels, without GL.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "objects/Curtain.h"
#include "textures/Clut.h"

namespace {

int curtainFile() {
    static const int fd = memfd_create("curtain_fuzz", 0);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    fuzz::quietReaders();
    const std::string path = fuzz::fillMemoryFile(curtainFile(), data, size);
    if (path.empty())
        return 0;
    Curtain curtain;
    curtain.setFileName(path);
    if (curtain.Load() != 0)
        return 0;
    // The panels' textures stay within the cap, however tall a column.
    std::size_t texels = 0;
    for (const Curtain::Panel& panel : curtain.getPanels())
        if (panel.texture)
            texels += panel.texture->pixels.size() / 4;
    if (texels > Curtain::kMaxTexels)
        std::abort();
    std::vector<std::pair<int, int>> spans;
    for (float detail : {0.0f, 0.25f, 1.0f})
        for (const Curtain::Panel& panel : curtain.getPanels())
            curtain.drawPanel(panel, curtain.decimationStep(detail), &spans);
    return 0;
}
