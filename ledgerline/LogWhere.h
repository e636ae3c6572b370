// A source location that can be inserted into a log message.
#pragma once

#include <string>

class LogWhere {
public:
    LogWhere(const std::string& file, int line, const std::string& function)
        : file(file), line(line), function(function) {}
    const std::string& getFile() const { return file; }
    int getLine() const { return line; }
    const std::string& getFunction() const { return function; }

private:
    std::string file;
    int line;
    std::string function;
};
