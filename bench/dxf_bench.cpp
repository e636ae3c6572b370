// Loading a large DXF drawing against GDAL's DXF driver on the same file.
// The benchmark writes its own R12 drawing of 120,000 entities (LINE, ARC,
// 3DFACE, polyface and plain POLYLINE, INSERT of a one-LINE block) on four
// layers (3-D polygon meshes stay out: GDAL 3.6 drops them) and reports:
//   BM_DxfLoad       our drawing made through the registry and loaded
//   BM_GdalDxfRead   GDAL's C API: the "DXF" driver, every feature fetched
//   BM_DxfLinePairs  the file's line pairs alone through our pair reader:
//                    the floor under any loader
// each with the counter `entities`; the run fails when ours and GDAL's
// differ. BM_DxfLoad also reports the heap bytes per entity, and
// BM_DxfFirstFrame / BM_DxfLaterFrame the drawing's first frame (display
// lists made) and a later one, off screen (run under xvfb-run), and
// BM_DxfNestedBlocksFrame a frame of a small drawing of nested blocks.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <gdal.h>
#include <cpl_error.h>
#include <ogr_api.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "dxf/DXF.h"
#include "dxf/DXF_BLOCK.h"
#include "dxf/DXF_layer.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "ledgerline/Logger.h"
// After the engine's headers: X11's macros would clash with them.
#include "bench/PbufferContext.h"

