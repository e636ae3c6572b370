// Terrain tiles on screen and from disk, for generated 2k x 2k and 10k x 10k
// seabeds of 10 m cells in a 1024 x 768 off-screen window:
// - one level-of-detail frame at fixed views (straight down, 45, 20, 10
//   and 5 degrees from the horizontal, the view 6 km up and its eye 3 km
//   behind it, at a view scale of 1:4000, over the middle of the grid),
//   with the triangles drawn per frame (counted once through GL_FEEDBACK)
//   beside the full-detail count: nearly flat from 2k to 10k is the point.
//   Over the middle, the 2k grid at 20 degrees and below lies beyond the
//   view's near part (the footprint is deeper than the grid), so those
//   views compare unlike ground; BM_FrameAtSouthEdge puts the same view
//   1 km south of both grids, where the near part lies on either;
// - time to the first frame of the 10k grid from a binary ZELK file beside
//   GDAL reading the same floats from an uncompressed GeoTIFF (the I/O
//   floor);
// - the 2k text load beside GDAL's AAIGrid reader of the same values.
// Needs an X display with GLX (run under xvfb-run). The generated files
// go to a scratch folder below the temporary directory and are removed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gdal_priv.h>
#include <unistd.h>

#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "objects/Zelk.h"

// After the engine's headers: X11's macros would clash with them.
#include "PbufferWindow.h"

namespace fs = std::filesystem;

namespace {

constexpr int WIDTH = 1024;
constexpr int HEIGHT = 768;
constexpr double CELL = 10.0;

// A smooth seabed with ridges, every cell holding data.
float depthAt(int c, int r) {
    return static_cast<float>(3000.0 + 800.0 * std::sin(c * 0.013) * std::cos(r * 0.009) +
                              150.0 * std::sin((c + 2 * r) * 0.07));
}

PbufferWindow& gl() {
    static PbufferWindow context{WIDTH, HEIGHT};
    return context;
}

struct Scratch {
    fs::path folder;
    Scratch() {
        folder = fs::temp_directory_path() / ("terrain_bench_" + std::to_string(getpid()));
        fs::create_directories(folder);
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

Scratch& scratch() {
    static Scratch folder;
    return folder;
}

std::string header(int n, bool binary) {
    return "BEGIN ZELK 1.1\nCOLS_ROWS " + std::to_string(n) + " " + std::to_string(n) +
           "\nCELLSIZE 10\nSHAPE FULLGRID\n" + (binary ? "BINARY\n" : "") + "LOCAL_ORIGIN 0 0 0\n";
}

// The generated files of an n x n seabed, made on first use.
const fs::path& binaryZelk(int n) {
    static std::map<int, fs::path> made;
    fs::path& path = made[n];
    if (path.empty()) {
        path = scratch().folder / ("seabed" + std::to_string(n) + ".zelk");
        FILE* out = std::fopen(path.c_str(), "wb");
        const std::string text = header(n, true);
        std::fwrite(text.data(), 1, text.size(), out);
        std::vector<float> row(n);
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c)
                row[c] = depthAt(c, r);
            std::fwrite(row.data(), sizeof(float), n, out);
        }
        std::fclose(out);
    }
    return path;
}

const fs::path& textZelk(int n) {
    static std::map<int, fs::path> made;
    fs::path& path = made[n];
    if (path.empty()) {
        path = scratch().folder / ("seabed" + std::to_string(n) + "_text.zelk");
        FILE* out = std::fopen(path.c_str(), "w");
        std::fputs(header(n, false).c_str(), out);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                std::fprintf(out, "%f\n", depthAt(c, r));
        std::fclose(out);
    }
    return path;
}

// The same values for GDAL: north row first.
const fs::path& geoTiff(int n) {
    static std::map<int, fs::path> made;
    fs::path& path = made[n];
    if (path.empty()) {
        GDALAllRegister();
        path = scratch().folder / ("seabed" + std::to_string(n) + ".tif");
        GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
        GDALDataset* data = driver->Create(path.c_str(), n, n, 1, GDT_Float32, nullptr);
        std::vector<float> row(n);
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c)
                row[c] = depthAt(c, n - 1 - r);
            if (data->GetRasterBand(1)->RasterIO(GF_Write, 0, r, n, 1, row.data(), n, 1, GDT_Float32, 0, 0) != CE_None)
                break;
        }
        GDALClose(data);
    }
    return path;
}

