// gpsd's gpsdecode as the peer of the feed benchmarks: the time to decode
// a file of sentences in a separate process writing to /dev/null.
#pragma once

#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

// Runs `gpsdecode <options>` over the file once per iteration; items are
// the file's sentences. Skips when gpsdecode is not installed.
inline void runGpsdecode(benchmark::State& state, const std::string& file, const char* options,
                         long sentences) {
    if (std::system("command -v gpsdecode >/dev/null 2>&1") != 0) {
        state.SkipWithError("gpsdecode (Debian package gpsd-clients) is not installed");
        return;
    }
    const std::string command =
        std::string("gpsdecode ") + options + " < '" + file + "' > /dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("gpsdecode failed");
    state.SetItemsProcessed(state.iterations() * sentences);
}
