// Texture uploads and colour look-ups: our figures beside bare GL calls
// and a plain loop measured in the same run.
//
// Upload figures are bytes per second of RGBA texels (4096 x 4096 images);
// a series step is one update to another 2048 x 2048 image of a netCDF
// series plus the bind that uploads it. A series of 40 RGBA 768 x 768
// images in one zlib chunk of 94 MB is played step by step beside the same
// series in one chunk an image; the one-chunk play fails when a step
// costs more than twice the other's.

#include "kelp/Raster.h"
#include "kelp/Texture.h"
#include "textures/Clut.h"
#include "textures/Grid.h"
#include "textures/ImageMap.h"
#include "textures/LatTexture.h"
#include "kelp/Image.h"
#include "kelp/Xml.h"
#include "objects/Chart.h"
#include "objects/Zelk.h"

#include "PbufferContext.h"
#include "Silenced.h"
#include <GL/glu.h>
#include <benchmark/benchmark.h>
#include <netcdf.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A GLX pbuffer context for the whole run, without a depth buffer: the
// uploads draw nothing. Not ok when there is no display.
struct GLContext {
    PbufferContext pbuffer{64, 64, 0};
    bool ok = pbuffer.ok();
};

GLContext& gl() {
    static GLContext context;
    return context;
}

constexpr int kUploadSide = 4096;
constexpr int kSeriesSide = 2048;

std::vector<unsigned char> pattern(int w, int h, int salt) {
    std::vector<unsigned char> bytes(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>((i * 7 + salt) & 0xff);
    return bytes;
}

// A netCDF image file of `steps` images; with times, a series.
std::string writeImageFile(const char* name, int side, int steps, bool withTimes) {
    const std::string path = std::string("/tmp/tethyra_bench_") + std::to_string(getpid()) + name;
    int ncid, dims[4], images, timeVar = -1;
    if (nc_create(path.c_str(), NC_CLOBBER | NC_64BIT_OFFSET, &ncid) != NC_NOERR)
        return "";
    nc_def_dim(ncid, "time", steps, &dims[0]);
    nc_def_dim(ncid, "row", side, &dims[1]);
    nc_def_dim(ncid, "column", side, &dims[2]);
    nc_def_dim(ncid, "comp", 4, &dims[3]);
    nc_def_var(ncid, "images", NC_BYTE, 4, dims, &images);
    if (withTimes)
        nc_def_var(ncid, "time", NC_DOUBLE, 1, dims, &timeVar);
    nc_enddef(ncid);
    for (int k = 0; k < steps; ++k) {
        const std::vector<unsigned char> bytes = pattern(side, side, k);
        const size_t start[4] = {size_t(k), 0, 0, 0};
        const size_t count[4] = {1, size_t(side), size_t(side), 4};
        nc_put_vara_schar(ncid, images, start, count,
                          reinterpret_cast<const signed char*>(bytes.data()));
        if (withTimes) {
            const size_t at = size_t(k);
            const double time = 10.0 * (k + 1);
            nc_put_var1_double(ncid, timeVar, &at, &time);
        }
    }
    nc_close(ncid);
    return path;
}

// Loads an image texture quietly; null when it fails.
std::unique_ptr<ImageMap> loadQuietly(const std::string& path) {
    auto texture = std::make_unique<ImageMap>();
    texture->setFileName(path);
    const Silenced quiet(2);
    if (texture->Load() != 0)
        return nullptr;
    texture->ensureBuilt();
    return texture;
}

bool needGL(benchmark::State& state) {
    if (!gl().ok) {
        state.SkipWithError("no GL context (run under xvfb-run)");
        return false;
    }
    return true;
}

const std::size_t kUploadBytes = std::size_t(kUploadSide) * kUploadSide * 4;

// --- 4096 x 4096 uploads ---------------------------------------------

// The image texture of a one-image file uploading itself: a still image
// with mipmaps, or (plain) without them, as a series is stored.
void imageMapUpload(benchmark::State& state, const char* name, bool plain) {
    if (!needGL(state))
        return;
    const std::string path = writeImageFile(name, kUploadSide, 1, plain);
    auto texture = loadQuietly(path);
    if (!texture || (plain && texture->usesMipmaps())) {
        state.SkipWithError("image file");
        return;
    }
    for (auto _ : state) {
        texture->build();
        glFinish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kUploadBytes));
    texture.reset();
    std::remove(path.c_str());
}