const fs::path& asciiGrid(int n) {
    static std::map<int, fs::path> made;
    fs::path& path = made[n];
    if (path.empty()) {
        path = scratch().folder / ("seabed" + std::to_string(n) + ".asc");
        FILE* out = std::fopen(path.c_str(), "w");
        std::fprintf(out, "ncols %d\nnrows %d\nxllcorner 0\nyllcorner 0\ncellsize 10\n", n, n);
        for (int r = n - 1; r >= 0; --r) {
            for (int c = 0; c < n; ++c)
                std::fprintf(out, "%f ", depthAt(c, r));
            std::fputc('\n', out);
        }
        std::fclose(out);
    }
    return path;
}

std::unique_ptr<Zelk> load(const fs::path& path) {
    auto tile = std::make_unique<Zelk>();
    tile->setFileName(path);
    if (tile->Load() != 0)
        return nullptr;
    return tile;
}

// Tiles stay loaded across the view benchmarks of one size.
Zelk* loadedTile(int n) {
    static std::map<int, std::unique_ptr<Zelk>> tiles;
    std::unique_ptr<Zelk>& tile = tiles[n];
    if (!tile) {
        tiles.clear();  // one large grid in memory at a time
        tiles[n] = load(binaryZelk(n));
        return tiles[n].get();
    }
    return tile.get();
}

// The view 6 km above the grid's middle, looking north at `pitch` degrees
// below the horizontal; the frame's matrices as a window's pass sets them.
// With `southEdge`, the view stands 1 km south of the grid instead.
ViewManager* placeView(int n, double pitch, bool southEdge = false) {
    ViewManager* view = gl().window->getViewManager();
    PosableStateBase* pose = view->getPosableState();
    const double middle = n * CELL / 2;
    const double north = southEdge      ? -1000.0
                         : pitch > 80 ? middle
                                      : middle - 6000.0 / std::tan(pitch * M_PI / 180);
    pose->setPositionXYZ(middle, north, 6000, PoseMask::CURRENT | PoseMask::POSITION);
    pose->setPitchHeading(pitch, 0, PoseMask::CURRENT | PoseMask::ORIENTATION);
    // One metre of the physical set-up is 4 km of the scene: the eye sits
    // 3 km behind the view position and the near plane 1 km ahead of it.
    pose->setScale(1.0 / 4000, PoseMask::CURRENT | PoseMask::SCALE);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    view->setEye(GL_BACK, true);
    view->applyPose(true);
    const double* at = view->getPosition();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(-at[0], -at[1], -at[2]);
    return view;
}

long long trianglesOf(Zelk& tile, ViewManager* view) {
    std::vector<GLfloat> buffer(size_t(1) << 24);
    for (;;) {
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
        glRenderMode(GL_FEEDBACK);
        tile.drawForView(1.0f, view);
        const GLint count = glRenderMode(GL_RENDER);
        if (count >= 0) {
            long long triangles = 0;
            for (GLint i = 0; i < count;) {
                const int token = static_cast<int>(buffer[i++]);
                if (token == GL_POLYGON_TOKEN) {
                    const int vertices = static_cast<int>(buffer[i++]);
                    i += vertices * 3;
                    ++triangles;
                } else {
                    ++i;
                }
            }
            return triangles;
        }
        buffer.resize(buffer.size() * 2);
    }
}

