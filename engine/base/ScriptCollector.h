// Gathers the bytes one console client sends into whole Tcl scripts, so
// that a script split by the network or longer than one read is evaluated
// once, whole.
//
// A script ends at a newline where everything since the previous script
// forms complete Tcl commands (Tcl's own parser decides), so the same
// stream yields the same scripts however it was cut: a command whose line
// has not ended waits for its newline, however long the pause before the
// rest. Only when the client has closed is what is left (commands
// without a final newline, finished or not) a script of its own.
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
    // closed: the client has closed, so nothing more will come.
    void takeScripts(std::vector<std::string>& scripts, bool closed);

    // Bytes received but not yet part of a finished script.
    const std::string& pending() const { return text; }
    bool overflowed() const { return overflow; }
    void clear();

private:
    std::string text;
    bool overflow = false;
};
