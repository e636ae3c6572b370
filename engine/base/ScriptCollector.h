// Gathers the bytes one console client sends into whole Tcl scripts, so
// that a script split by the network or longer than one read is evaluated
// once, whole.
//
// A script ends at a newline where everything since the previous script
// forms complete Tcl commands (Tcl's own parser decides), so the same
// stream yields the same scripts however it was cut. Commands without a
// final newline are a script once the client pauses after them (no more
// bytes follow at once) and they are complete: an unfinished command
// (an open brace, bracket or quote) waits for the rest, however long the
// pause. When the client has closed, what is left (finished or not) is a
// script of its own.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

class ScriptCollector {
public:
    // Longest script collected; a longer one is refused.
    static constexpr std::size_t maxScriptBytes = std::size_t(16) << 20;

    // Adds received bytes. False once the unfinished script is longer
    // than maxScriptBytes (the collector then holds nothing).
    bool append(const char* data, std::size_t size);
    // What follows the bytes received so far.
    enum Sender {
        Sending,  // more may come at once: only lines that have ended count
        Paused,   // nothing more came for a while: complete commands count
        Closed,   // nothing more will come: everything counts
    };
    // Moves every finished script, in order, to the end of scripts.
    void takeScripts(std::vector<std::string>& scripts, Sender sender);
    // Finds the scripts finished so far and keeps them, in order, for
    // nextScript: a reader that stops taking halfway loses none.
    void finishScripts(Sender sender);
    // The oldest finished script kept; false when none is kept.
    bool nextScript(std::string& script);
    std::size_t finishedCount() const { return finished.size(); }

    // Bytes received but not yet part of a finished script.
    const std::string& pending() const { return text; }
    bool overflowed() const { return overflow; }
    void clear();

private:
    std::string text;
    bool overflow = false;
    std::deque<std::string> finished;
};
