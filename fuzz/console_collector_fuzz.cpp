// The console's script collector fed a byte stream cut at points the input
// chooses: it must give the same scripts as the whole stream, and once the
// client has closed they must be the stream, byte for byte.
//
// Input: one byte of cut seed, then the stream.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/base/ScriptCollector.h"

namespace {

std::vector<std::string> collect(const std::string& stream, std::uint32_t seed, bool cut,
                                 std::string& rest) {
    ScriptCollector collector;
    std::vector<std::string> scripts;
    std::size_t at = 0;
    while (at < stream.size()) {
        std::size_t piece = stream.size() - at;
        if (cut) {
            seed = seed * 1103515245u + 12345u;
            piece = 1 + (seed >> 16) % (piece < 64 ? piece : 64);
        }
        if (!collector.append(stream.data() + at, piece))
            std::abort();  // far below the cap
        collector.takeScripts(scripts, false);
        at += piece;
    }
    rest = collector.pending();
    collector.takeScripts(scripts, true);
    // Once the client has closed, whatever was left is a script too.
    if (!collector.pending().empty())
        std::abort();
    return scripts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 65536)
        return 0;
    const std::uint32_t seed = data[0];
    const std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string wholeRest;
    std::string cutRest;
    const std::vector<std::string> whole = collect(stream, seed, false, wholeRest);
    const std::vector<std::string> pieces = collect(stream, seed, true, cutRest);
    if (whole != pieces || wholeRest != cutRest)
        std::abort();
    std::string joined;
    for (const std::string& script : whole) {
        if (script.empty())
            std::abort();
        joined += script;
    }
    // The scripts are the stream, byte for byte.
    if (joined != stream)
        std::abort();
    return 0;
}
