// Textured screens reading untrusted input; the first byte chooses what the
// rest is:
//   0: a SCREEN keyword file (header, texture lines), loaded, written back
//      and read again;
//   1: the XML element of a screen, loaded, written through its element
//      writer and loaded again from what it wrote;
//   2: a distortion-grid series (netCDF bytes) that a screen element names,
//      stepped through at odd times.
// The files the input may name lie in the scratch folder: a 4 x 2 TIFF with
// a world file (pic.tif, pic.tfw), the same image without one (plain.tif);
// inputs naming anything outside it are skipped.

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <tcl.h>

#include "engine/events/CategoryNodes.h"
#include "engine/pose/ProjectionSpec.h"
#include "fuzz/FuzzNetcdf.h"
#include "fuzz/FuzzSupport.h"
#include "kelp/Image.h"
#include "kelp/Xml.h"
#include "ledgerline/Logger.h"
#include "main/ObjectTypes.h"
#include "objects/TextureScreen.h"

namespace {

struct Harness {
    int gridFd = -1;
    int screenFd = -1;
    std::string gridPath;
    std::string screenPath;
    Harness() {
        Tcl_FindExecutable(nullptr);
        CategoryNodes::attachToRoot();
        ObjectTypes::registerAll();
        ProjectionSpec::init();
        fuzz::quietReaders();
        theLog().setVerbosity(0);
        fuzz::ScratchFolder& scratch = fuzz::ScratchFolder::get();
        auto raster = std::make_shared<kelp::Raster<kelp::Pixel>>(4, 2);
        raster->fill(kelp::Pixel(200, 20, 20, 255));
        kelp::Image(raster).Save(scratch.path() + "/pic.tif");
        kelp::Image(raster).Save(scratch.path() + "/plain.tif");
        const std::string world = "2\n0\n0\n-2\n100\n200\n";
        scratch.write("pic.tfw", reinterpret_cast<const uint8_t*>(world.data()), world.size());
        gridFd = memfd_create("screen_fuzz_grid", 0);
        screenFd = memfd_create("screen_fuzz_screen", 0);
        if (gridFd >= 0)
            gridPath = scratch.link("g.nc", gridFd);
        if (screenFd >= 0)
            screenPath = scratch.link("s.screen", screenFd);
        // Relative names resolve in the scratch folder.
        if (chdir(scratch.path().c_str()) != 0)
            std::abort();
    }
};

// Idle steps at times around and beyond any series; the screen's geometry
// and grid stay within their sizes.
void exercise(TextureScreen& screen) {
    const double times[] = {-1e300, -1.0, 0.0, 0.5, 1.0, 2.5, 1e6, 1e300,
                            std::numeric_limits<double>::infinity()};
    for (double t : times) {
        screen.Idle(t);
        const int step = screen.findGridStep(t);
        if (screen.gridsAreActive()) {
            if (step < 0 || screen.getGridStep() < 0)
                std::abort();
            if (screen.getGridPoints().size() !=
                std::size_t(screen.getGridRows()) * std::size_t(screen.getGridColumns()) * 2)
                std::abort();
        }
    }
    for (int i = 0; i < screen.getVertexCount(); ++i) {
        screen.getVertex(i);
        screen.getTexCoord(i);
    }
    screen.colorFormatMode();
}

// What the writer makes of the screen.
template <typename Write>
std::string written(Write write) {
    char* buffer = nullptr;
    size_t length = 0;
    std::string text;
    if (FILE* out = open_memstream(&buffer, &length)) {
        write(out);
        std::fclose(out);
        text.assign(buffer, length);
    }
    std::free(buffer);
    return text;
}

void loadElement(const std::string& text, int depth) {
    kelp::Xml xml;
    if (!xml.parseText(text))
        return;
    auto screen = std::make_unique<TextureScreen>();
    screen->setName("fuzzed");
    if (!screen->LoadXML(xml, fuzz::ScratchFolder::get().path()))
        return;
    exercise(*screen);
    if (depth == 0) {
        const std::string again = written([&](FILE* out) {
            screen->writeXMLElement(out, fuzz::ScratchFolder::get().path());
        });
        loadElement(again, 1);
    }
}

void loadScreenFile(Harness& harness, const uint8_t* data, size_t size, int depth) {
    if (harness.screenPath.empty() ||
        fuzz::fillMemoryFile(harness.screenFd, data, size).empty())
        return;
    auto screen = std::make_unique<TextureScreen>();
    screen->setName("fuzzed");
    screen->setFileName(harness.screenPath);
    if (screen->Load() != 0)
        return;
    exercise(*screen);
    if (depth == 0) {
        const std::string again = written([&](FILE* out) {
            std::fputs("BEGIN SCREEN 1.0\n", out);
            screen->writeKeywords(out);
        });
        screen.reset();
        loadScreenFile(harness, reinterpret_cast<const uint8_t*>(again.data()), again.size(), 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    if (size < 1)
        return 0;
    const uint8_t control = data[0] % 3;
    ++data;
    --size;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (control == 0) {
        if (fuzz::staysInScratch(text))
            loadScreenFile(harness, data, size, 0);
    } else if (control == 1) {
        if (fuzz::staysInScratch(text))
            loadElement(text, 0);
    } else {
        if (harness.gridPath.empty() || !fuzz::netcdfOpens(data, size))
            return 0;
        if (fuzz::fillMemoryFile(harness.gridFd, data, size).empty())
            return 0;
        loadElement("<Object type=\"TextureScreen\" texturefile=\"plain.tif\" "
                    "screen_width=\"4\" distortion_grid_file=\"g.nc\"/>",
                    1);
    }
    return 0;
}
