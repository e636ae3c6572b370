// Point data sets of 1 and 10 million points (100 million when
// TETHYRA_BENCH_100M is set: about 3 GB of text), coloured by an attribute
// through the colour table or by RGB columns. Each figure is reported
// beside its floor, measured in the same run:
//   load          points/s beside a bare read of the file and a bare
//                 getline + strtod parse of it;
//   memory        bytes per point (heap growth over the load) beside what
//                 the per-record arrays need;
//   frame         the interactive pass at detail 0 and 0.5 and the whole
//                 high-resolution pass in a 1024 x 768 off-screen window,
//                 beside a bare glDrawArrays of the same points;
//   growth        the load's complexity over the sizes run (linear).

#include "geodata/DataPoints.h"
#include "textures/Clut.h"
#include "utilities/LargeArrayAllocator.h"

#include "PbufferContext.h"
#include "Silenced.h"
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Keeps the off-screen window and sets its projection once, so that the 0 to 1000 range pointFile
// writes for x and y fills the view. Without a context no GL call is made here, and the drawing
// benchmarks test ok before they go on.
struct GLContext {
    PbufferContext pbuffer{1024, 768};
    // Must stay declared after pbuffer, which it reads: members are initialised in declaration
    // order.
    bool ok = pbuffer.ok();
    GLContext() {
        if (ok) {
            glViewport(0, 0, 1024, 768);
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glOrtho(0, 1000, 0, 1000, -2000, 2000);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
        }
    }
};

// Made on first use. The drawing benchmarks call it before drawnSet, so it also outlives the sets
// kept there: statics are destroyed in reverse order of construction.
GLContext& gl() {
    static GLContext context;
    return context;
}

// The values travel as plain integers: sizes passes them as benchmark arguments, range(1) reads
// them back and pointFile puts them in the file name.
enum Colouring { ATTRIBUTE = 0, RGB = 1 };

// The test file of n points, written once per run and removed at exit.
const std::string& pointFile(long n, int colouring) {
    static std::map<std::pair<long, int>, std::string> files;
    // The first request for a pair inserts an empty path, which marks the file as not yet written.
    // References into a std::map survive later insertions, so callers can hold on to the returned
    // one.
    std::string& path = files[{n, colouring}];
    if (!path.empty())
        return path;
    path = "/tmp/tethyra_points_" + std::to_string(getpid()) + "_" + std::to_string(n) + "_" +
           std::to_string(colouring) + ".gdp";
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out)
        return path;
    // The column numbers must match the rows written below: column 4 is the attribute, or columns
    // 4 to 6 are red, green and blue.
    std::fprintf(out, "BEGIN DATA_POINTS 1.0\nN_RECORDS %ld\nXYZ\n%s\nLOCAL_ORIGIN 0 0 0\n", n,
                 colouring == ATTRIBUTE ? "COLOR ATTRIBUTE 4" : "COLOR RGB_COLUMNS 4 5 6");
    // A fixed seed and wrapping unsigned arithmetic give the same points in each run.
    unsigned state = 12345;
    for (long i = 0; i < n; ++i) {
        state = state * 1103515245u + 12345u;
        // The remainder is taken on integers before the division, so x runs from 0 to 999.99 in
        // steps of 0.01. y covers the same range in file order, and z runs from 0 down to -399.9,
        // within the projection's depth.
        const double x = (state >> 8) % 100000 / 100.0;
        const double y = (i % 100000) / 100.0;
        const double z = -static_cast<double>((state >> 4) % 4000) / 10.0;
        if (colouring == ATTRIBUTE)
            std::fprintf(out, "%.2f %.2f %.1f %.1f\n", x, y, z, z * 10);
        else
            std::fprintf(out, "%.2f %.2f %.1f %.2f %.2f %.2f\n", x, y, z, (i % 100) / 100.0,
                         (i % 7) / 7.0, 0.5);
    }
    std::fclose(out);
    // The static's initialiser runs once however many files are written, so a single exit handler
    // removes them. It is registered after the map is constructed and therefore runs before the
    // map is destroyed.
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

// The heap and the large arrays mapped beside it.
size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    // malloc counts blocks it maps separately in hblkhd, not in uordblks, so big arrays would be
    // missed without it.
    return info.uordblks + info.hblkhd + largeArrayBytesInUse();
}

std::unique_ptr<DataPoints> loadSet(long n, int colouring, size_t* grown = nullptr) {
    // Done before the first heap reading, so that writing the file does not count as growth. The
    // DataPoints object is made after that reading and does count.
    const std::string& file = pointFile(n, colouring);
    const size_t before = heapInUse();
    auto points = std::make_unique<DataPoints>();
    points->setFileName(file);
    {
        const Silenced quiet(1);
        points->Load();
    }
    if (grown)
        *grown = heapInUse() - before;
    return points;
}

Clut& colourTable() {
    static Clut clut;
    return clut;
}

