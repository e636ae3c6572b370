// A scene of survey tiles opened under a large scanned chart: 100 tiles of
// 1 km (200 x 200 cells of 5 m) loaded from a scene file into a scene that
// holds an 8192 x 8192 chart of 2.5 m pixels (20.48 km a side), beside the
// same tiles loaded into a scene without the chart, in the same run. Each
// tile that joins clears the chart's pixels over its data; that costs the
// pixels over the tile, so the scene opens in about the time it takes
// without the chart. The last benchmark fails above twice that time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include <unistd.h>

#include "Silenced.h"
#include "engine/events/CategoryNodes.h"
#include "engine/scene/Object.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/scene/Scene3D.h"
#include "kelp/Image.h"
#include "kelp/Raster.h"
#include "objects/Chart.h"
#include "objects/Zelk.h"

namespace {

constexpr int kChartSide = 8192;
constexpr double kPixel = 2.5;
constexpr int kTiles = 100;
constexpr int kTileCells = 200;
constexpr double kCell = 5.0;

Scene3D& chartScene() {
    static Scene3D* made = [] {
        CategoryNodes::attachToRoot();
        Zelk::registerType();
        Chart::registerType();
        return new Scene3D(0, nullptr);
    }();
    return *made;
}

std::string benchFolder() {
    static const std::string* dir = [] {
        char pattern[] = "/tmp/chart_benchXXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        auto* made = new std::string(pattern);
        std::atexit([] {
            const std::string& at = benchFolder();
            std::system(("rm -rf '" + at + "'").c_str());
        });
        return made;
    }();
    return *dir;
}

void writeText(const std::string& path, const std::string& text) {
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size())
        std::abort();
    std::fclose(out);
}

// The chart (its image, world file and scene) and the scene of the tiles,
// once: ten rows of ten tiles 2 km apart inside the chart, each tile's
// cells 80 m above a base of -100, a swath gap of empty cells every 25
// columns.
struct Files {
    std::string chartScene, tilesScene;
};

const Files& files() {
    static const Files made = [] {
        Files f;
        const std::string dir = benchFolder();
        auto raster = std::make_shared<kelp::Raster<kelp::Pixel>>(kChartSide, kChartSide);
        raster->fill(kelp::Pixel(255, 0, 0, 255));
        if (!kelp::Image(raster).Save(dir + "/chart.png"))
            std::abort();
        writeText(dir + "/chart.pgw", "2.5\n0\n0\n-2.5\n0\n" + std::to_string(kChartSide * kPixel) + "\n");
        f.chartScene = dir + "/chart.tqx";
        writeText(f.chartScene, "<TQ><Object type=\"Chart\" imagefile=\"chart.png\" worldfile=\"chart.pgw\"/></TQ>\n");
        std::string tile = "BEGIN ZELK 1.1\nCOLS_ROWS 200 200\nCELLSIZE 5\nSHAPE FULLGRID\nLOCAL_ORIGIN 0 0 -100\n";
        for (int r = 0; r < kTileCells; ++r) {
            for (int c = 0; c < kTileCells; ++c)
                tile += c % 25 == 24 ? "0 " : "80 ";
            tile += "\n";
        }
        writeText(dir + "/tile.zelk", tile);
        std::string scene = "<TQ>\n";
        for (int i = 0; i < kTiles; ++i) {
            const double x = 600 + (i % 10) * 2000.0, y = 600 + (i / 10) * 2000.0;
            scene += "  <Object filename=\"tile.zelk\" label=\"tile" + std::to_string(i) +
                     "\" local_origin=\"" + std::to_string(x) + " " + std::to_string(y) + " -100\"/>\n";
        }
        scene += "</TQ>\n";
        f.tilesScene = dir + "/tiles.tqx";
        writeText(f.tilesScene, scene);
        return f;
    }();
    return made;
}

// Deletes every tile (and, unless kept, the chart) and purges them; the
// chart then gives the tiles' pixels back, as at the viewer's idle step.
void clearTiles(bool keepChart) {
    Scene3D& scene = chartScene();
    Chart* chart = nullptr;
    if (!scene.rewindObjects())
        for (Object* object = scene.currentObject(); object; object = scene.nextObject()) {
            if (keepChart && (chart = dynamic_cast<Chart*>(object)))
                continue;
            object->markForDeletion();
        }
    scene.getRoot()->removeObject(nullptr);
    if (chart)
        chart->Idle(0.0);
}

Chart* theChart() {
    Scene3D& scene = chartScene();
    if (!scene.rewindObjects())
        for (Object* object = scene.currentObject(); object; object = scene.nextObject())
            if (auto* chart = dynamic_cast<Chart*>(object))
                return chart;
    return nullptr;
}

std::map<bool, double>& secondsByChart() {
    static std::map<bool, double> all;
    return all;
}

using Clock = std::chrono::steady_clock;

// Arg 1: with the chart in the scene; 0: without.
void BM_TilesJoin(benchmark::State& state) {
    const bool withChart = state.range(0) != 0;
    const Files& f = files();
    Silenced quiet(2);
    Scene3D& scene = chartScene();
    clearTiles(false);
    if (withChart && (!scene.LoadXML(f.chartScene, nullptr, nullptr) || !theChart())) {
        state.SkipWithError("the chart did not load");
        return;
    }
    // Once untimed: the first load of a run grows the heap for the tiles.
    if (!scene.LoadXML(f.tilesScene, nullptr, nullptr)) {
        state.SkipWithError("the tiles did not load");
        return;
    }
    clearTiles(true);
    double total = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const bool loaded = scene.LoadXML(f.tilesScene, nullptr, nullptr);
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(took);
        total += took;
        if (!loaded) {
            state.SkipWithError("the tiles did not load");
            break;
        }
        if (withChart) {
            // Checked: the pixel over a tile's middle is clear, one between
            // tiles is not.
            const Chart* chart = theChart();
            const auto& pixels = *chart->getRaster();
            const int overTile = int((600 + 500) / kPixel), between = int((600 + 1500) / kPixel);
            if (pixels.at(std::size_t(overTile), std::size_t(overTile)).a != 0 ||
                pixels.at(std::size_t(between), std::size_t(between)).a == 0) {
                state.SkipWithError("the chart was not cleared over the tiles alone");
                break;
            }
        }
        state.PauseTiming();
        clearTiles(true);
        state.ResumeTiming();
    }
    clearTiles(false);
    if (state.iterations() > 0)
        secondsByChart()[withChart] = total / double(state.iterations());
    state.counters["tiles/s"] = benchmark::Counter(double(kTiles) * double(state.iterations()) / total);
}

// The tiles under the chart over the tiles alone; fails above 2.
void BM_ChartOverNoChart(benchmark::State& state) {
    for (auto _ : state) {
    }
    auto& all = secondsByChart();
    if (!all.count(true) || !all.count(false) || !(all[false] > 0)) {
        state.SkipWithError("both runs are needed");
        return;
    }
    const double ratio = all[true] / all[false];
    state.counters["ratio"] = ratio;
    if (ratio > 2.0)
        state.SkipWithError(("tiles join " + std::to_string(ratio) +
                             " times slower under the chart (at most 2)").c_str());
}

BENCHMARK(BM_TilesJoin)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ChartOverNoChart)->Iterations(1);

}  // namespace
