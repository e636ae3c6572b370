// Guard that keeps a named log scope open for the lifetime of a block.
#pragma once

#include <string>

class Logger;

class LogScope {
public:
    LogScope(Logger* logInstance, const std::string& name, int lvl = -1);
    ~LogScope();
    LogScope(const LogScope&) = delete;
    LogScope& operator=(const LogScope&) = delete;

    // Closes the scope now; answers its name, or "" when already closed.
    std::string end();

private:
    Logger* log;
    bool done;
};