// The floor of an upload: the same texels handed to GL by upload(bytes)
// into one bound texture.
template <class Upload>
void bareUpload(benchmark::State& state, Upload upload) {
    if (!needGL(state))
        return;
    const std::vector<unsigned char> bytes = pattern(kUploadSide, kUploadSide, 0);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (auto _ : state) {
        upload(bytes.data());
        glFinish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kUploadBytes));
    glDeleteTextures(1, &name);
}

void texImage2D(GLint format, const unsigned char* bytes) {
    glTexImage2D(GL_TEXTURE_2D, 0, format, kUploadSide, kUploadSide, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, bytes);
}

void BM_ImageMapUploadMipmapped(benchmark::State& state) {
    imageMapUpload(state, "_still.nc", false);
}

void BM_BareBuild2DMipmaps(benchmark::State& state) {
    bareUpload(state, [](const unsigned char* bytes) {
        gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA16, kUploadSide, kUploadSide, GL_RGBA,
                          GL_UNSIGNED_BYTE, bytes);
    });
}

void BM_ImageMapUploadPlain(benchmark::State& state) {
    imageMapUpload(state, "_plain.nc", true);
}

void BM_BareTexImage2D(benchmark::State& state) {
    bareUpload(state, [](const unsigned char* bytes) { texImage2D(GL_RGBA16, bytes); });
}

void BM_KelpTextureUpdate(benchmark::State& state) {
    if (!needGL(state))
        return;
    kelp::Raster<kelp::Pixel> raster(kUploadSide, kUploadSide);
    const std::vector<unsigned char> bytes = pattern(kUploadSide, kUploadSide, 0);
    std::memcpy(static_cast<void*>(raster.begin()), bytes.data(), bytes.size());
    kelp::Texture texture;
    if (!texture.Generate(raster)) {
        state.SkipWithError("texture");
        return;
    }
    for (auto _ : state) {
        texture.Update(raster);
        glFinish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kUploadBytes));
}

void BM_BareTexImage2DRGBA8(benchmark::State& state) {
    bareUpload(state, [](const unsigned char* bytes) { texImage2D(GL_RGBA8, bytes); });
}

// --- one 2048 x 2048 series step --------------------------------------

void BM_SeriesStep(benchmark::State& state) {
    if (!needGL(state))
        return;
    const std::string path = writeImageFile("_series.nc", kSeriesSide, 2, true);
    auto texture = loadQuietly(path);
    if (!texture || !texture->isAnimated()) {
        state.SkipWithError("series file");
        return;
    }
    double time = 10.0;
    for (auto _ : state) {
        time = time == 10.0 ? 20.0 : 10.0;
        texture->update(time);
        texture->bind();
        texture->unbind();
        glFinish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSeriesSide * kSeriesSide * 4);
    texture.reset();
    std::remove(path.c_str());
}

// --- a 40-step 768 x 768 series in one chunk ----------------------------

constexpr int kPlaySide = 768, kPlaySteps = 40;

// As netCDF4-python writes it with zlib: ubyte images in one chunk for
// the whole series, or one an image, and a time axis.
std::string writePlayFile(bool oneChunk) {
    const std::string path = std::string("/tmp/tethyra_bench_") + std::to_string(getpid()) +
                             (oneChunk ? "_one_chunk.nc" : "_by_image.nc");
    int ncid, dims[4], images, timeVar;
    if (nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &ncid) != NC_NOERR)
        return "";
    nc_def_dim(ncid, "time", kPlaySteps, &dims[0]);
    nc_def_dim(ncid, "row", kPlaySide, &dims[1]);
    nc_def_dim(ncid, "column", kPlaySide, &dims[2]);
    nc_def_dim(ncid, "comp", 4, &dims[3]);
    nc_def_var(ncid, "images", NC_UBYTE, 4, dims, &images);
    const size_t chunks[4] = {oneChunk ? size_t(kPlaySteps) : 1, kPlaySide, kPlaySide, 4};
    nc_def_var_chunking(ncid, images, NC_CHUNKED, chunks);
    nc_def_var_deflate(ncid, images, 0, 1, 1);
    nc_def_var(ncid, "time", NC_DOUBLE, 1, dims, &timeVar);
    nc_enddef(ncid);
    for (int k = 0; k < kPlaySteps; ++k) {
        const std::vector<unsigned char> bytes = pattern(kPlaySide, kPlaySide, k);
        const size_t start[4] = {size_t(k), 0, 0, 0};
        const size_t count[4] = {1, kPlaySide, kPlaySide, 4};
        nc_put_vara_uchar(ncid, images, start, count, bytes.data());
        const size_t at = size_t(k);
        const double time = 10.0 * (k + 1);
        nc_put_var1_double(ncid, timeVar, &at, &time);
    }
    nc_close(ncid);
    return path;
}

