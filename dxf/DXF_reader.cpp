#include "dxf/DXF_reader.h"

#include <cerrno>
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
long DXF_reader::lineNumber = 0;
bool DXF_reader::ended = false;
bool DXF_reader::endMarkSeen = false;

namespace {

// The names (and other keys) already reported in this run.
std::set<std::string>& reported() {
    static std::set<std::string> names;
    return names;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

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
    streamDone = in == nullptr;
    ended = false;
    endMarkSeen = false;
}

int DXF_reader::readLine(std::string& line) {
    line.clear();
    if (streamDone || !stream)
        return 1;
    char chunk[4096];
    bool any = false;
    while (std::fgets(chunk, sizeof chunk, stream)) {
        any = true;
        const size_t length = std::strlen(chunk);
        const bool whole = length > 0 && chunk[length - 1] == '\n';
        if (line.size() + length > maxLineLength + 2) {
            LogScope scope(&theLog(), "DXF_reader::readPair", 1);
            theLog() << "DXF line " << (lineNumber + 1) << " is longer than "
                     << static_cast<unsigned long>(maxLineLength)
                     << " bytes: reading stops there" << complete;
            streamDone = true;
            return 1;
        }
        line.append(chunk, length);
        if (whole)
            break;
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
        const long number = std::strtol(codeLine.c_str(), nullptr, 10);
        code = number > INT_MAX ? INT_MAX : number < INT_MIN ? INT_MIN : static_cast<int>(number);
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

int DXF_reader::valueInt() {
    const long number = std::strtol(value.c_str(), nullptr, 10);
    return number > INT_MAX ? INT_MAX : number < INT_MIN ? INT_MIN : static_cast<int>(number);
}

double DXF_reader::valueDouble() { return std::strtod(value.c_str(), nullptr); }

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
    LogScope scope(&theLog(), "DXF_reader::processEntity", 2);
    for (const EntityKind& kind : entityKinds) {
        if (value == kind.name) {
            DXF_entity* entity = kind.create();
            entity->read(0);
            return entity;
        }
    }
    reportOnce(value, value + " not supported.");
    while (readPair() == 0 && code != 0) {
    }
    return nullptr;
}
