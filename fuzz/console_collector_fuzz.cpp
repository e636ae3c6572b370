// The console's script collector fed a byte stream cut at points the input
// chooses: it must give the same scripts as the whole stream, and once the
// client has closed they must be the stream, byte for byte. Fed again with
// a pause after every piece, the scripts are the stream too, and each one
// taken before the close is complete Tcl. Taken one at a time by a reader
// that takes a few after each piece, they are the same scripts again.
//
// Input: one byte of cut seed, then the stream.
#include <tcl.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/base/ScriptCollector.h"

namespace {

enum Feed { Whole, Cut, CutWithPauses, CutTakenSlowly };

std::vector<std::string> collect(const std::string& stream, std::uint32_t seed, Feed feed,
                                 std::string& rest) {
    ScriptCollector collector;
    std::vector<std::string> scripts;
    std::size_t at = 0;
    while (at < stream.size()) {
        std::size_t piece = stream.size() - at;
        if (feed != Whole) {
            seed = seed * 1103515245u + 12345u;
            piece = 1 + (seed >> 16) % (piece < 64 ? piece : 64);
        }
        if (!collector.append(stream.data() + at, piece))
            std::abort();  // far below the cap
        if (feed == CutTakenSlowly) {
            collector.finishScripts(ScriptCollector::Sending);
            std::string script;
            for (std::uint32_t take = (seed >> 8) % 3; take > 0 && collector.nextScript(script); --take)
                scripts.push_back(script);
        } else {
            collector.takeScripts(scripts, ScriptCollector::Sending);
        }
        if (feed == CutWithPauses) {
            const std::size_t before = scripts.size();
            collector.takeScripts(scripts, ScriptCollector::Paused);
            collector.takeScripts(scripts, ScriptCollector::Paused);
            if (scripts.size() > before + 1)
                std::abort();  // a pause ends one script at most
        }
        at += piece;
    }
    for (const std::string& script : scripts)
        if (!Tcl_CommandComplete(script.c_str()) && script.find('\0') == std::string::npos)
            std::abort();
    rest = collector.pending();
    collector.takeScripts(scripts, ScriptCollector::Closed);
    // Once the client has closed, whatever was left is a script too.
    if (!collector.pending().empty())
        std::abort();
    return scripts;
}

std::string joined(const std::vector<std::string>& scripts) {
    std::string all;
    for (const std::string& script : scripts) {
        if (script.empty())
            std::abort();
        all += script;
    }
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 65536)
        return 0;
    const std::uint32_t seed = data[0];
    const std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string wholeRest;
    std::string cutRest;
    std::string pausedRest;
    const std::vector<std::string> whole = collect(stream, seed, Whole, wholeRest);
    const std::vector<std::string> pieces = collect(stream, seed, Cut, cutRest);
    const std::vector<std::string> paused = collect(stream, seed, CutWithPauses, pausedRest);
    std::string slowRest;
    const std::vector<std::string> slow = collect(stream, seed, CutTakenSlowly, slowRest);
    if (whole != pieces || wholeRest != cutRest || whole != slow || slowRest != wholeRest)
        std::abort();
    // The scripts are the stream, byte for byte.
    if (joined(whole) != stream || joined(paused) != stream)
        std::abort();
    return 0;
}