// Seconds a step of playing the series costs (update to the next image and
// the bind that uploads it), over `rounds` plays of all its steps; a
// negative answer when a step does not show its image.
double playSeconds(ImageMap& texture, int rounds) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    int steps = 0;
    for (int round = 0; round < rounds; ++round)
        for (int k = 1; k <= kPlaySteps; ++k, ++steps) {
            const int step = k % kPlaySteps;
            texture.update(10.0 * (step + 1) + 5.0);
            texture.bind();
            texture.unbind();
            glFinish();
            if (texture.getCurrentTimeIndex() != step || texture.getPixels()[1] != pattern(1, 1, step)[1])
                return -1.0;
        }
    return std::chrono::duration<double>(Clock::now() - start).count() / steps;
}

void BM_SeriesPlayByImage(benchmark::State& state) {
    if (!needGL(state))
        return;
    const std::string path = writePlayFile(false);
    auto texture = loadQuietly(path);
    if (!texture || !texture->isAnimated()) {
        state.SkipWithError("series file");
        return;
    }
    for (auto _ : state)
        if (playSeconds(*texture, 1) < 0)
            state.SkipWithError("a step did not show its image");
    state.SetItemsProcessed(int64_t(state.iterations()) * kPlaySteps);
    texture.reset();
    std::remove(path.c_str());
}

void BM_SeriesPlayOneChunk(benchmark::State& state) {
    if (!needGL(state))
        return;
    const std::string path = writePlayFile(true), floorPath = writePlayFile(false);
    auto texture = loadQuietly(path);
    auto floorTexture = loadQuietly(floorPath);
    if (!texture || !texture->isAnimated() || !floorTexture) {
        state.SkipWithError("series file");
        return;
    }
    double spent = 0.0;
    for (auto _ : state) {
        const double step = playSeconds(*texture, 1);
        if (step < 0)
            state.SkipWithError("a step did not show its image");
        spent += step;
    }
    // The floor in the same run, outside the timing.
    const double floor = playSeconds(*floorTexture, 1);
    const double ratio = spent / double(std::max<int64_t>(state.iterations(), 1)) / floor;
    state.counters["floorStepSeconds"] = floor;
    state.counters["timesFloor"] = ratio;
    if (!(floor > 0) || ratio > 2.0)
        state.SkipWithError("a step of a series in one chunk costs more than twice one of a series by image");
    state.SetItemsProcessed(int64_t(state.iterations()) * kPlaySteps);
    texture.reset();
    floorTexture.reset();
    std::remove(path.c_str());
    std::remove(floorPath.c_str());
}

// --- colour look-ups ---------------------------------------------------

