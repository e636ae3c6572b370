// The pair reader of ASCII DXF files: a file is a sequence of pairs of
// lines, a group code and its value. The reading state (stream, current
// pair, the names already reported as not supported) is program-wide, so
// one drawing is read at a time, to completion, on the main thread; every
// DXF class reads through it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

class DXF_entity;

class DXF_reader {
public:
    // A line longer than this ends the read with a message naming it.
    static constexpr size_t maxLineLength = size_t(1) << 20;

    // Starts reading a new stream: nothing read yet, no end seen.
    static void beginReading(FILE* in);
    static FILE* getStream() { return stream; }
    // DXF's binary form begins with this sentinel of 22 bytes.
    static constexpr char binarySentinel[] = "AutoCAD Binary DXF\r\n\x1a";
    static constexpr size_t binarySentinelLength = sizeof binarySentinel;
    static_assert(binarySentinelLength == 22, "the sentinel ends with its NUL");
    // Whether the stream begins with the binary sentinel; nothing is taken
    // from what the pairs read.
    static bool beginsBinary();

    // Reads the next pair into code and value; 1 at the end of input (the
    // end of the stream, a line over the cap, or any read after the pair
    // (0, "EOF")), else 0.
    static int readPair();
    // True once the pair (0, "EOF") is current, or a read reported the end
    // of input (the current pair is then (0, "EOF") as well), so that every
    // reading loop ends.
    static bool atEnd() { return ended || endMarkSeen; }
    // Remembers the reading position, and goes back there: the pairs read
    // in between are read again (kept in memory, so that any stream will
    // do, seekable or not).
    static void savePosition();
    static void restorePosition();

    // Creates and reads the entity named by the current value; null for an
    // entity that is not supported (reported once per run by name), whose
    // pairs are passed over.
    static DXF_entity* processEntity();

    // The current pair.
    static int code;
    static std::string value;
    static bool valueIs(const char* text) { return value == text; }
    // The value as numbers: an int clamped to the int range (0 without a
    // number), a double as strtod reads it, a hexadecimal 64-bit handle
    // (saturated).
    static int valueInt();
    static double valueDouble();
    static float valueFloat() { return static_cast<float>(valueDouble()); }
    static std::uint64_t valueHandle();
    // Number of the last line read (1 for the first).
    static long getLineNumber() { return lineNumber; }

    // Logs the message (at the reader's verbose level) the first time this
    // key comes up in the run; true when it was new.
    static bool reportOnce(const std::string& key, const std::string& message);
    static bool wasReported(const std::string& key);

private:
    // 0 a line in `line`, 1 the end of input.
    static int readLine(std::string& line);
    // Marks the end of input; 1.
    static int finish();

    static FILE* stream;
    // The pairs read since savePosition; those from replayAt on are read
    // again before the stream.
    static std::vector<std::pair<int, std::string>> recorded;
    static bool recording;
    static size_t replayAt;
    // The stream has nothing more (its end, or a line over the cap).
    static bool streamDone;
    // Lines come from the stream in large reads.
    static constexpr size_t bufferSize = 1 << 16;
    static char buffer[bufferSize];
    static size_t bufferAt;
    static size_t bufferEnd;
    static int toInt(const std::string& text);
    static long lineNumber;
    static bool ended;
    static bool endMarkSeen;
};
