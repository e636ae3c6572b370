// Gathers the bytes one console client sends into whole Tcl scripts, so
// that a script split by the network or longer than one read is evaluated
// once, whole.
//
// A script ends at a newline where everything since the previous script
// forms complete Tcl commands (Tcl's own parser decides), so the same
// stream yields the same scripts however it was cut. Text after the last
// such newline that is complete by itself is a script too once the reader
// says nothing more has arrived for now: a final newline is not needed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class ScriptCollector {
public:
    // Longest script collected; a longer one is refused.
    static constexpr std::size_t maxScriptBytes = std::size_t(16) << 20;

    // Adds received bytes. False once the unfinished script is longer
    // than maxScriptBytes (the collector then holds nothing).
    bool append(const char* data, std::size_t size);
    // Moves every finished script, in order, to the end of scripts.
    // drained: all that has arrived so far has been read.
    void takeScripts(std::vector<std::string>& scripts, bool drained);

    // Bytes received but not yet part of a finished script.
    const std::string& pending() const { return text; }
    bool overflowed() const { return overflow; }
    void clear();

private:
    std::string text;
    bool overflow = false;
};
