// Triangle data sets of 1 and 10 million triangles (100 million when
// TETHYRA_BENCH_100M is set) in strips of 1,000 triangles, coloured per
// vertex by RGB columns. Each figure is reported beside its floor,
// measured in the same run:
//   load          vertices/s beside a bare read of the file and a bare
//                 getline + strtod parse of it;
//   memory        bytes per vertex (heap growth over the load) beside what
//                 the arrays need (three doubles, three normal shorts,
//                 three colour floats);
//   frame         the interactive pass filled and outlined and the whole
//                 high-resolution pass with its longest call, in a
//                 1024 x 768 off-screen window, beside a bare glDrawArrays
//                 of the same strips;
//   growth        the load's complexity over the sizes run (linear).

#include "geodata/DataTriangles.h"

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

// A strip of 1,000 triangles has 1,002 vertices, because each triangle after the first adds only
// one. The file writer and the vertex counts both use this constant, so they change together.
constexpr long TRIANGLES_PER_STRIP = 1000;

using datasetbench::frame;
using datasetbench::heapInUse;

// Integer division, so sizes need to be multiples of 1,000: 1,500 would give one strip, while the
// drawing benchmarks would still count 1,500 items.
long stripsOf(long triangles) { return triangles / TRIANGLES_PER_STRIP; }
// For 1,000,000 triangles this gives 1,000 strips and 1,002,000 vertices.
long verticesOf(long triangles) { return stripsOf(triangles) * (TRIANGLES_PER_STRIP + 2); }

// The test file of n triangles (outlined: FILL OFF), written once per run
// in $TMPDIR and removed at exit.
const std::string& stripFile(long n, bool outlined) {
    static std::map<std::pair<long, bool>, std::string> files;
    // An empty path means the file has not been written yet. Filled and outlined versions have
    // separate entries and file names, since FILL stands in the file's header.
    std::string& path = files[{n, outlined}];
    if (!path.empty())
        return path;
    path = datasetbench::scratchFolder() + "/tethyra_strips_" +
           std::to_string(getpid()) + "_" + std::to_string(n) + (outlined ? "_lines" : "") +
           ".gdt";
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out)
        return path;
    // The record count is the number of strips, not of triangles or vertices; it must equal the
    // number of NEW lines written below.
    std::fprintf(out, "BEGIN DATA_TRIANGLES 1.0\nN_RECORDS %ld\nFILL %s\nXYZ\n"
                      "COLOR RGB_COLUMNS 4 5 6\nLOCAL_ORIGIN 0 0 0\n",
                 stripsOf(n), outlined ? "OFF" : "ON");
    const long perStrip = TRIANGLES_PER_STRIP + 2;
    unsigned state = 12345;
    for (long s = 0; s < stripsOf(n); ++s) {
        std::fprintf(out, "NEW %ld\n", perStrip);
        for (long k = 0; k < perStrip; ++k) {
            state = state * 1103515245u + 12345u;
            // Halving k as an integer gives two successive vertices the same x, and k % 2 sets
            // them one unit apart in y, so the strip zigzags along its row. The last pair, k / 2 =
            // 500, lands at x = 998.00.
            const double x = static_cast<double>(k / 2) * 1000.0 / perStrip * 2;
            // Rows repeat after 1,000 strips: a million triangles fill rows 0 to 999 once, ten
            // million lay ten strips over each row.
            const double y = (s % 1000) + (k % 2);
            const double z = -static_cast<double>((state >> 4) % 4000) / 10.0;
            std::fprintf(out, "%.2f %.2f %.1f %.2f %.2f 0.5\n", x, y, z, (k % 100) / 100.0,
                         (s % 7) / 7.0);
        }
    }
    std::fclose(out);
    // Evaluated once, after the map exists, so one handler covers the files added later too and
    // still finds the map alive at exit.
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

std::unique_ptr<DataTriangles> loadSet(long n, bool outlined, size_t* grown = nullptr) {
    const std::string& file = stripFile(n, outlined);
    // Read after the file is written but before the set is made, so the growth covers the object
    // and what it still holds after Load.
    const size_t before = heapInUse();
    auto set = std::make_unique<DataTriangles>();
    set->setFileName(file);
    {
        const Silenced quiet(1);
        set->Load();
    }
    if (grown)
        *grown = heapInUse() - before;
    return set;
}

void BM_Load(benchmark::State& state) {
    const long n = state.range(0);
    // Makes sure the file exists before timing starts.
    stripFile(n, false);
    size_t grown = 0;
    for (auto _ : state) {
        auto set = loadSet(n, false, &grown);
        benchmark::DoNotOptimize(set->getNumRecords());
    }
    // Items are vertices here, as in the two bare loops, whereas the drawing benchmarks count
    // triangles; the two kinds of rate do not compare directly.
    state.SetItemsProcessed(state.iterations() * verticesOf(n));
    state.SetComplexityN(n);
    state.counters["bytes_per_vertex"] = static_cast<double>(grown) / verticesOf(n);
    // Comes to 42 bytes. What the set stores per strip shows up above this floor, spread over
    // 1,002 vertices.
    state.counters["array_floor_per_vertex"] = 24 + 6 + 12;
}

