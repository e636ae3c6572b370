// S-57 charts from a generated cell of 10,000 lateral buoys (each with a
// light and a topmark it refers to), 2,000 areas and 100,000 soundings in
// 1,000 groups:
// - loading the chart (features per second, heap bytes per feature) with
//   publishObjects on and off, the chart then joining a GUI-listed scene
//   root, beside GDAL reading every feature and every field of the same
//   cell, and beside `ogrinfo -ro -al -q`;
// - deleting the loaded chart from the scene (the load not timed), beside
//   its load;
// - the first frame of the whole chart, soundings shown, in a 1024 x 768
//   off-screen window, beside drawing all of its vertices in one batch.
// Needs an X display with GLX for the frame (run under xvfb-run). The
// cell is written once with GDAL's S-57 writer and kept in the temporary
// folder for later runs.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <tcl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include "engine/events/CategoryNodes.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"
#include "engine/base/ProgramWide.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "tq/tqCommandInterface.h"
#include "s57/S57.h"
#include "s57/S57Layer.h"
#include "tests/s57/S57CellWriter.h"

// After the engine's headers: X11's macros would clash with them.
#include "PbufferWindow.h"

namespace fs = std::filesystem;

namespace {

constexpr int BUOYS = 10000;
constexpr int AREAS = 2000;
constexpr int SOUNDING_GROUPS = 1000;
constexpr int SOUNDINGS_PER_GROUP = 100;
constexpr int WIDTH = 1024;
constexpr int HEIGHT = 768;

// The cell, written on first use and kept between runs.
const std::string& cell() {
    static const std::string path = [] {
        const fs::path folder = fs::temp_directory_path() / "tethyra_s57_bench_v1";
        const fs::path file = folder / "bench.000";
        std::error_code error;
        if (fs::exists(file, error) && fs::file_size(file, error) > 0)
            return file.string();
        fs::create_directories(folder, error);
        const fs::path partial = folder / "bench.partial.000";
        {
            s57test::CellWriter writer(partial.string());
            writer.area("M_COVR", 1, {{-70.6, 42.2}, {-70.4, 42.2}, {-70.4, 42.4}, {-70.6, 42.4}});
            int fidn = 10;
            for (int i = 0; i < BUOYS; ++i) {
                const double lon = -70.6 + 0.2 * (i % 100) / 100.0, lat = 42.2 + 0.2 * (i / 100) / 100.0;
                const int light = fidn + 1, topmark = fidn + 2;
                writer.point("BOYLAT", fidn, lon, lat,
                             {{"BOYSHP", std::to_string(i % 9)}, {"COLOUR", i % 2 ? "3" : "4"},
                              {"OBJNAM", "Buoy " + std::to_string(i)}},
                             {s57test::CellWriter::lnam(light), s57test::CellWriter::lnam(topmark)});
                writer.point("LIGHTS", light, lon, lat,
                             {{"COLOUR", "3"}, {"LITCHR", "2"}, {"SIGPER", "4"}, {"VALNMR", "5"}});
                writer.point("TOPMAR", topmark, lon, lat, {{"TOPSHP", "1"}});
                fidn += 3;
            }
            const char* areaClasses[] = {"RESARE", "CTNARE", "DRGARE", "ACHARE"};
            for (int i = 0; i < AREAS; ++i) {
                const double lon = -70.6 + 0.2 * (i % 50) / 50.0, lat = 42.2 + 0.2 * (i / 50) / 40.0;
                writer.area(areaClasses[i % 4], fidn++,
                            {{lon, lat}, {lon + 0.003, lat}, {lon + 0.003, lat + 0.004}, {lon, lat + 0.004}},
                            {{"DRVAL1", "5"}});
            }
            for (int g = 0; g < SOUNDING_GROUPS; ++g) {
                std::vector<std::array<double, 3>> points;
                for (int s = 0; s < SOUNDINGS_PER_GROUP; ++s)
                    points.push_back({-70.6 + 0.2 * s / SOUNDINGS_PER_GROUP, 42.2 + 0.2 * g / SOUNDING_GROUPS,
                                      5.0 + (g * 7 + s * 13) % 400 / 10.0});
                writer.soundings(fidn++, points);
            }
        }
        fs::rename(partial, file, error);
        return file.string();
    }();
    return path;
}

// A scene with the GUI's object-list procedure, so that listing costs
// what it costs with a GUI.
struct SceneHarness {
    SceneHarness() {
        Tcl_FindExecutable(nullptr);
        CategoryNodes::attachToRoot();
        tcl = Tcl_CreateInterp();
        commands.createCommand(tcl);
        commandInterface = &commands;
        Tcl_Eval(tcl, "proc addobj {args} {incr ::listed}; proc removeobj {args} {}; set ::listed 0");
        CPLPushErrorHandler(CPLQuietErrorHandler);
    }
    Scene3D scene{0, nullptr};
    tqCommandInterface commands;
    Tcl_Interp* tcl = nullptr;
};

SceneHarness& harness() {
    static SceneHarness made;
    return made;
}

long featureCount(S57& chart) {
    long count = 0;
    if (!chart.rewind())
        for (Object* child = chart.currentChild(); child; child = chart.nextChild())
            if (auto* layer = dynamic_cast<S57Layer*>(child))
                count += layer->getObjectCount();
    return count;
}

// The cell loaded as a chart that joins the scene root; null (the run
// marked failed) when it does not load.
S57* chartInScene(benchmark::State& state, bool publish) {
    auto* chart = new S57();
    chart->setPublishObjects(publish);
    chart->setFileName(cell());
    if (chart->Load() != 0) {
        state.SkipWithError("the generated cell did not load");
        delete chart;
        return nullptr;
    }
    harness().scene.getRoot()->addObject(chart, true);
    return chart;
}

void BM_LoadChart(benchmark::State& state) {
    const bool publish = state.range(0) != 0;
    SceneHarness& scene = harness();
    long features = 0;
    double bytes = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        S57* chart = chartInScene(state, publish);
        if (!chart)
            return;
        features = featureCount(*chart);
        bytes = static_cast<double>(mallinfo2().uordblks - before);
        state.PauseTiming();
        chart->markForDeletion();
        scene.scene.getRoot()->removeObject(nullptr);
        scene.scene.setProjection(nullptr, true);
        state.ResumeTiming();
    }
    state.counters["features"] = static_cast<double>(features);
    state.counters["features/s"] =
        benchmark::Counter(static_cast<double>(features), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes/feature"] = features ? bytes / static_cast<double>(features) : 0.0;
}
BENCHMARK(BM_LoadChart)->Arg(1)->Arg(0)->ArgName("publishObjects")->Unit(benchmark::kMillisecond)->Iterations(3);

// Deleting the chart from the scene root: marked, removed with every
// feature it holds (its pick entries, addresses and lists go with them).
// The load before it is not timed: BM_LoadChart/publishObjects:1 is its
// peer.
void BM_DeleteChart(benchmark::State& state) {
    SceneHarness& scene = harness();
    long features = 0;
    for (auto _ : state) {
        state.PauseTiming();
        S57* chart = chartInScene(state, true);
        if (!chart)
            return;
        features = featureCount(*chart);
        state.ResumeTiming();
        chart->markForDeletion();
        scene.scene.getRoot()->removeObject(nullptr);
        state.PauseTiming();
        scene.scene.setProjection(nullptr, true);
        state.ResumeTiming();
    }
    state.counters["features"] = static_cast<double>(features);
    state.counters["features/s"] =
        benchmark::Counter(static_cast<double>(features), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DeleteChart)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: GDAL's driver reading every feature, its geometry and every
// field as text, with the options the chart opens the cell with.
void BM_GdalReadEveryField(benchmark::State& state) {
    const std::string& path = cell();
    GDALAllRegister();
    long features = 0;
    for (auto _ : state) {
        const char* drivers[] = {"S57", nullptr};
        const char* options[] = {"LIST_AS_STRING=YES", "LNAM_REFS=ON", nullptr};
        GDALDataset* dataset = GDALDataset::FromHandle(
            GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, options, nullptr));
        if (!dataset) {
            state.SkipWithError("GDAL could not open the cell");
            return;
        }
        features = 0;
        size_t characters = 0;
        for (int i = 0; i < dataset->GetLayerCount(); ++i) {
            OGRLayer* layer = dataset->GetLayer(i);
            layer->ResetReading();
            while (OGRFeature* feature = layer->GetNextFeature()) {
                for (int f = 0; f < feature->GetFieldCount(); ++f)
                    characters += std::strlen(feature->GetFieldAsString(f));
                if (const OGRGeometry* geometry = feature->GetGeometryRef())
                    characters += static_cast<size_t>(geometry->getDimension());
                OGRFeature::DestroyFeature(feature);
                ++features;
            }
        }
        benchmark::DoNotOptimize(characters);
        GDALClose(dataset);
    }
    state.counters["features"] = static_cast<double>(features);
    state.counters["features/s"] =
        benchmark::Counter(static_cast<double>(features), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GdalReadEveryField)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OgrInfo(benchmark::State& state) {
    const std::string command = "ogrinfo -ro -al -q '" + cell() + "' > /dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ogrinfo failed");
            return;
        }
}
BENCHMARK(BM_OgrInfo)->Unit(benchmark::kMillisecond)->Iterations(2);

