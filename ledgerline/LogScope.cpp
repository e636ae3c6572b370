/*
 * Opens a scope on a logger at construction and closes it once, through end() or the destructor,
 * whichever comes first. The logger is not owned and must outlive the guard.
 */
#include "ledgerline/LogScope.h"

#include <cstdio>

#include "ledgerline/LogSafe.h"

#include "ledgerline/Logger.h"

LogScope::LogScope(Logger* logInstance, const std::string& name, int lvl)
    : log(logInstance), done(false) {
    if (!log) {
        std::fprintf(stderr, "ERROR: LogScope '%s' opened without a logger\n",
                     logEntryText(name).c_str());
        done = true;
        return;
    }
    const int count = log->getStateDepth();
    if (!log->pushState(name, lvl)) {
        // The logger refused (and reported) the scope: nothing to close later.
        done = true;
        return;
    }
    if (count + 1 != log->getStateDepth())
        std::fprintf(stderr, "ERROR: LogScope '%s' did not open exactly one scope\n",
                     logEntryText(name).c_str());
}

LogScope::~LogScope() { end(); }

std::string LogScope::end() {
    if (done)
        return "";
    // Set before the pop, so that the destructor after an early end() does not close an enclosing
    // scope.
    done = true;
    return log->popState();
}