void BM_ClutGetColor(benchmark::State& state) {
    if (!needGL(state))
        return;
    Clut clut;
    clut.ensureBuilt();
    std::vector<double> values(4096);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = -6000.0 + 15000.0 * double(i) / double(values.size());
    unsigned sum = 0;
    for (auto _ : state) {
        for (double v : values) {
            const unsigned char* c = clut.getColor(v);
            sum += c ? c[0] : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(values.size()));
}

void BM_PlainTexelLoop(benchmark::State& state) {
    std::vector<unsigned char> texels(2048 * 4, 7);
    std::vector<double> values(4096);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = -6000.0 + 15000.0 * double(i) / double(values.size());
    const double minimum = -6000.0, scale = 2047.0 / 15000.0;
    unsigned sum = 0;
    for (auto _ : state) {
        for (double v : values) {
            const int index = int((v - minimum) * scale);
            sum += texels[std::size_t(index) * 4];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(values.size()));
}

// --- colour tables ------------------------------------------------------

constexpr int kTableEntries = 50000;

// The orders a table file may hold its entries in: as tables are saved,
// reversed, one high entry before the ascending rest, and scattered.
const char* const kTableOrders[] = {"ascending", "descending", "high first", "scattered"};

double tableValue(int order, int i) {
    int k = i;
    switch (order) {
    case 1: k = kTableEntries - 1 - i; break;
    case 2: k = i == 0 ? kTableEntries - 1 : i - 1; break;
    case 3: k = int((i * 7919L) % kTableEntries); break;
    default: break;
    }
    return -6000.0 + 0.3 * k;
}

// A clut1.0 file of kTableEntries entries in that order.
std::string writeTableFile(int order = 0) {
    const std::string path = "/tmp/tethyra_bench_" + std::to_string(getpid()) + "_table.clut";
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out)
        return "";
    std::fputs("clut1.0\n", out);
    for (int i = 0; i < kTableEntries; ++i)
        std::fprintf(out, "%f %d %d %d\n", tableValue(order, i), i & 0xff, (i >> 8) & 0xff, 7);
    std::fputs("done\n", out);
    std::fclose(out);
    return path;
}

// Loading the table, by order (the argument); the floor below reads the
// ascending file.
void BM_ClutLoad(benchmark::State& state) {
    const int order = int(state.range(0));
    state.SetLabel(kTableOrders[order]);
    const std::string path = writeTableFile(order);
    Clut clut;
    clut.setFileName(path);
    for (auto _ : state) {
        if (clut.Load() != 0 || clut.count() != kTableEntries) {
            state.SkipWithError("the table did not load");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTableEntries);
    std::remove(path.c_str());
}

// The floor: the same lines scanned into a vector.
void BM_PlainTableRead(benchmark::State& state) {
    const std::string path = writeTableFile();
    std::vector<ClutEntry> entries;
    for (auto _ : state) {
        entries.clear();
        FILE* in = std::fopen(path.c_str(), "r");
        char line[256];
        std::fgets(line, sizeof line, in);
        double value;
        int r, g, b;
        while (std::fgets(line, sizeof line, in) &&
               std::sscanf(line, "%lf %d %d %d", &value, &r, &g, &b) == 4) {
            ClutEntry entry;
            entry.value = value;
            entry.rgba[0] = static_cast<unsigned char>(r);
            entry.rgba[1] = static_cast<unsigned char>(g);
            entry.rgba[2] = static_cast<unsigned char>(b);
            entries.push_back(entry);
        }
        std::fclose(in);
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTableEntries);
    std::remove(path.c_str());
}


// --- procedural textures and charts ---

std::string writeBenchText(const std::string& leaf, const std::string& text) {
    const std::string path = "/tmp/tethyra_bench_" + std::to_string(getpid()) + leaf;
    if (FILE* out = std::fopen(path.c_str(), "w")) {
        std::fputs(text.c_str(), out);
        std::fclose(out);
    }
    return path;
}

// Painting a grid (a main grid and two subgrids) and uploading it with its
// mip-maps, texels per second.
void BM_GridPaintUpload(benchmark::State& state) {
    if (!needGL(state))
        return;
    const int side = int(state.range(0));
    const std::string file = writeBenchText(
        "_" + std::to_string(side) + ".grid",
        "BEGIN GRID 1.0\nimage width " + std::to_string(side) + " height " + std::to_string(side) +
            "\nmaingrid linewidth 10\nsubgrid hdivs 10 vdivs 10 linewidth 3\n"
            "subgrid hdivs 100 vdivs 100 linewidth 1\n");
    Grid grid;
    grid.setFileName(file);
    for (auto _ : state) {
        grid.Reload();
        grid.build();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
    std::remove(file.c_str());
}

// The floor: gluBuild2DMipmaps of the same number of bytes.
void BM_BareGridSizedMipmaps(benchmark::State& state) {
    if (!needGL(state))
        return;
    const int side = int(state.range(0));
    const std::vector<unsigned char> bytes = pattern(side, side, 3);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (auto _ : state) {
        gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, side, side, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        glFinish();
    }
    glDeleteTextures(1, &name);
    state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}

// Synthesising a lattice tile (dots, lines and Gabor patches) with a
// Gaussian filter of the given width.
void latticeSynthesis(benchmark::State& state, const std::string& body) {
    if (!needGL(state))
        return;
    const int side = int(state.range(0));
    const std::string file = writeBenchText(
        "_bench.lat", "BEGIN LATTICE 1.0\nimage width " + std::to_string(side) + " height " +
                          std::to_string(side) + "\n" + body);
    LatTexture texture;
    texture.setFileName(file);
    texture.Load();
    for (auto _ : state)
        texture.synthesize(side, side);
    state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
    std::remove(file.c_str());
}

void BM_LatticeSynthesis(benchmark::State& state) {
    latticeSynthesis(state, "image hsize 100 vsize 100 filter gauss " + std::to_string(state.range(1)) +
                                "\nlattice rows 20 cols 20 style dot 2\n"
                                "lattice rows 10 cols 10 rjitter uniform 0 90 style line 0 5 0.5\n"
                                "lattice rows 5 cols 5 style gabor 30 8 1\n");
}

// The peer: the same set-up and read-back of the tile, nothing drawn or
// filtered.
void BM_LatticeReadBackOnly(benchmark::State& state) {
    latticeSynthesis(state, "image hsize 100 vsize 100\n");
}

// Fusing a 4096 x 4096 chart with a 2000 x 2000 terrain grid under it,
// pixels per second.
void BM_ChartFusion(benchmark::State& state) {
    if (!needGL(state))
        return;
    constexpr int chartSide = 4096, gridSide = 2000;
    const std::string folder = "/tmp";
    const std::string stem = "tethyra_bench_" + std::to_string(getpid());
    auto raster = std::make_shared<kelp::Raster<kelp::Pixel>>(chartSide, chartSide);
    raster->fill(kelp::Pixel(200, 180, 160, 255));
    kelp::Image(raster).Save(folder + "/" + stem + ".png");
    // 1-unit pixels over 2-unit cells: the chart covers the grid.
    writeBenchText(".tfw", "1 0 0 -1 0 4096\n");
    std::string grid = "BEGIN ZELK 1.1\nCOLS_ROWS 2000 2000\nCELLSIZE 2\nSHAPE FULLGRID\nLOCAL_ORIGIN 0 0 0\n";
    grid.reserve(grid.size() + std::size_t(gridSide) * gridSide * 3);
    for (int r = 0; r < gridSide; ++r) {
        for (int c = 0; c < gridSide; ++c)
            grid += (r + c) % 3 == 0 ? "0 " : "5 ";
        grid += "\n";
    }
    const std::string gridFile = writeBenchText(".zelk", grid);
    Silenced quiet(2);
    Zelk::registerType();
    kelp::Xml xml;
    xml.parseText("<Object type=\"Chart\" imagefile=\"" + stem + ".png\" worldfile=\"" + stem + ".tfw\"/>");
    Chart chart;
    Zelk terrain;
    terrain.setFileName(gridFile);
    if (!chart.LoadXML(xml, folder) || terrain.Load() != 0) {
        state.SkipWithError("chart or grid");
        return;
    }
    for (auto _ : state)
        chart.objectAdded(&terrain);
    state.SetItemsProcessed(state.iterations() * int64_t(chartSide) * chartSide);
    std::remove((folder + "/" + stem + ".png").c_str());
    std::remove((folder + "/" + stem + ".tfw").c_str());
    std::remove(gridFile.c_str());
}

// The floor: a bare loop reading the grid cell under each pixel.
void BM_BareCellUnderPixel(benchmark::State& state) {
    constexpr int chartSide = 4096, gridSide = 2000;
    std::vector<float> heights(std::size_t(gridSide) * gridSide);
    for (std::size_t i = 0; i < heights.size(); ++i)
        heights[i] = i % 3 == 0 ? 0.0f : 5.0f;
    std::vector<unsigned char> alpha(std::size_t(chartSide) * chartSide, 255);
    for (auto _ : state) {
        for (int j = 0; j < chartSide; ++j) {
            const int r = std::min(gridSide - 1, (chartSide - 1 - j) / 2);
            for (int i = 0; i < chartSide; ++i) {
                const int c = std::min(gridSide - 1, i / 2);
                if (heights[std::size_t(r) * gridSide + c] > 0.0f)
                    alpha[std::size_t(j) * chartSide + i] = 0;
            }
        }
        benchmark::DoNotOptimize(alpha.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(chartSide) * chartSide);
}

}  // namespace

BENCHMARK(BM_GridPaintUpload)->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareGridSizedMipmaps)->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LatticeSynthesis)->ArgsProduct({{512, 2048}, {4, 16, 64}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LatticeReadBackOnly)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartFusion)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_BareCellUnderPixel)->Unit(benchmark::kMillisecond);

namespace {
}  // namespace

BENCHMARK(BM_ImageMapUploadMipmapped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareBuild2DMipmaps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageMapUploadPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTexImage2D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KelpTextureUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTexImage2DRGBA8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeriesStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeriesPlayByImage)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SeriesPlayOneChunk)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ClutGetColor);
BENCHMARK(BM_PlainTexelLoop);
BENCHMARK(BM_ClutLoad)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTableRead)->Unit(benchmark::kMillisecond);