void BM_Load(benchmark::State& state) {
    const long n = state.range(0);
    const int colouring = static_cast<int>(state.range(1));
    // Writes the file ahead of the timed loop; otherwise the first iteration would include the
    // writing.
    pointFile(n, colouring);
    size_t grown = 0;
    for (auto _ : state) {
        // The set is destroyed at the end of each iteration, so the time includes freeing it.
        // grown keeps the figure of the last load.
        auto points = loadSet(n, colouring, &grown);
        benchmark::DoNotOptimize(points->getNumRecords());
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetComplexityN(n);
    state.counters["bytes_per_point"] = static_cast<double>(grown) / n;
    // Points (3 doubles) and the colour arrays the mode needs.
    state.counters["array_floor_per_point"] = colouring == ATTRIBUTE ? 24 + 4 + 4 : 24 + 12;
}

void BM_BareRead(benchmark::State& state) {
    const long n = state.range(0);
    const std::string& file = pointFile(n, static_cast<int>(state.range(1)));
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        FILE* in = std::fopen(file.c_str(), "r");
        size_t total = 0, got;
        while ((got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
            total += got;
        std::fclose(in);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_BareParse(benchmark::State& state) {
    const long n = state.range(0);
    const std::string& file = pointFile(n, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        FILE* in = std::fopen(file.c_str(), "r");
        char* line = nullptr;
        size_t capacity = 0;
        double sum = 0;
        while (getline(&line, &capacity, in) > 0) {
            char* at = line;
            // Takes numbers until strtod consumes nothing and leaves end at the start. A row "1.00
            // 2.00 -3.0 -30.0" gives four values and the fifth try stops at the newline; a header
            // line, which starts with a word, gives none.
            for (;;) {
                char* end;
                const double value = std::strtod(at, &end);
                if (end == at)
                    break;
                sum += value;
                at = end;
            }
        }
        std::free(line);
        std::fclose(in);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// One loaded set per size and colouring for the frame benchmarks.
DataPoints* drawnSet(long n, int colouring) {
    static std::map<std::pair<long, int>, std::unique_ptr<DataPoints>> sets;
    std::unique_ptr<DataPoints>& set = sets[{n, colouring}];
    // Loaded on first request and kept until exit, so benchmarks drawing the same size and
    // colouring share one load.
    if (!set) {
        set = loadSet(n, colouring);
        set->setTexture(&colourTable());
    }
    return set.get();
}

void BM_DrawInteractive(benchmark::State& state) {
    if (!gl().ok) {
        state.SkipWithError("no GL context");
        return;
    }
    const long n = state.range(0);
    DataPoints* set = drawnSet(n, static_cast<int>(state.range(1)));
    // Benchmark arguments are integers, so the detail arrives in tenths: 5 becomes 0.5.
    const float detail = state.range(2) / 10.0f;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        set->Draw(detail, nullptr);
        // GL may queue commands and return early; waiting here puts the drawing itself inside the
        // measured time.
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_DrawHighRes(benchmark::State& state) {
    if (!gl().ok) {
        state.SkipWithError("no GL context");
        return;
    }
    const long n = state.range(0);
    DataPoints* set = drawnSet(n, static_cast<int>(state.range(1)));
    double longest = 0;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        // Restarts the pass, so that one iteration is a whole pass: DrawHighRes is called until it
        // returns non-zero.
        set->resetHighRes();
        int calls = 0;
        for (bool done = false; !done; ++calls) {
            const auto start = std::chrono::steady_clock::now();
            done = set->DrawHighRes(2, nullptr) != 0;
            // Finishing after each call charges its GL work to that call instead of the next one,
            // which longest depends on.
            glFinish();
            const double took =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            longest = std::max(longest, took);
        }
        benchmark::DoNotOptimize(calls);
    }
    state.counters["longest_call_s"] = longest;
    state.SetItemsProcessed(state.iterations() * n);
}

// The floor: the same points and colours straight from arrays.
void BM_BareDrawArrays(benchmark::State& state) {
    if (!gl().ok) {
        state.SkipWithError("no GL context");
        return;
    }
    const long n = state.range(0);
    const int colouring = static_cast<int>(state.range(1));
    DataPoints* set = drawnSet(n, colouring);
    // Copies 3 * n doubles starting at the first point, which relies on the set keeping its n
    // points packed in one block.
    std::vector<double> points(set->getPoint(0), set->getPoint(0) + 3 * n);
    std::vector<unsigned char> colours(4 * static_cast<size_t>(n), 200);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glVertexPointer(3, GL_DOUBLE, 0, points.data());
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours.data());
        glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(n));
        // The context is shared and the vectors die with this function; once disabled, these
        // arrays are no longer read by later draws.
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Crosses each size with both colourings, and with two detail settings if asked: two sizes give 4
// runs, or 8. The order inside Args must match the range() indexes the benchmarks read.
void sizes(benchmark::internal::Benchmark* bench, bool withDetail) {
    std::vector<long> counts = {1000000, 10000000};
    if (std::getenv("TETHYRA_BENCH_100M"))
        counts.push_back(100000000);
    for (long n : counts)
        for (int colouring : {ATTRIBUTE, RGB}) {
            if (withDetail) {
                bench->Args({n, colouring, 0});
                bench->Args({n, colouring, 5});
            } else {
                bench->Args({n, colouring});
            }
        }
    bench->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK(BM_BareRead)->Apply([](auto* b) { sizes(b, false); });
BENCHMARK(BM_BareParse)->Apply([](auto* b) { sizes(b, false); });
// The fit uses the n given to SetComplexityN and takes the runs of both colourings together.
BENCHMARK(BM_Load)->Apply([](auto* b) { sizes(b, false); })->Complexity(benchmark::oN);
BENCHMARK(BM_BareDrawArrays)->Apply([](auto* b) { sizes(b, false); });
BENCHMARK(BM_DrawInteractive)->Apply([](auto* b) { sizes(b, true); });
BENCHMARK(BM_DrawHighRes)->Apply([](auto* b) { sizes(b, false); });

}  // namespace
