// The chart element with its world file on arbitrary bytes: the element's
// attributes and the six numbers of the world file (fewer, junk, huge or
// mirrored values), the placement and box they give over a small image,
// the fusion with an overlapping terrain grid, and the cut-outs following
// the grid as it moves over the chart's corner and far from it: every
// pixel gets its own alpha back once the grid lies clear of the chart.

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "kelp/Image.h"
#include "kelp/Xml.h"
#include "main/ObjectTypes.h"
#include "objects/Chart.h"
#include "objects/Zelk.h"

namespace {

// The scratch folder holding c.png (a 4 x 3 image), c.tfw (a link to the
// file in memory that each input is written to) and g.zelk, a small grid.
struct ChartFixture {
    int fd = -1;
    std::string folder;
    std::unique_ptr<Zelk> grid;
    ChartFixture() {
        ObjectTypes::registerAll();
        fd = memfd_create("chart_fuzz", 0);
        if (fd < 0)
            return;
        fuzz::ScratchFolder& scratch = fuzz::ScratchFolder::get();
        folder = scratch.path();
        auto raster = std::make_shared<kelp::Raster<kelp::Pixel>>(4, 3);
        raster->fill(kelp::Pixel(10, 20, 30, 255));
        kelp::Image(raster).Save(folder + "/c.png");
        scratch.link("c.tfw", fd);
        const std::string gridFile = folder + "/g.zelk";
        if (FILE* out = std::fopen(gridFile.c_str(), "w")) {
            std::fputs(" BEGIN ZELK 1.1\nCOLS_ROWS 3 2\nCELLSIZE 10\nSHAPE FULLGRID\n"
                       "LOCAL_ORIGIN 0 0 0\n1 2 3\n4 -5 0\n",
                       out);
            std::fclose(out);
        }
        grid.reset(new Zelk);
        grid->setFileName(gridFile);
        if (grid->Load() != 0)
            grid.reset();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ChartFixture fixture;
    fuzz::quietReaders();
    if (fixture.fd < 0 || ftruncate(fixture.fd, 0) != 0 ||
        pwrite(fixture.fd, data, size, 0) != ssize_t(size))
        return 0;
    kelp::Xml xml;
    if (!xml.parseText("<Object type=\"Chart\" imagefile=\"c.png\" worldfile=\"c.tfw\"/>"))
        return 0;
    std::unique_ptr<Chart> chart(new Chart);
    if (!chart->LoadXML(xml, fixture.folder))
        return 0;
    const BBox& box = chart->getBounds();
    // The box is the image's extent, whatever the signs.
    if (!(box.w <= box.e) && std::isfinite(box.w) && std::isfinite(box.e))
        std::abort();
    // A grid near the origin clears what it covers of a chart over it.
    Zelk* grid = fixture.grid.get();
    chart->objectAdded(grid);
    if (!grid)
        return 0;
    // Moved onto the chart's corner, then far from it.
    const double* corner = chart->getPosition();
    grid->setPositionXYZ(corner[0], corner[1], 0.0);
    chart->Idle(0.0);
    constexpr double far = 1e12;
    grid->setPositionXYZ(far, far, 0.0);
    chart->Idle(0.0);
    const bool clear = std::isfinite(box.w) && std::isfinite(box.e) && std::isfinite(box.s) &&
                       std::isfinite(box.n) && (far > box.e + 1 || far + 31 < box.w) &&
                       (far > box.n + 1 || far + 21 < box.s);
    if (clear)
        for (const kelp::Pixel& pixel : *chart->getRaster())
            if (pixel != kelp::Pixel(10, 20, 30, 255))
                std::abort();
    grid->setPositionXYZ(0.0, 0.0, 0.0);
    return 0;
}
