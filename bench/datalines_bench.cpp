// Line data sets of 1 and 10 million vertices (100 million when
// TETHYRA_BENCH_100M is set) in 10,000 lines coloured by an attribute
// through the colour table. Each figure is reported beside its floor,
// measured in the same run:
//   load          vertices/s beside a bare read of the file and a bare
//                 getline + strtod parse of it;
//   memory        bytes per vertex (heap growth over the load) beside what
//                 the arrays need (three doubles, a value and four colour
//                 bytes);
//   frame         the interactive pass at detail 0 and 0.5, the whole
//                 high-resolution pass with its longest call, and 20-facet
//                 tubes on 1 million vertices, in a 1024 x 768 off-screen
//                 window, beside a bare glDrawArrays of the same vertices;
//   growth        the load's complexity over the sizes run (linear).

#include "geodata/DataLines.h"
#include "textures/Clut.h"

#include "DataSetBench.h"
#include "Silenced.h"
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr long LINES = 10000;

using datasetbench::frame;
using datasetbench::heapInUse;

// The test file of n vertices (tube: a 20-facet tube of size 1), written
// once per run in $TMPDIR and removed at exit.
const std::string& lineFile(long n, bool tube) {
    static std::map<std::pair<long, bool>, std::string> files;
    std::string& path = files[{n, tube}];
    if (!path.empty())
        return path;
    path = datasetbench::scratchFolder() + "/tethyra_lines_" +
           std::to_string(getpid()) + "_" + std::to_string(n) + (tube ? "_tube" : "") + ".gdl";
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out)
        return path;
    std::fprintf(out, "BEGIN DATA_LINES 1.0\nN_RECORDS %ld\n%sXYZ\nCOLOR ATTRIBUTE 4\n%s"
                      "LOCAL_ORIGIN 0 0 0\n",
                 LINES, tube ? "TUBE ON FACETS 20\n" : "", tube ? "SIZE CONSTANT 1\n" : "");
    const long perLine = n / LINES;
    unsigned state = 12345;
    for (long line = 0; line < LINES; ++line) {
        std::fprintf(out, "NEW %ld\n", perLine);
        for (long k = 0; k < perLine; ++k) {
            state = state * 1103515245u + 12345u;
            const double x = static_cast<double>(k) * 1000.0 / perLine;
            const double y = (line % 1000) + ((state >> 8) % 100) / 100.0;
            const double z = -static_cast<double>((state >> 4) % 4000) / 10.0;
            std::fprintf(out, "%.2f %.2f %.1f %.1f\n", x, y, z, z * 10);
        }
    }
    std::fclose(out);
    static bool cleanup = [] {
        std::atexit([] {
            for (auto& entry : files)
                std::remove(entry.second.c_str());
        });
        return true;
    }();
    (void)cleanup;
    return path;
}

std::unique_ptr<DataLines> loadSet(long n, bool tube, size_t* grown = nullptr) {
    const std::string& file = lineFile(n, tube);
    const size_t before = heapInUse();
    auto lines = std::make_unique<DataLines>();
    lines->setFileName(file);
    {
        const Silenced quiet(1);
        lines->Load();
    }
    if (grown)
        *grown = heapInUse() - before;
    return lines;
}

Clut& colourTable() {
    static Clut clut;
    return clut;
}

void BM_Load(benchmark::State& state) {
    const long n = state.range(0);
    lineFile(n, false);
    size_t grown = 0;
    for (auto _ : state) {
        auto lines = loadSet(n, false, &grown);
        benchmark::DoNotOptimize(lines->getNumRecords());
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetComplexityN(n);
    state.counters["bytes_per_vertex"] = static_cast<double>(grown) / n;
    state.counters["array_floor_per_vertex"] = 24 + 4 + 4;
}

void BM_BareRead(benchmark::State& state) {
    const long n = state.range(0);
    datasetbench::bareRead(state, lineFile(n, false), n);
}

void BM_BareParse(benchmark::State& state) {
    const long n = state.range(0);
    datasetbench::bareParse(state, lineFile(n, false), n);
}

DataLines* drawnSet(long n, bool tube) {
    static std::map<std::pair<long, bool>, std::unique_ptr<DataLines>> sets;
    std::unique_ptr<DataLines>& set = sets[{n, tube}];
    if (!set) {
        set = loadSet(n, tube);
        set->setTexture(&colourTable());
    }
    return set.get();
}

void BM_DrawInteractive(benchmark::State& state) {
    if (!frame().ok) {
        state.SkipWithError("no GL context");
        return;
    }
    const long n = state.range(0);
    DataLines* set = drawnSet(n, state.range(2) != 0);
    const float detail = state.range(1) / 10.0f;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        set->Draw(detail, nullptr);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_DrawHighRes(benchmark::State& state) {
    if (!frame().ok) {
        state.SkipWithError("no GL context");
        return;
    }
    const long n = state.range(0);
    DataLines* set = drawnSet(n, false);
    double longest = 0;
    int calls = 0;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        set->resetHighRes();
        calls = 0;
        for (bool done = false; !done; ++calls) {
            const auto start = std::chrono::steady_clock::now();
            done = set->DrawHighRes(2, nullptr) != 0;
            glFinish();
            const double took =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            longest = std::max(longest, took);
        }
    }
    state.counters["longest_call_s"] = longest;
    state.counters["calls"] = calls;
    state.SetItemsProcessed(state.iterations() * n);
}

// The floor: the same vertices and colours straight from arrays.
void BM_BareDrawArrays(benchmark::State& state) {
    if (!frame().ok) {
        state.SkipWithError("no GL context");
        return;
    }
    const long n = state.range(0);
    DataLines* set = drawnSet(n, false);
    std::vector<double> points;
    std::vector<unsigned char> colours;
    std::vector<int> starts, counts;
    for (int i = 0; i < set->getNumRecords(); ++i) {
        const LineRecord* line = set->getLine(i);
        starts.push_back(static_cast<int>(points.size() / 3));
        counts.push_back(line->count);
        points.insert(points.end(), line->points.begin(), line->points.end());
        colours.insert(colours.end(), line->packed.begin(), line->packed.end());
    }
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glVertexPointer(3, GL_DOUBLE, 0, points.data());
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours.data());
        for (size_t i = 0; i < starts.size(); ++i)
            glDrawArrays(GL_LINE_STRIP, starts[i], counts[i]);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

std::vector<long> vertexCounts() {
    std::vector<long> counts = {1000000, 10000000};
    if (std::getenv("TETHYRA_BENCH_100M"))
        counts.push_back(100000000);
    return counts;
}

void sizes(benchmark::internal::Benchmark* bench) {
    for (long n : vertexCounts())
        bench->Args({n});
    bench->Unit(benchmark::kMillisecond)->Iterations(3);
}

void detailSizes(benchmark::internal::Benchmark* bench) {
    for (long n : vertexCounts())
        for (int detail : {0, 5})
            bench->Args({n, detail, 0});
    // Tubes of 20 facets on 1 million vertices.
    bench->Args({1000000, 0, 1});
    bench->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK(BM_BareRead)->Apply(sizes);
BENCHMARK(BM_BareParse)->Apply(sizes);
BENCHMARK(BM_Load)->Apply(sizes)->Complexity(benchmark::oN);
BENCHMARK(BM_BareDrawArrays)->Apply(sizes);
BENCHMARK(BM_DrawInteractive)->Apply(detailSizes);
BENCHMARK(BM_DrawHighRes)->Args({1000000})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