// --- the first frame ---

PbufferWindow& frame() {
    static PbufferWindow context{WIDTH, HEIGHT};
    return context;
}

// The view straight down over the chart's middle at 1:20,000.
void placeView(const std::vector<float>& vertices) {
    double lowX = 1e300, highX = -1e300, lowY = 1e300, highY = -1e300;
    for (size_t i = 0; i + 2 < vertices.size(); i += 3) {
        lowX = std::min(lowX, double(vertices[i]));
        highX = std::max(highX, double(vertices[i]));
        lowY = std::min(lowY, double(vertices[i + 1]));
        highY = std::max(highY, double(vertices[i + 1]));
    }
    ViewManager* view = frame().window->getViewManager();
    PosableStateBase* pose = view->getPosableState();
    pose->setPositionXYZ((lowX + highX) / 2, (lowY + highY) / 2, 0,
                         PoseMask::CURRENT | PoseMask::POSITION);
    pose->setPitchHeading(90, 0, PoseMask::CURRENT | PoseMask::ORIENTATION);
    pose->setScale(1.0 / 20000, PoseMask::CURRENT | PoseMask::SCALE);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    view->setEye(GL_BACK, true);
    view->applyPose(true);
}

struct LoadedChart {
    std::unique_ptr<S57> chart;
    std::vector<float> vertices;  // every feature vertex, world x, y, z
};