namespace {

constexpr int entityCount = 120000;
const char* const layerNames[4] = {"Quay", "Piles", "Depths", "Cables"};

// Writes the drawing once per run; its path (never destroyed: the exit
// handler that removes the file reads it).
const std::string& drawingPath() {
    static const std::string* path = new std::string([] {
        const char* tmp = std::getenv("TMPDIR");
        const std::string file = std::string(tmp && *tmp ? tmp : "/tmp") + "/dxf_bench_" +
                                 std::to_string(getpid()) + ".dxf";
        FILE* out = std::fopen(file.c_str(), "w");
        if (!out)
            std::abort();
        const auto pair = [out](int code, const char* value) {
            std::fprintf(out, "%3d\n%s\n", code, value);
        };
        const auto number = [out](int code, double value) {
            std::fprintf(out, "%3d\n%.6f\n", code, value);
        };
        const auto point = [&](int base, double x, double y, double z) {
            number(base, x);
            number(base + 10, y);
            number(base + 20, z);
        };
        pair(0, "SECTION");
        pair(2, "HEADER");
        pair(9, "$ACADVER");
        pair(1, "AC1009");
        pair(0, "ENDSEC");
        pair(0, "SECTION");
        pair(2, "TABLES");
        pair(0, "TABLE");
        pair(2, "LAYER");
        pair(70, "4");
        for (int i = 0; i < 4; ++i) {
            pair(0, "LAYER");
            pair(2, layerNames[i]);
            pair(70, "0");
            std::fprintf(out, " 62\n%d\n", i + 1);
            pair(6, "CONTINUOUS");
        }
        pair(0, "ENDTAB");
        pair(0, "ENDSEC");
        pair(0, "SECTION");
        pair(2, "BLOCKS");
        pair(0, "BLOCK");
        pair(8, "0");
        pair(2, "TICK");
        pair(70, "0");
        point(10, 0, 0, 0);
        pair(0, "LINE");
        pair(8, "0");
        point(10, 0, 0, 0);
        point(11, 1, 0, 0);
        pair(0, "ENDBLK");
        pair(8, "0");
        pair(0, "ENDSEC");
        pair(0, "SECTION");
        pair(2, "ENTITIES");
        for (int i = 0; i < entityCount; ++i) {
            const double x = (i % 400) * 2.5, y = (i / 400) * 2.5, z = -(i % 37);
            const char* layer = layerNames[i % 4];
            switch (i % 6) {
            case 0:
                pair(0, "LINE");
                pair(8, layer);
                point(10, x, y, z);
                point(11, x + 2, y + 1, z);
                break;
            case 1:
                pair(0, "ARC");
                pair(8, layer);
                point(10, x, y, z);
                number(40, 1.0);
                number(50, 10.0);
                number(51, 100.0);
                break;
            case 2:
                pair(0, "3DFACE");
                pair(8, layer);
                point(10, x, y, z);
                point(11, x + 1, y, z);
                point(12, x + 1, y + 1, z - 1);
                point(13, x, y + 1, z - 1);
                break;
            case 3:
                // Polyface: four positions, one face.
                pair(0, "POLYLINE");
                pair(8, layer);
                pair(66, "1");
                pair(70, "64");
                pair(71, "4");
                pair(72, "1");
                for (int k = 0; k < 4; ++k) {
                    pair(0, "VERTEX");
                    pair(8, layer);
                    point(10, x + (k == 1 || k == 2), y + (k >= 2), z);
                    pair(70, "192");
                }
                pair(0, "VERTEX");
                pair(8, layer);
                point(10, 0, 0, 0);
                pair(70, "128");
                pair(71, "1");
                pair(72, "2");
                pair(73, "3");
                pair(74, "4");
                pair(0, "SEQEND");
                pair(8, layer);
                break;
            case 4:
                pair(0, "POLYLINE");
                pair(8, layer);
                pair(66, "1");
                pair(70, "0");
                for (int k = 0; k < 3; ++k) {
                    pair(0, "VERTEX");
                    pair(8, layer);
                    point(10, x + k, y + (k % 2), 0);
                }
                pair(0, "SEQEND");
                pair(8, layer);
                break;
            default:
                pair(0, "INSERT");
                pair(8, layer);
                pair(2, "TICK");
                point(10, x, y, z);
                number(50, 30.0);
                break;
            }
        }
        pair(0, "ENDSEC");
        pair(0, "EOF");
        if (std::fclose(out) != 0)
            std::abort();
        std::atexit([] { std::remove(drawingPath().c_str()); });
        return file;
    }());
    return *path;
}

long ourCount = -1;
long gdalCount = -1;

int entitiesOf(const DXF& drawing) {
    int total = 0;
    for (DXF_layer* layer : drawing.getLayers())
        total += layer->entityCount();
    return total;
}

std::unique_ptr<DXF> load() {
    Object* made = ObjectTypeRegistry::createByExtension(".dxf");
    std::unique_ptr<DXF> drawing(dynamic_cast<DXF*>(made));
    if (!drawing || drawing->setFileName(drawingPath()) != 0 || drawing->Load() != 0)
        return nullptr;
    return drawing;
}

void BM_DxfLoad(benchmark::State& state) {
    const std::string& path = drawingPath();
    (void)path;
    theLog().setVerbosity(0);
    int entities = 0;
    double bytesPerEntity = 0.0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        std::unique_ptr<DXF> drawing = load();
        if (!drawing) {
            state.SkipWithError("the drawing did not load");
            return;
        }
        entities = entitiesOf(*drawing);
        bytesPerEntity = (static_cast<double>(mallinfo2().uordblks) - before) / entities;
        state.PauseTiming();
        drawing.reset();
        state.ResumeTiming();
    }
    ourCount = entities;
    state.counters["entities"] = entities;
    state.counters["bytesPerEntity"] = bytesPerEntity;
}
BENCHMARK(BM_DxfLoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_GdalDxfRead(benchmark::State& state) {
    const std::string& path = drawingPath();
    GDALAllRegister();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    long features = 0;
    for (auto _ : state) {
        const char* const drivers[] = {"DXF", nullptr};
        GDALDatasetH dataset = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, drivers, nullptr, nullptr);
        if (!dataset) {
            state.SkipWithError("GDAL could not open the drawing");
            break;
        }
        features = 0;
        for (int i = 0; i < GDALDatasetGetLayerCount(dataset); ++i) {
            OGRLayerH layer = GDALDatasetGetLayer(dataset, i);
            OGR_L_ResetReading(layer);
            while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
                ++features;
                OGR_F_Destroy(feature);
            }
        }
        GDALClose(dataset);
    }
    CPLPopErrorHandler();
    gdalCount = features;
    state.counters["entities"] = static_cast<double>(features);
}
BENCHMARK(BM_GdalDxfRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DxfLinePairs(benchmark::State& state) {
    const std::string& path = drawingPath();
    long entities = 0;
    for (auto _ : state) {
        FILE* in = std::fopen(path.c_str(), "rb");
        if (!in) {
            state.SkipWithError("cannot open the drawing");
            return;
        }
        DXF_reader::beginReading(in);
        entities = 0;
        bool inEntities = false;
        while (DXF_reader::readPair() == 0) {
            if (DXF_reader::code == 2 && DXF_reader::value == "ENTITIES")
                inEntities = true;
            else if (inEntities && DXF_reader::code == 0 && DXF_reader::value != "VERTEX" &&
                     DXF_reader::value != "SEQEND" && DXF_reader::value != "ENDSEC" &&
                     DXF_reader::value != "EOF")
                ++entities;
        }
        DXF_reader::beginReading(nullptr);
        std::fclose(in);
    }
    state.counters["entities"] = static_cast<double>(entities);
}
BENCHMARK(BM_DxfLinePairs)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One frame of the whole drawing into an off-screen buffer.
void drawFrame(DXF& drawing) {
    glViewport(0, 0, 512, 512);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1000, 0, 1000, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawing.Draw(1.0f, nullptr);
    glFinish();
}

void BM_DxfFirstFrame(benchmark::State& state) {
    PbufferContext context(512, 512);
    if (!context.ok()) {
        state.SkipWithError("no GL context (run under xvfb-run)");
        return;
    }
    theLog().setVerbosity(0);
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<DXF> drawing = load();
        if (!drawing) {
            state.SkipWithError("the drawing did not load");
            return;
        }
        state.ResumeTiming();
        drawFrame(*drawing);
        state.PauseTiming();
        drawing.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DxfFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DxfLaterFrame(benchmark::State& state) {
    PbufferContext context(512, 512);
    if (!context.ok()) {
        state.SkipWithError("no GL context (run under xvfb-run)");
        return;
    }
    theLog().setVerbosity(0);
    std::unique_ptr<DXF> drawing = load();
    if (!drawing) {
        state.SkipWithError("the drawing did not load");
        return;
    }
    drawFrame(*drawing);
    for (auto _ : state)
        drawFrame(*drawing);
}
BENCHMARK(BM_DxfLaterFrame)->Unit(benchmark::kMillisecond);

// A 7 KB drawing of nested blocks: B0 holds 100 LINEs, B1 to B5 each
// insert the block below ten times, the drawing inserts B5 once (about ten
// million lines unbounded). A frame draws what the drawing's bound on
// the vertices of inserted copies lets through (100,000 lines); compare
// with BM_DxfLaterFrame's 120,000 entities.
void BM_DxfNestedBlocksFrame(benchmark::State& state) {
    PbufferContext context(512, 512);
    if (!context.ok()) {
        state.SkipWithError("no GL context (run under xvfb-run)");
        return;
    }
    theLog().setVerbosity(0);
    std::string text;
    const auto pair = [&text](int code, const std::string& value) {
        text += std::to_string(code) + "\n" + value + "\n";
    };
    pair(0, "SECTION");
    pair(2, "BLOCKS");
    for (int level = 0; level <= 5; ++level) {
        pair(0, "BLOCK");
        pair(2, "B" + std::to_string(level));
        for (int i = 0; i < (level == 0 ? 100 : 10); ++i) {
            pair(0, level == 0 ? "LINE" : "INSERT");
            if (level > 0)
                pair(2, "B" + std::to_string(level - 1));
            pair(10, std::to_string(i * 10));
            pair(20, "100");
            pair(11, std::to_string(i * 10));
            pair(21, "200");
        }
        pair(0, "ENDBLK");
    }
    pair(0, "ENDSEC");
    pair(0, "SECTION");
    pair(2, "ENTITIES");
    pair(0, "INSERT");
    pair(2, "B5");
    pair(0, "ENDSEC");
    pair(0, "EOF");
    DXF drawing;
    FILE* in = fmemopen(text.data(), text.size(), "r");
    drawing.readFrom(in);
    std::fclose(in);
    for (auto _ : state)
        drawFrame(drawing);
    state.counters["bytes"] = static_cast<double>(text.size());
    state.counters["vertices"] = static_cast<double>(DXF::maxInsertedVerticesPerFrame);
}
BENCHMARK(BM_DxfNestedBlocksFrame)->Unit(benchmark::kMillisecond);

}  // namespace

// The run fails when our count and GDAL's differ.
int main(int argc, char** argv) {
    // The drawing's types, as the program's list registers them: loading
    // goes through the registry.
    DXF_BLOCK::registerType();
    DXF::registerType();
    DXF_layer::registerType();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (ourCount >= 0 && gdalCount >= 0 && ourCount != gdalCount) {
        std::fprintf(stderr, "entity counts differ: ours %ld, GDAL's %ld\n", ourCount, gdalCount);
        return 1;
    }
    return 0;
}