void frame(benchmark::State& state, bool southEdge) {
    const int n = static_cast<int>(state.range(0));
    const double pitch = static_cast<double>(state.range(1));
    if (!gl().ok) {
        state.SkipWithError("no GLX pbuffer context (run under xvfb-run)");
        return;
    }
    Zelk* tile = loadedTile(n);
    if (!tile) {
        state.SkipWithError("the generated seabed did not load");
        return;
    }
    ViewManager* view = placeView(n, pitch, southEdge);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        tile->drawForView(1.0f, view);
        glFinish();
    }
    state.counters["triangles"] = static_cast<double>(trianglesOf(*tile, view));
    state.counters["fullDetail"] = 2.0 * (n - 1) * (n - 1);
    state.counters["nearStep"] = tile->getNearStep();
    state.counters["farBands"] = tile->getFarBands();
    state.counters["farthestStep"] = tile->getFarthestStep();
}

void BM_Frame(benchmark::State& state) { frame(state, false); }
BENCHMARK(BM_Frame)
    ->ArgsProduct({{2000, 10000}, {90, 45, 20, 10, 5}})
    ->ArgNames({"cells", "pitch"})
    ->Unit(benchmark::kMillisecond);

// The same low views from 1 km south of either grid: the 2k grid is the
// floor of the 10k one, both under the whole near part of the view.
void BM_FrameAtSouthEdge(benchmark::State& state) { frame(state, true); }
BENCHMARK(BM_FrameAtSouthEdge)
    ->ArgsProduct({{2000, 10000}, {20, 10, 5}})
    ->ArgNames({"cells", "pitch"})
    ->Unit(benchmark::kMillisecond);

// Loading the binary file and drawing the first frame.
void BM_FirstFrame10k(benchmark::State& state) {
    if (!gl().ok) {
        state.SkipWithError("no GLX pbuffer context (run under xvfb-run)");
        return;
    }
    const fs::path& file = binaryZelk(10000);
    for (auto _ : state) {
        std::unique_ptr<Zelk> tile = load(file);
        if (!tile) {
            state.SkipWithError("the generated seabed did not load");
            return;
        }
        ViewManager* view = placeView(10000, 90);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        tile->drawForView(1.0f, view);
        glFinish();
    }
}
BENCHMARK(BM_FirstFrame10k)->Unit(benchmark::kMillisecond)->Iterations(2);

// The floor: GDAL reading the same 10k x 10k floats from a plain GeoTIFF.
void BM_GdalGeoTiffRead10k(benchmark::State& state) {
    const fs::path& file = geoTiff(10000);
    std::vector<float> values(size_t(10000) * 10000);
    for (auto _ : state) {
        GDALDataset* data = static_cast<GDALDataset*>(GDALOpen(file.c_str(), GA_ReadOnly));
        const CPLErr read = data->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, 10000, 10000, values.data(), 10000,
                                                             10000, GDT_Float32, 0, 0);
        GDALClose(data);
        if (read != CE_None)
            state.SkipWithError("GDAL could not read the grid");
        benchmark::DoNotOptimize(values.data());
    }
}
BENCHMARK(BM_GdalGeoTiffRead10k)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_TextLoad2k(benchmark::State& state) {
    const fs::path& file = textZelk(2000);
    for (auto _ : state) {
        std::unique_ptr<Zelk> tile = load(file);
        benchmark::DoNotOptimize(tile.get());
    }
}
BENCHMARK(BM_TextLoad2k)->Unit(benchmark::kMillisecond)->Iterations(3);

// The peer: GDAL's AAIGrid reader over the same 2k x 2k values.
void BM_GdalAsciiGridRead2k(benchmark::State& state) {
    GDALAllRegister();
    const fs::path& file = asciiGrid(2000);
    std::vector<float> values(size_t(2000) * 2000);
    for (auto _ : state) {
        GDALDataset* data = static_cast<GDALDataset*>(GDALOpen(file.c_str(), GA_ReadOnly));
        const CPLErr read = data->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, 2000, 2000, values.data(), 2000, 2000,
                                                             GDT_Float32, 0, 0);
        GDALClose(data);
        if (read != CE_None)
            state.SkipWithError("GDAL could not read the grid");
        benchmark::DoNotOptimize(values.data());
    }
}
BENCHMARK(BM_GdalAsciiGridRead2k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
