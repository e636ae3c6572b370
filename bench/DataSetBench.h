// Pieces shared by the data-set benchmarks: the 1024 x 768 off-screen
// frame, the heap in use, the scratch folder for generated files, and the
// floors of a load (a bare read, a bare getline + strtod parse).
#pragma once

#include "utilities/LargeArrayAllocator.h"

#include "PbufferContext.h"
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace datasetbench {

struct Frame {
    PbufferContext pbuffer{1024, 768};
    bool ok = pbuffer.ok();
    Frame() {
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

inline Frame& frame() {
    static Frame made;
    return made;
}

// The heap and the large arrays mapped beside it.
inline size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd + largeArrayBytesInUse();
}

// $TMPDIR, or /tmp.
inline std::string scratchFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && folder[0] ? folder : "/tmp";
}

inline void bareRead(benchmark::State& state, const std::string& file, long items) {
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        FILE* in = std::fopen(file.c_str(), "r");
        size_t total = 0, got;
        while (in && (got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
            total += got;
        if (in)
            std::fclose(in);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * items);
}

inline void bareParse(benchmark::State& state, const std::string& file, long items) {
    for (auto _ : state) {
        FILE* in = std::fopen(file.c_str(), "r");
        char* line = nullptr;
        size_t capacity = 0;
        double sum = 0;
        while (in && getline(&line, &capacity, in) > 0) {
            char* at = line;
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
        if (in)
            std::fclose(in);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * items);
}

}  // namespace datasetbench
