#include "dxf/DXF_reader.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>

#include "dxf/DXF_3DFACE.h"
#include "dxf/DXF_ARC.h"
#include "dxf/DXF_INSERT.h"
#include "dxf/DXF_LINE.h"
#include "dxf/DXF_LWPOLYLINE.h"
#include "dxf/DXF_POLYLINE.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"

int DXF_reader::code = 0;
std::string DXF_reader::value;
FILE* DXF_reader::stream = nullptr;
std::vector<std::pair<int, std::string>> DXF_reader::recorded;
bool DXF_reader::recording = false;
size_t DXF_reader::replayAt = 0;
bool DXF_reader::streamDone = false;
char DXF_reader::buffer[DXF_reader::bufferSize];
size_t DXF_reader::bufferAt = 0;
size_t DXF_reader::bufferEnd = 0;
long DXF_reader::lineNumber = 0;
bool DXF_reader::ended = false;
bool DXF_reader::endMarkSeen = false;

namespace {

// The names (and other keys) already reported in this run.
std::set<std::string>& reported() {
    static std::set<std::string> names;
    return names;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// The entity kinds the reader draws, by their DXF names.
struct EntityKind {
    const char* name;
    DXF_entity* (*create)();
};
template <class T>
DXF_entity* make() {
    return new T;
}
const EntityKind entityKinds[] = {
    {"LINE", &make<DXF_LINE>},         {"ARC", &make<DXF_ARC>},
    {"POLYLINE", &make<DXF_POLYLINE>}, {"3DFACE", &make<DXF_3DFACE>},
    {"INSERT", &make<DXF_INSERT>},     {"LWPOLYLINE", &make<DXF_LWPOLYLINE>},
};

}  // namespace

void DXF_reader::beginReading(FILE* in) {
    stream = in;
    code = 0;
    value.clear();
    recorded.clear();
    recording = false;
    replayAt = 0;
    lineNumber = 0;
    bufferAt = 0;
    bufferEnd = 0;
    streamDone = in == nullptr;
    ended = false;
    endMarkSeen = false;
}

bool DXF_reader::beginsBinary() {
    if (!stream || lineNumber != 0 || bufferAt != 0)
        return false;
    // The first block is read now; the lines take it from the buffer.
    while (bufferEnd < binarySentinelLength) {
        const size_t got = std::fread(buffer + bufferEnd, 1, sizeof buffer - bufferEnd, stream);
        if (got == 0)
            break;
        bufferEnd += got;
    }
    // The sentinel's last byte is its string's terminating NUL.
    return bufferEnd >= binarySentinelLength &&
           std::memcmp(buffer, binarySentinel, binarySentinelLength) == 0;
}

int DXF_reader::readLine(std::string& line) {
    line.clear();
    if (streamDone || !stream)
        return 1;
    bool any = false;
    for (;;) {
        if (bufferAt == bufferEnd) {
            bufferAt = 0;
            bufferEnd = std::fread(buffer, 1, sizeof buffer, stream);
            if (bufferEnd == 0)
                break;
        }
        any = true;
        const char* start = buffer + bufferAt;
        const size_t available = bufferEnd - bufferAt;
        const char* newline = static_cast<const char*>(std::memchr(start, '\n', available));
        const size_t length = newline ? static_cast<size_t>(newline - start) : available;
        if (line.size() + length > maxLineLength + 1) {
            LogScope scope(&theLog(), "DXF_reader::readPair", 1);
            theLog() << "DXF line " << (lineNumber + 1) << " is longer than "
                     << static_cast<unsigned long>(maxLineLength)
                     << " bytes: reading stops there" << complete;
            streamDone = true;
            return 1;
        }
        line.append(start, length);
        bufferAt += length;
        if (newline) {
            ++bufferAt;
            break;
        }
    }
    if (!any) {
        streamDone = true;
        return 1;
    }
    ++lineNumber;
    // The value is the whole line less its end and surrounding blanks.
    size_t end = line.size();
    while (end > 0 && isBlank(line[end - 1]))
        --end;
    size_t start = 0;
    while (start < end && isBlank(line[start]))
        ++start;
    if (start > 0 || end < line.size())
        line.assign(line, start, end - start);
    return 0;
}

int DXF_reader::finish() {
    ended = true;
    code = 0;
    value = "EOF";
    return 1;
}

int DXF_reader::readPair() {
    // Nothing after the end mark belongs to the drawing.
    if (endMarkSeen || ended)
        return finish();
    if (replayAt < recorded.size()) {
        code = recorded[replayAt].first;
        value = recorded[replayAt].second;
        ++replayAt;
        if (!recording && replayAt == recorded.size()) {
            recorded.clear();
            replayAt = 0;
        }
    } else {
        static std::string codeLine;
        if (readLine(codeLine))
            return finish();
        code = toInt(codeLine);
        if (readLine(value))
            return finish();
        if (recording) {
            recorded.emplace_back(code, value);
            replayAt = recorded.size();
        }
    }
    if (code == 0 && value == "EOF")
        endMarkSeen = true;
    return 0;
}

void DXF_reader::savePosition() {
    // Pairs still to be replayed stay ahead of the new position.
    recorded.erase(recorded.begin(), recorded.begin() + static_cast<long>(replayAt));
    replayAt = 0;
    recording = true;
}

void DXF_reader::restorePosition() {
    recording = false;
    replayAt = 0;
    // The end, when it was reached since, lies ahead again.
    endMarkSeen = false;
    ended = false;
}

int DXF_reader::valueInt() { return toInt(value); }

int DXF_reader::toInt(const std::string& text) {
    // As atoi reads it (leading number, 0 without one), clamped to the
    // int range instead of overflowing.
    const long number = std::strtol(text.c_str(), nullptr, 10);
    return number > INT_MAX ? INT_MAX : number < INT_MIN ? INT_MIN : static_cast<int>(number);
}

double DXF_reader::valueDouble() {
    // from_chars reads the common forms several times faster than strtod,
    // with the same rounding; what it does not take (a leading '+', a
    // value out of range, no number) strtod reads as atof would.
    const char* first = value.data();
    const char* last = first + value.size();
    double number = 0.0;
    const std::from_chars_result read = std::from_chars(first, last, number);
    if (read.ec == std::errc() && read.ptr != first)
        return number;
    return std::strtod(value.c_str(), nullptr);
}

std::uint64_t DXF_reader::valueHandle() {
    return static_cast<std::uint64_t>(std::strtoull(value.c_str(), nullptr, 16));
}

bool DXF_reader::reportOnce(const std::string& key, const std::string& message) {
    if (!reported().insert(key).second)
        return false;
    theLog() << message << complete;
    return true;
}

bool DXF_reader::wasReported(const std::string& key) { return reported().count(key) != 0; }

DXF_entity* DXF_reader::processEntity() {
    for (const EntityKind& kind : entityKinds) {
        if (value == kind.name) {
            DXF_entity* entity = kind.create();
            entity->read(0);
            return entity;
        }
    }
    if (!wasReported(value)) {
        LogScope scope(&theLog(), "DXF_reader::processEntity", 2);
        reportOnce(value, value + " not supported.");
    }
    while (readPair() == 0 && code != 0) {
    }
    return nullptr;
}
