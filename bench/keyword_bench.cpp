// Reading a keyword file of 1,000,000 records (a keyword and five numbers
// each) through the reader's readLine and typed getters, beside a plain
// std::getline + strtod loop over the same file as the floor. Both report
// MB/s (bytes_per_second) and records/s (items_per_second).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "engine/scene/Persistence.h"

namespace {

// Sets the lines written, the count that both loops must reach and the item rate, so the three
// stay in step.
constexpr int RECORDS = 1000000;

const char* const benchKeywords[] = {"PROJECT", "LOCAL_ORIGIN", "REVERSED_XY", "DEGRADATION",
                                     "ON",      "OFF",          "POINT",       ""};

// The generated file, written once per run and removed at exit.
class RecordFile {
public:
    // The process id in the name keeps benchmark runs going on at the same time from overwriting
    // each other's file.
    RecordFile()
        : path(std::filesystem::temp_directory_path() /
               ("keyword_bench_" + std::to_string(getpid()) + ".txt")) {
        FILE* out = std::fopen(path.c_str(), "w");
        if (!out)
            std::abort();
        std::fprintf(out, "BEGIN POINTS 1.0\n");
        // A fixed seed gives repeated runs of one build the same numbers, so their figures can be
        // compared.
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> coordinate(-1000.0, 1000.0);
        // The first two numbers lie within 1000 of zero, the third within 100 and the fourth
        // within 10; the last is an integer from 0 to 255, so record 300 ends in 44.
        for (int i = 0; i < RECORDS; ++i)
            std::fprintf(out, "POINT %.6f %.6f %.3f %.2f %d\n", coordinate(rng), coordinate(rng),
                         coordinate(rng) / 10.0, coordinate(rng) / 100.0, i % 256);
        std::fclose(out);
        // Taken after fclose, since text still in the stream's buffer would be absent from the
        // size.
        bytes = static_cast<int64_t>(std::filesystem::file_size(path));
    }
    ~RecordFile() { std::filesystem::remove(path); }

    std::filesystem::path path;
    int64_t bytes = 0;
};

const RecordFile& recordFile() {
    // Built on the first call and shared by both rows, which call this before their timed loops,
    // so writing the file is never timed.
    static const RecordFile file;
    return file;
}

class PointFile : public Persistence {
public:
    PointFile() {
        setKeywords(benchKeywords);
        setFileType("POINTS", 1, 0);
    }
};

void BM_KeywordReader(benchmark::State& state) {
    const RecordFile& file = recordFile();
    double sum = 0.0;
    for (auto _ : state) {
        // A new reader each round puts set-up and opening inside the timing, as the floor does
        // with its ifstream.
        PointFile reader;
        if (reader.startLoad(file.path) != 0) {
            state.SkipWithError("cannot open the generated file");
            return;
        }
        int64_t records = 0;
        while (reader.readLine(true, true)) {
            // Starts again for each record; the loop never moves it, so reaching five different
            // fields relies on getDouble advancing it.
            int index = 1;
            for (int i = 0; i < 5; ++i)
                sum += reader.getDouble(index);
            ++records;
        }
        // The BEGIN line must not be counted as a record, or the total would be 1,000,001 and the
        // row would end in an error.
        if (records != RECORDS || reader.readFailed()) {
            state.SkipWithError("the reader stopped early");
            return;
        }
        reader.endLoad();
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(state.iterations() * file.bytes);
    state.SetItemsProcessed(state.iterations() * RECORDS);
}
BENCHMARK(BM_KeywordReader)->Unit(benchmark::kMillisecond);

// The floor: the same file through std::getline and strtod.
void BM_GetlineStrtodFloor(benchmark::State& state) {
    const RecordFile& file = recordFile();
    double sum = 0.0;
    for (auto _ : state) {
        std::ifstream in(file.path);
        std::string line;
        std::getline(in, line);  // BEGIN line
        int64_t records = 0;
        while (std::getline(in, line)) {
            const char* p = line.c_str();
            // Stops at the space after the keyword, or at the terminator on a line without one;
            // strtod skips the space itself.
            while (*p && *p != ' ')
                ++p;
            for (int i = 0; i < 5; ++i) {
                char* end;
                sum += std::strtod(p, &end);
                // Each number starts where the last one ended; if nothing converts, end equals p
                // and the loop still finishes after five tries.
                p = end;
            }
            ++records;
        }
        if (records != RECORDS) {
            state.SkipWithError("the floor loop stopped early");
            return;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(state.iterations() * file.bytes);
    state.SetItemsProcessed(state.iterations() * RECORDS);
}
BENCHMARK(BM_GetlineStrtodFloor)->Unit(benchmark::kMillisecond);

}  // namespace
