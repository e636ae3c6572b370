// Reading text files line by line without ever holding the viewer: the
// file is opened without blocking (a folder, FIFO or device is refused),
// read in chunks, and a line not yet ended waits for the rest unless the
// caller takes a last line without its end. A line longer than the limit
// is skipped whole, so that its tail is never read as a line of its own.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

class LineFeed {
public:
    enum class Result {
        Line,  // a whole line (its end cut off)
        Wait,  // nothing whole yet: the file may grow
        End    // at the end, nothing left
    };

    // Lines longer than lineLimit characters (line end not counted) are
    // skipped. With takeUnended, a last line without line end counts once
    // the file's end is reached; otherwise it waits.
    LineFeed(std::size_t lineLimit, bool takeUnended);
    // Without takeUnended: a last line without line end counts once the
    // file has not grown for this many seconds (a finished file's last
    // line); what the file gains after it, up to its next line end, is
    // the rest of that line and is dropped, with a word on stderr naming
    // the file (a writer that paused mid-line). Negative (the default): it
    // waits for good.
    void setSettleSeconds(double seconds) { settleSeconds = seconds; }
    ~LineFeed();
    LineFeed(const LineFeed&) = delete;
    LineFeed& operator=(const LineFeed&) = delete;

    // Opens a regular file for reading; false when it cannot be opened or
    // is not a regular file. A feed already open is closed first.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return fd >= 0; }
    // Back to the file's start.
    void rewind();

    // The next line, NUL-terminated, valid until the next call.
    Result next(const char*& line, std::size_t& length);
    // The number of lines skipped for being too long.
    std::size_t skippedLines() const { return skipped; }

private:
    // Whether the unended tail at the end has stood for the settle time.
    bool tailSettled();
    // Whether the bytes after a tail taken unended go on with its line
    // (said once on stderr) or merely end it.
    void checkTakenTail();

    std::size_t limit;
    bool takeUnended;
    int fd = -1;
    std::vector<char> buffer;
    std::size_t begin = 0, end = 0;
    // Inside a line too long: everything up to its line end goes.
    bool skipping = false;
    // Skipping the rest of a tail taken unended: nothing but its line end
    // has come yet.
    bool tailTaken = false;
    std::string path;
    std::size_t skipped = 0;
    double settleSeconds = -1.0;
    // The unended last line seen at the end: its length, and since when
    // the file has held it without growing.
    std::size_t heldTail = 0;
    std::chrono::steady_clock::time_point heldSince;
};

// One line of at most lineLimit characters from a blocking file (a keyword
// file the loader opened): false at the end. A longer line is skipped
// whole and the next one read; a last line without line end counts.
bool readBoundedLine(FILE* in, std::string& line, std::size_t lineLimit);