void BM_BareRead(benchmark::State& state) {
    const long n = state.range(0);
    // Passes the same vertex count that BM_Load reports as its items.
    datasetbench::bareRead(state, stripFile(n, false), verticesOf(n));
}

void BM_BareParse(benchmark::State& state) {
    const long n = state.range(0);
    datasetbench::bareParse(state, stripFile(n, false), verticesOf(n));
}

DataTriangles* drawnSet(long n, bool outlined) {
    static std::map<std::pair<long, bool>, std::unique_ptr<DataTriangles>> sets;
    std::unique_ptr<DataTriangles>& set = sets[{n, outlined}];
    // No colour table is attached: the strips bring their own RGB columns.
    if (!set)
        set = loadSet(n, outlined);
    return set.get();
}

void BM_DrawInteractive(benchmark::State& state) {
    if (!frame().ok) {
        state.SkipWithError("no GL context");
        return;
    }
    const long n = state.range(0);
    // Fetched before the loop, so a first load is not timed. The second argument picks the
    // outlined file when it is not 0.
    DataTriangles* set = drawnSet(n, state.range(1) != 0);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        set->Draw(0.0f, nullptr);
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
    DataTriangles* set = drawnSet(n, false);
    double longest = 0;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        // Each iteration needs this, as the loop below runs until DrawHighRes reports the pass as
        // done.
        set->resetHighRes();
        for (bool done = false; !done;) {
            const auto start = std::chrono::steady_clock::now();
            done = set->DrawHighRes(2, nullptr) != 0;
            // Waits inside the timed span, so that a call cannot pass its unfinished GL work on to
            // the next one's time.
            glFinish();
            const double took =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            longest = std::max(longest, took);
        }
    }
    state.counters["longest_call_s"] = longest;
    state.SetItemsProcessed(state.iterations() * n);
}

// The floor: the same strips, normals and colours straight from arrays.
void BM_BareDrawArrays(benchmark::State& state) {
    if (!frame().ok) {
        state.SkipWithError("no GL context");
        return;
    }
    const long n = state.range(0);
    DataTriangles* set = drawnSet(n, false);
    std::vector<double> points;
    std::vector<short> normals;
    std::vector<float> colours;
    // Flattens the strips into shared arrays, with the first vertex and the vertex count of each
    // strip kept apart. This happens before the loop, so the copying is not timed.
    std::vector<int> starts, counts;
    for (int i = 0; i < set->getNumRecords(); ++i) {
        const TriangleRecord* record = set->getRecord(i);
        // Must be taken before this strip's points are appended: the first strip starts at 0, the
        // second at 1,002.
        starts.push_back(static_cast<int>(points.size() / 3));
        counts.push_back(record->count);
        points.insert(points.end(), record->points.begin(), record->points.end());
        // Normals and colours are indexed by the same vertex number as the points, so each strip
        // has to add exactly three values per vertex to all three arrays.
        normals.insert(normals.end(), record->normals.begin(), record->normals.end());
        colours.insert(colours.end(), record->rgb.begin(), record->rgb.end());
    }
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glVertexPointer(3, GL_DOUBLE, 0, points.data());
        glNormalPointer(GL_SHORT, 0, normals.data());
        glColorPointer(3, GL_FLOAT, 0, colours.data());
        // One call per strip, because a single call over all vertices would join the end of each
        // strip to the start of the next with extra triangles.
        for (size_t i = 0; i < starts.size(); ++i)
            glDrawArrays(GL_TRIANGLE_STRIP, starts[i], counts[i]);
        // Switches the arrays off before the vectors go away, leaving the shared context without
        // enabled pointers to freed memory.
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

std::vector<long> triangleCounts() {
    // These must stay multiples of TRIANGLES_PER_STRIP. Only the presence of the variable is
    // tested below, so an empty value also adds the largest size.
    std::vector<long> counts = {1000000, 10000000};
    if (std::getenv("TETHYRA_BENCH_100M"))
        counts.push_back(100000000);
    return counts;
}

void sizes(benchmark::internal::Benchmark* bench) {
    for (long n : triangleCounts())
        bench->Args({n});
    bench->Unit(benchmark::kMillisecond)->Iterations(3);
}

// Adds the fill setting as a second argument, which BM_DrawInteractive reads as range(1); two
// sizes give four runs.
void fillSizes(benchmark::internal::Benchmark* bench) {
    for (long n : triangleCounts())
        for (int outlined : {0, 1})
            bench->Args({n, outlined});
    bench->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK(BM_BareRead)->Apply(sizes);
BENCHMARK(BM_BareParse)->Apply(sizes);
BENCHMARK(BM_Load)->Apply(sizes)->Complexity(benchmark::oN);
BENCHMARK(BM_BareDrawArrays)->Apply(sizes);
BENCHMARK(BM_DrawInteractive)->Apply(fillSizes);
// The later Iterations call replaces the 3 set in sizes, so longest_call_s comes from a single
// pass.
BENCHMARK(BM_DrawHighRes)->Apply(sizes)->Iterations(1);

}  // namespace