LoadedChart& loadedChart() {
    static LoadedChart loaded = [] {
        LoadedChart made;
        harness();
        made.chart = std::make_unique<S57>();
        if (made.chart->LoadS57(cell()) != 0)
            return made;
        S57& chart = *made.chart;
        if (!chart.rewind())
            for (Object* child = chart.currentChild(); child; child = chart.nextChild()) {
                auto* layer = dynamic_cast<ObjectCollection*>(child);
                layer->show(-1);
                if (layer->rewind())
                    continue;
                for (Object* f = layer->currentChild(); f; f = layer->nextChild()) {
                    auto* feature = dynamic_cast<S57_object*>(f);
                    double at[3];
                    feature->copyPosition(at);
                    made.vertices.insert(made.vertices.end(), {float(at[0]), float(at[1]), float(at[2])});
                    for (const auto& p : feature->getPoints())
                        made.vertices.insert(made.vertices.end(),
                                             {float(at[0] + p[0]), float(at[1] + p[1]), float(at[2] + p[2])});
                }
            }
        return made;
    }();
    return loaded;
}

void BM_FirstFrame(benchmark::State& state) {
    if (!frame().ok) {
        state.SkipWithError("no GLX pbuffer context (run under xvfb-run)");
        return;
    }
    LoadedChart& loaded = loadedChart();
    if (loaded.vertices.empty()) {
        state.SkipWithError("the generated cell did not load");
        return;
    }
    for (auto _ : state) {
        placeView(loaded.vertices);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        loaded.chart->Draw(1.0f, frame().window.get());
        glFinish();
    }
    state.counters["vertices"] = static_cast<double>(loaded.vertices.size() / 3);
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the same vertices as points in one batch from a client array.
void BM_VerticesInOneBatch(benchmark::State& state) {
    if (!frame().ok) {
        state.SkipWithError("no GLX pbuffer context (run under xvfb-run)");
        return;
    }
    LoadedChart& loaded = loadedChart();
    for (auto _ : state) {
        placeView(loaded.vertices);
        const double* at = frame().window->getViewManager()->getPosition();
        glTranslated(-at[0], -at[1], -at[2]);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, loaded.vertices.data());
        glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(loaded.vertices.size() / 3));
        glDisableClientState(GL_VERTEX_ARRAY);
        glFinish();
    }
    state.counters["vertices"] = static_cast<double>(loaded.vertices.size() / 3);
}
BENCHMARK(BM_VerticesInOneBatch)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
