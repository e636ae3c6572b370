/*
 * Decides for each line from a sender and kind whether to write it or only count it, using one map
 * entry per pair. say() asks admit() first, writes what it allows, then reports counts whose
 * interval has ended. Both share nextDue, a lower bound on the next report that makes
 * tellLeftOut() cheap to call often; 0 means nothing is waiting.
 */
#include "ledgerline/RepeatLimiter.h"

#include <time.h>

#include <cstdlib>
#include <iostream>

#include "ledgerline/LogSafe.h"
#include "ledgerline/Logger.h"

namespace {

// The monotonic clock does not jump when the wall clock is set, which would stretch or cut the
// intervals.
double steadySeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

// The sender that new senders share once every entry is taken.
const char* const otherSenders = "other senders";

}  // namespace

RepeatLimiter& RepeatLimiter::shared() {
    // Never destroyed: lines may come from static objects torn down late.
    // What is left out when the program ends is told of then.
    static RepeatLimiter* limiter = [] {
        auto* made = new RepeatLimiter;
        // atexit takes a plain function without captures, so the limiter is fetched again through
        // shared().
        std::atexit([] { shared().tellLeftOut(true); });
        return made;
    }();
    return *limiter;
}

std::string RepeatLimiter::networkSender(const std::string& host, unsigned port,
                                         unsigned receivingPort) {
    return host + ":" + std::to_string(port) + " to port " + std::to_string(receivingPort);
}

void RepeatLimiter::setClock(ClockFunction clock) { clockFunction = clock; }

void RepeatLimiter::reset() {
    entries.clear();
    leftOutTotal = 0;
    nextDue = 0.0;
}

// An entry of the log is subject to the log's level and verbosity; a line to std::cerr is not.
void RepeatLimiter::write(Destination where, const std::string& line) {
    if (where == Destination::Log)
        theLog() << line << complete;
    else
        std::cerr << line << "\n";
}

std::string RepeatLimiter::leftOutLine(const Key& key, const Entry& entry) {
    return logSafe(key.first) + ": " + std::to_string(entry.leftOut) + " more like \"" +
           logSafe(entry.lastText) + "\" left out";
}

// Drops just the entries that admit() would start anew anyway. One with a count still to tell is
// kept, however old, or that count would be lost.
bool RepeatLimiter::makeRoom(double now) {
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->second.leftOut == 0 && now - it->second.lastSeen >= interval)
            it = entries.erase(it);
        else
            ++it;
    }
    return entries.size() < maxEntries;
}

// One line a second from t = 0: those at 0 to 9 are written, those at 10 to 18 counted, and the
// one at 19 is written with "9 more like it", as 19 - 9 is no longer below the interval.
bool RepeatLimiter::admit(const std::string& sender, const char* kind, const std::string& text,
                          std::string& line, Destination where) {
    const double now = clockFunction ? clockFunction() : steadySeconds();
    Key key(sender, kind ? kind : "");
    auto found = entries.find(key);
    if (found == entries.end()) {
        if (entries.size() >= maxEntries && !makeRoom(now))
            key.first = otherSenders;
        // Under the shared name this may find an existing entry, which emplace then returns
        // unchanged. The map can thus exceed maxEntries by one shared entry a kind.
        found = entries.emplace(key, Entry()).first;
    }
    Entry& entry = found->second;
    // A sender quiet for an interval, with nothing left to tell of, starts
    // anew: a later fault shows its first lines again.
    if (entry.written > 0 && entry.leftOut == 0 && now - entry.lastSeen >= interval)
        entry.written = 0;
    entry.lastSeen = now;
    entry.where = where;
    if (entry.written >= firstLines && now - entry.lastWritten < interval) {
        ++entry.leftOut;
        ++leftOutTotal;
        entry.lastText = text.substr(0, keptText);
        const double due = entry.lastWritten + interval;
        if (nextDue == 0.0 || due < nextDue)
            nextDue = due;
        line.clear();
        return false;
    }
    // What the outside sent is written with its control bytes escaped.
    line = logSafe(text);
    if (entry.leftOut > 0)
        line += " (" + std::to_string(entry.leftOut) + " more like it from " + logSafe(key.first) +
                " left out before it)";
    // True for the tenth line alone: written stops at firstLines, so the notice is not repeated
    // until the sender starts anew.
    if (entry.written + 1 == firstLines)
        line += " (more like it from " + logSafe(key.first) + ": one line each " +
                std::to_string(static_cast<int>(interval)) + " s)";
    if (entry.written < firstLines)
        ++entry.written;
    entry.leftOut = 0;
    entry.lastWritten = now;
    return true;
}

void RepeatLimiter::say(const std::string& sender, const char* kind, const std::string& text,
                        Destination where) {
    std::string line;
    if (admit(sender, kind, text, line, where))
        write(where, line);
    // Comes after admit(), so that a line written now carries its own count instead of a separate
    // report preceding it.
    tellLeftOut();
}

void RepeatLimiter::tellLeftOut(bool all) {
    if (nextDue == 0.0)
        return;
    const double now = clockFunction ? clockFunction() : steadySeconds();
    if (now < nextDue && !all)
        return;
    // Cleared, then rebuilt below as the earliest end among the entries still waiting.
    nextDue = 0.0;
    for (auto& [key, entry] : entries) {
        if (entry.leftOut == 0)
            continue;
        if (all || now - entry.lastWritten >= interval) {
            write(entry.where, leftOutLine(key, entry));
            entry.leftOut = 0;
            // The report counts as the interval's one line, so the next line of this kind may be
            // held back again.
            entry.lastWritten = now;
            continue;
        }
        const double due = entry.lastWritten + interval;
        if (nextDue == 0.0 || due < nextDue)
            nextDue = due;
    }
}
