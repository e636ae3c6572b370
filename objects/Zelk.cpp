// The terrain tile's data: its registration, the ZELK keyword file, its
// arrays and normals, its queries and its sub-commands. Drawing is in
// ZelkDraw.cpp.

#include "objects/Zelk.h"

#include <tcl.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>

#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/scene/ObjectSuccession.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"
#include "engine/scene/AddressLookup.h"
#include "engine/base/ProgramWide.h"
#include "engine/base/ScriptNumber.h"
#include "kelp/Xml.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "engine/events/CategoryNodes.h"
#include "engine/pose/ConversionMethod.h"
#include "engine/pose/ConversionTarget.h"
#include "engine/scene/Scene3D.h"
#include "objects/ConversionGrid.h"
#include "objects/DynamicTides.h"
#include "utilities/DottedAddress.h"
#include "objects/QNV_Data.h"
#include "textures/TextureMap.h"

namespace {

// A word's position here is the index that parseKeyword switches on and that SHAPE stores, so the
// order must agree with the enumerators, and a new keyword needs both. The null ends the table.
const char* const zelkKeywords[] = {"PROJECT",   "LOCAL_ORIGIN", "REVERSED_XY",        "DEGRADATION",
                                    "ON",        "OFF",          "COLS_ROWS",          "CELLSIZE",
                                    "SHAPE",     "FULLGRID",     "PARTIAL",            "USE_ALTERNATE_DATA",
                                    "OFFSET",    "BINARY",       "SHADE_EXAGGERATION", nullptr};

const char* const zelkMenu =
    "{{Attributes} {attribute panel show} {} {} {Hide} hide {show} show {Wireframe} {wireframe 1} "
    "{Solid} {wireframe 0} {Allow Edit} {edit 1} {DisallowEdit} {edit 0} {Goto} goto {hud on} {hud 1} "
    "{hud off} {hud 0} {Fuse} fuse {Restore holes} restore {Rubberband} {rubberband} }";

ObjectTypeInfo* zelkType = nullptr;

void raiseObjectChanged() {
    if (InputMediator* internal = InputMediator::getInternal())
        internal->trigger(objectChangedEvent());
}

std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Numbers of a text data section, read in large blocks: the C "%f"
// conversion is far too slow for grids of millions of values.
class NumberReader {
public:
    // The file is borrowed and not closed here. Blocks are read ahead, so once a reader has been
    // used the file's own position may lie past the last number it gave, and nothing else should
    // read on from there.
    explicit NumberReader(FILE* in) : in(in) {}

    // False at the end of the data or on a word that is no number.
    bool next(float& value) {
        const char* word = nextWord();
        if (!word)
            return false;
        const std::from_chars_result got = std::from_chars(word, wordEnd, value);
        // from_chars leaves value unset for a number beyond a float's range, so strtof settles it:
        // 1e50 becomes infinity, which readTextRows then refuses, while 1e-60 becomes 0 and is
        // accepted.
        if (got.ec == std::errc::result_out_of_range && got.ptr == wordEnd) {
            value = std::strtof(std::string(word, wordEnd).c_str(), nullptr);
            return true;
        }
        if (got.ec != std::errc() || got.ptr != wordEnd) {
            // A leading '+' is a number to "%f" but not to from_chars.
            char* end = nullptr;
            const std::string text(word, wordEnd);
            value = std::strtof(text.c_str(), &end);
            return end && *end == '\0' && end != text.c_str();
        }
        return true;
    }
    bool next(int& value) {
        const char* word = nextWord();
        if (!word)
            return false;
        if (*word == '+')
            ++word;
        const std::from_chars_result got = std::from_chars(word, wordEnd, value);
        return got.ec == std::errc() && got.ptr == wordEnd;
    }

private:
    // Skips blanks, refilling as needed; null means that no word is left. The word lies in buffer,
    // bounded by wordEnd and without a terminating null, so it must be used between the two
    // pointers and before the next call, which may move or overwrite it.
    const char* nextWord() {
        for (;;) {
            while (pos < length && isBlank(buffer[pos]))
                ++pos;
            if (pos < length)
                break;
            if (!refill(0))
                return nullptr;
        }
        size_t end = pos;
        for (;;) {
            while (end < length && !isBlank(buffer[end]))
                ++end;
            if (end < length || atEnd)
                break;
            // The word runs past the block: keep it and read on.
            const size_t kept = end - pos;
            if (kept >= sizeof(buffer) / 2)
                break;  // no number is that long; it fails as a word
            std::memmove(buffer, buffer + pos, kept);
            pos = 0;
            length = kept;
            if (!refill(kept))
                break;
            end = kept;
        }
        const char* word = buffer + pos;
        wordEnd = buffer + end;
        pos = end;
        return word;
    }
    // keep is the number of bytes at the start of buffer that must survive. With 0 the buffer
    // starts over; otherwise length already equals it and the new bytes go behind. A read that
    // brings nothing, at the end of the file or on an error, sets atEnd for good.
    bool refill(size_t keep) {
        if (atEnd)
            return false;
        if (keep == 0)
            pos = length = 0;
        const size_t got = std::fread(buffer + length, 1, sizeof(buffer) - length, in);
        if (got == 0) {
            atEnd = true;
            return false;
        }
        length += got;
        return true;
    }
    static bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

    FILE* in;
    char buffer[1 << 16];
    size_t pos = 0, length = 0;
    bool atEnd = false;
    const char* wordEnd = nullptr;
};

// Bytes left in the file after the current position; -1 when unknown.
long long bytesLeft(FILE* in) {
    // A pipe or other stream that is no regular file has no known size; readData then skips its
    // size checks and relies on the reading itself to notice an early end.
    struct stat info;
    const long here = std::ftell(in);
    if (here < 0 || fstat(fileno(in), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return static_cast<long long>(info.st_size) - here;
}

bool readLittleInt(FILE* in, int32_t& value) {
    unsigned char bytes[4];
    if (std::fread(bytes, 1, 4, in) != 4)
        return false;
    // Built by shifts from the lowest byte up, so a host of either byte order gets the same
    // number: bytes 2 1 0 0 give 2 + 256 = 258.
    value = static_cast<int32_t>(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                                 uint32_t(bytes[3]) << 24);
    return true;
}

bool readLittleFloats(FILE* in, float* values, size_t count) {
    if (count == 0)
        return true;
    if (std::fread(values, sizeof(float), count, in) != count)
        return false;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    for (size_t i = 0; i < count; ++i) {
        uint32_t bits;
        std::memcpy(&bits, values + i, 4);
        bits = __builtin_bswap32(bits);
        std::memcpy(values + i, &bits, 4);
    }
#endif
    return true;
}

}  // namespace

// One setting for all tiles. While true, normals are stored for an exaggeration of 1 and without
// the shade factor; while false, computeNormals works both in, and a change of either calls it
// again.
bool Zelk::normalsOnTheFly = true;
int Zelk::drawMode = FOOTPRINT;
float Zelk::interactivityHint = 0.5f;

Zelk::Zelk(bool realTime) : Object(true, 0x201), realTimeEnabled(realTime) {
    setFileType("ZELK", 1, 1);
    setKeywords(zelkKeywords);
}

Zelk::~Zelk() {
    // A tile freed without being deleted first (never in a scene) still
    // gives back what follows it.
    if (!isMarkedForDeletion())
        leaveWhatFollows();
    declareDead();
}

Object* Zelk::create() { return new Zelk(false); }

void Zelk::registerType() {
    if (!zelkType)
        zelkType = ObjectTypeRegistry::registerType("Zelk", "zelk", &Zelk::create, zelkMenu);
}

ObjectTypeInfo* Zelk::getTypeInfo() { return zelkType; }

// --- arrays ---

int Zelk::allocateArrays(bool filled) {
    const size_t cells = size_t(rows) * size_t(cols);
    try {
        // Fresh, unfilled memory: the old arrays go first.
        decltype(normals)().swap(normals);
        // A level normal put off for the old grid must not be written into the new one.
        levelNormalsPending = false;
        normals.resize(cells * 3);
        // Row pointers into the one block: row r starts r * cols cells in, times 3 for the x, y
        // and z of a normal. They hold only until the vector is resized, so the two are made
        // together.
        normalRows.resize(rows);
        for (int r = 0; r < rows; ++r)
            normalRows[r] = normals.data() + size_t(r) * cols * 3;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "Can't allocate Normals array! Buy more ram!\n");
        return 1;
    }
    try {
        decltype(heights)().swap(heights);
        // A height of 0 marks a cell without data. With filled false the memory is left unset, so
        // the caller has to write every cell itself.
        if (filled)
            heights.assign(cells, 0.0f);
        else
            heights.resize(cells);
        heightRows.resize(rows);
        for (int r = 0; r < rows; ++r)
            heightRows[r] = heights.data() + size_t(r) * cols;
        dataChanged();
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "Can't allocate heights array! Buy more ram!\n");
        return 1;
    }
    try {
        rowStart.assign(rows, 0);
        rowEnd.assign(rows, cols);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "Can't allocate heights array! Buy more ram!\n");
        return 1;
    }
    if (realTimeEnabled) {
        try {
            handlers.clear();
            handlers.resize(cells);
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "Can't allocate handler array! Buy more ram!\n");
            return 1;
        }
    }
    if (useAlternateData) {
        try {
            alternateData.assign(cells, 0.0f);
            alternateRows.resize(rows);
            for (int r = 0; r < rows; ++r)
                alternateRows[r] = alternateData.data() + size_t(r) * cols;
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "Can't allocate data array! Buy more ram!\n");
            return 1;
        }
    }
    return 0;
}

// Turns the error code into an exception, so a load or a conversion stops at once instead of
// writing into arrays that are not there.
void Zelk::allocateForLoad(bool filled) {
    if (allocateArrays(filled) != 0)
        throw std::bad_alloc();
}

// Swapped with empty vectors, since clear would keep the memory. Afterwards heights is empty,
// which the height and data queries and updateCell test first, so a tile whose load failed answers
// that it has no data, though rows and cols keep their numbers.
void Zelk::releaseArrays() {
    decltype(heights)().swap(heights);
    dataChanged();
    std::vector<float*>().swap(heightRows);
    std::vector<float>().swap(alternateData);
    std::vector<float*>().swap(alternateRows);
    decltype(normals)().swap(normals);
    levelNormalsPending = false;
    std::vector<int16_t*>().swap(normalRows);
    std::vector<int>().swap(rowStart);
    std::vector<int>().swap(rowEnd);
    decltype(handlers)().swap(handlers);
}

// Reads the position, so the origin must be set before the call; bottom and top are taken as
// given. With x 100, 20 columns of 5 reach from w 100 to e 200.
void Zelk::setBoundsFromOrigin(double bottom, double top) {
    double origin[3];
    copyPosition(origin);
    bounds.w = origin[0];
    bounds.e = origin[0] + double(cols) * cellSize;
    bounds.s = origin[1];
    bounds.n = origin[1] + double(rows) * cellSize;
    bounds.b = bottom;
    bounds.t = top;
}

// The factor getHeight applies to origin and height together. A tile without a posable state, or
// with a scale of 0, counts as 1.
double Zelk::tileScale() {
    PosableStateBase* posable = getPosableState();
    const double s = posable ? posable->getScale(PoseMask::CURRENT | PoseMask::SCALE) : 1.0;
    return s == 0.0 ? 1.0 : s;
}

void Zelk::init(int newRows, int newCols, double newCellSize, bool alternate) {
    double origin[3];
    copyPosition(origin);
    std::fprintf(stderr, "Initializing ZELK with %d rows and %d columns at %f, %f\n", newRows, newCols,
                 origin[0], origin[1]);
    cols = newCols;
    rows = newRows;
    shape = FULLGRID;
    cellSize = static_cast<float>(newCellSize);
    useAlternateData = alternate;
    if (allocateArrays())
        return;
    setBoundsFromOrigin(0.0, 0.0);
    computeNormals(normalsOnTheFly ? 1.0f : Object::getHeightExaggeration(), 80, true);
}

// --- real-time layer ---

void Zelk::setCellHandler(QNV_DataHandler* handler, int column, int row) {
    // Owned from the first line, so a handler for a cell outside the grid, or for a tile without a
    // real-time layer, is deleted rather than leaked. A null handler empties the cell's slot.
    std::unique_ptr<QNV_DataHandler> owned(handler);
    if (handlers.empty() || column < 0 || row < 0 || column >= cols || row >= rows)
        return;
    handlers[size_t(row) * cols + column] = std::move(owned);
    handlersChanged = true;
}

// The cell must have a handler. With 10 columns, cell 23 is row 2, column 3. A missing height
// clears the cell and a missing value becomes 0; only a changed height is reported back.
bool Zelk::playCell(size_t cell, double time) {
    QNV_DataHandler* handler = handlers[cell].get();
    const int r = int(cell / size_t(cols)), c = int(cell % size_t(cols));
    const bool changed = updateCell(c, r, handler->heightAt(time), true);
    if (useAlternateData) {
        const float a = handler->valueAt(time);
        setAlternateValue(c, r, std::isnan(a) ? 0.0f : a);
    }
    return changed;
}

void Zelk::Idle(double time) {
    Object::Idle(time);
    if (!realTimeEnabled || handlers.empty())
        return;
    // Nothing new and, for untimed handlers, nothing the time can change:
    // the grid already shows every estimate.
    if (playedBack && !handlersChanged && (!handlersTimed || time == lastPlaybackTime))
        return;
    bool changed = false;
    if (playedBack && !handlersChanged && !std::isnan(time) && !std::isnan(lastPlaybackTime)) {
        // Only the time moved: a cell's estimate changes only where one of
        // its records lies between the two times.
        if (!recordTimesValid) {
            // Built on the first time-only step after a full replay and kept until the next one:
            // the time of each handler's records with their cell, sorted so that a step visits
            // only the records it passes.
            recordTimes.clear();
            for (size_t cell = 0; cell < handlers.size(); ++cell)
                if (const QNV_DataHandler* handler = handlers[cell].get())
                    for (size_t k = 0, n = handler->historySize(); k < n; ++k)
                        recordTimes.push_back({handler->recordTime(k), uint32_t(cell)});
            std::sort(recordTimes.begin(), recordTimes.end(),
                      [](const TimedCell& a, const TimedCell& b) { return a.time < b.time; });
            recordTimesValid = true;
        }
        const double low = std::min(time, lastPlaybackTime), high = std::max(time, lastPlaybackTime);
        // The range leaves out low and takes in high. Going from 10 to 20 replays the cell of a
        // record at 20 but not of one at 10, and going back from 20 to 10 picks the same cells. A
        // cell met twice is simply worked out again for the same time.
        auto at = std::upper_bound(recordTimes.begin(), recordTimes.end(), low,
                                   [](double t, const TimedCell& e) { return t < e.time; });
        for (; at != recordTimes.end() && at->time <= high; ++at)
            changed |= playCell(at->cell, time);
    } else {
        handlersChanged = false;
        recordTimesValid = false;
        recordTimes.clear();
        for (size_t cell = 0; cell < handlers.size(); ++cell)
            if (handlers[cell])
                changed |= playCell(cell, time);
    }
    playedBack = true;
    lastPlaybackTime = time;
    if (changed) {
        if (ObjectCollection* parent = getParent())
            parent->invalidateBBox();
        raiseObjectChanged();
    }
}

// Rebuilds one normal after an edit from the cell, its north and its east neighbour, so c + 1 and
// r + 1 must lie in the grid; updateCell checks that before each call.
void Zelk::repairNormal(int c, int r, float e) {
    const float* row = heightRows[r];
    const double v = row[c], vN = heightRows[r + 1][c], vE = row[c + 1];
    const double dx = (v - vE) * e, dy = (v - vN) * e, size = cellSize;
    const double len = std::sqrt(size * size + dx * dx + dy * dy);
    int16_t* out = normalRows[r] + 3 * c;
    if (!std::isfinite(len) || !(len > 0.0)) {
        // No slope to be had from heights out of reach: straight up.
        out[0] = out[1] = 0;
        out[2] = 32767;
        return;
    }
    out[0] = static_cast<int16_t>(std::trunc(32767.0 * dx / len));
    out[1] = static_cast<int16_t>(std::trunc(32767.0 * dy / len));
    out[2] = static_cast<int16_t>(std::trunc(32767.0 * size / len));
}

void Zelk::copyNormal(int c, int r, const Zelk* from, int fc, int fr) {
    // A neighbour without arrays of that reach leaves the normal alone.
    if (!from || !from->hasHeights() || fc < 0 || fr < 0 || fc >= from->cols || fr >= from->rows)
        return;
    const int16_t* source = from->normalRow(fr) + 3 * fc;
    std::copy(source, source + 3, normalRows[r] + 3 * c);
}

// z is an absolute height, while the grid stores heights above the tile's origin. The result tells
// whether the stored height changed, from which Idle decides on an event. A NaN z is ignored
// unless clearWhenMissing is set, which turns the cell to 0.
bool Zelk::updateCell(int c, int r, double z, bool clearWhenMissing) {
    if (heights.empty() || c < 0 || r < 0 || c >= cols || r >= rows)
        return false;
    float& cell = heightRows[r][c];
    if (std::isnan(z)) {
        if (!clearWhenMissing || cell == 0.0f)
            return false;
        if (cell > 0.0f)
            dataChanged();
        cell = 0.0f;
        return true;
    }
    const float value = static_cast<float>(z - getPositionAxis(2));
    if (cell == value)
        return false;
    // Only a height above 0 is data. Going from 3 to 5 leaves the outline of the data as it was;
    // going from 0 to 3, or from 3 to -3, alters it, so only then is the change announced.
    if ((cell > 0.0f) != (value > 0.0f))
        dataChanged();
    cell = value;
    // Level normals were only noted, not written. They must be in the array before single ones are
    // repaired, or a later fill would overwrite the repairs.
    if (levelNormalsPending)
        fillLevelNormals();
    bounds.t = std::max(bounds.t, double(value));
    bounds.b = std::min(bounds.b, double(value));
    const float e = normalsOnTheFly ? 1.0f : Object::getHeightExaggeration();
    // A height enters three normals: its own, that of the cell to the south, which sees it as
    // north, and that of the cell to the west, which sees it as east. Each is repaired only where
    // both its neighbours are inside the grid.
    if (r > 0 && c < cols - 1)
        repairNormal(c, r - 1, e);
    if (c > 0 && r < rows - 1)
        repairNormal(c - 1, r, e);
    if (r < rows - 1 && c < cols - 1)
        repairNormal(c, r, e);
    // A cell on the north or east border lacks a neighbour for its own slope. It takes the normal
    // of the adjoining tile's first row or column, or without such a tile that of a cell just
    // inside this grid; the corner asks the north tile first.
    const Zelk* north = northNeighbour.get();
    const Zelk* east = eastNeighbour.get();
    if (r == rows - 1 && c == cols - 1) {
        if (north)
            copyNormal(c, r, north, c, 0);
        else if (east)
            copyNormal(c, r, east, 0, r);
        else
            copyNormal(c, r, this, c, r - 1);
    } else if (r == rows - 1) {
        if (north)
            copyNormal(c, r, north, c, 0);
        else
            copyNormal(c, r, this, c, r - 1);
    } else if (c == cols - 1) {
        if (east)
            copyNormal(c, r, east, 0, r);
        else
            copyNormal(c, r, this, c - 1, r);
    }
    return true;
}

// Raises the stored heights by what the origin loses, so absolute heights stay: with origin -5 a
// stored 3 means -2, and at origin -8 it becomes 6. Cells at 0 have no data and stay 0. A newZ
// that is higher, equal or NaN does nothing.
void Zelk::lowerOrigin(double newZ) {
    const double oldZ = getPositionAxis(2);
    if (!(newZ < oldZ))
        return;
    const float by = static_cast<float>(oldZ - newZ);
    // Hidden values keep their magnitude's meaning: both move away from 0.
    for (float& v : heights)
        if (v > 0.0f)
            v += by;
        else if (v < 0.0f)
            v -= by;
    if (bounds.t > 0.0)
        bounds.t += by;
    if (bounds.b > 0.0)
        bounds.b += by;
    setPositionXYZ(getPositionAxis(0), getPositionAxis(1), newZ);
    // The next step replays every cell against the new origin.
    handlersChanged = true;
}

// --- normals ---

void Zelk::fillLevelNormals() const {
    levelNormalsPending = false;
    int16_t* out = normalRows.empty() ? nullptr : normalRows[0];
    for (size_t i = 0; out && i < normals.size(); i += 3)
        std::copy(levelNormal, levelNormal + 3, out + i);
}

// The normal of the plane through a cell and its north and east neighbours, scaled to 32767. With
// cell size 4, e 1, a drop of 3 to the east and none to the north, the length is 5 and the normal
// 19660, 0, 26213. In precomputed mode a shadeExaggeration of 2 halves z to 13106, so the slope is
// shaded as if steeper.
void Zelk::slopeNormal(double h, double hN, double hE, float e, int16_t* out) const {
    const double size = cellSize;
    const double dx = (h - hE) * e, dy = (h - hN) * e;
    const double len = std::sqrt(size * size + dx * dx + dy * dy);
    if (!std::isfinite(len) || !(len > 0.0)) {
        out[0] = out[1] = 0;
        out[2] = 32767;
        return;
    }
    double nz = 32767.0 * size / len;
    if (!normalsOnTheFly)
        nz /= shadeExaggeration;
    out[0] = static_cast<int16_t>(std::trunc(32767.0 * dx / len));
    out[1] = static_cast<int16_t>(std::trunc(32767.0 * dy / len));
    // A shadeExaggeration under 1 lengthens z: 0.5 on level ground gives 65534, which does not fit
    // an int16_t, so it is held at 32767.
    out[2] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, std::trunc(nz))));
}

// e multiplies the height differences, and progressStart is where the reported percentage begins.
// flat is the caller's promise that every height is 0; a grid with data passed as flat would be
// shaded as level ground. Neighbouring tiles are read for the seam, so the normals along it
// reflect what those tiles hold at this moment.
void Zelk::computeNormals(float e, int progressStart, bool flat) {
    if (heights.empty())
        return;
    // Every normal is written below (or made level again).
    levelNormalsPending = false;
    auto normalOf = [&](double h, double hN, double hE, int16_t* out) { slopeNormal(h, hN, hE, e, out); };
    if (rows < 2 || cols < 2) {
        // Too small for a slope: every cell faces straight up.
        for (size_t i = 0; i < normals.size(); i += 3) {
            normals[i] = normals[i + 1] = 0;
            normals[i + 2] = 32767;
        }
        return;
    }
    // Neighbouring tiles a script may have deleted are left out.
    const Zelk* eastTile = eastNeighbour.get();
    const Zelk* northTile = northNeighbour.get();
    const size_t cells = size_t(rows) * size_t(cols);
    const unsigned hardware = std::thread::hardware_concurrency();
    const int bands = cells < (size_t(1) << 20) ? 1 : static_cast<int>(std::clamp(hardware, 1u, 8u));
    // Rounded up, so that the bands cover all rows but the top one: 9 such rows in 4 bands give 3
    // each, the bands start at 0, 3 and 6, and the fourth finds nothing left and is not started.
    // Below 1048576 cells a single band does the work without threads.
    const int perBand = (rows - 1 + bands - 1) / bands;
    const int firstEnd = std::min(rows - 1, perBand);
    if (flat && !eastTile && !northTile) {
        // Every cell of a level grid at 0 with no neighbour to reach has
        // the same normal: computed once, with the same progress reports.
        normalOf(0.0, 0.0, 0.0, levelNormal);
        // The array stays unwritten until fillLevelNormals is called, which spares a large new
        // grid one pass over its memory.
        levelNormalsPending = true;
        for (int r = 0; r < firstEnd; r += 256)
            updateProgress(double(r) * bands * (100 - progressStart) / rows + progressStart);
        return;
    }
    auto rowNormals = [&](int r) {
        const float* row = heightRows[r];
        const float* north = heightRows[r + 1];
        int16_t* out = normalRows[r];
        // Magnitudes, because a negative height is a hidden cell that still keeps its height: the
        // slopes around it stay as if it were shown.
        for (int c = 0; c + 1 < cols; ++c)
            normalOf(std::fabs(row[c]), std::fabs(north[c]), std::fabs(row[c + 1]), out + 3 * c);
        // The last column has no cell to its east. The neighbouring tile's first column stands in
        // where it has that row; otherwise the normal just to the west is copied, which is why the
        // loop comes first.
        const int last = cols - 1;
        if (eastTile && eastTile->hasHeights() && r < eastTile->rows)
            normalOf(std::fabs(row[last]), std::fabs(north[last]), std::fabs(eastTile->heightRows[r][0]),
                     out + 3 * last);
        else
            std::copy(out + 3 * (last - 1), out + 3 * last, out + 3 * last);
    };
    // Rows are independent: large grids share them out among threads in
    // bands, the calling thread taking the first band and the progress.
    std::vector<std::thread> helpers;
    for (int b = 1; b < bands; ++b) {
        const int first = b * perBand, end = std::min(rows - 1, first + perBand);
        if (first >= end)
            break;
        try {
            helpers.emplace_back([&rowNormals, first, end] {
                for (int r = first; r < end; ++r)
                    rowNormals(r);
            });
        } catch (const std::system_error&) {
            // No thread to be had: this thread does the band.
            for (int r = first; r < end; ++r)
                rowNormals(r);
        }
    }
    for (int r = 0; r < firstEnd; ++r) {
        rowNormals(r);
        // Only the calling thread reports, so its own band stands for the whole. With 4001 rows, 4
        // bands and a start of 80, row 512 reports 512 * 4 * 20 / 4001 + 80, about 90.
        if (r % 256 == 0)
            updateProgress(double(r) * bands * (100 - progressStart) / rows + progressStart);
    }
    // The helpers use rowNormals and the locals it captured by reference, so they must end before
    // this function does. The top row below also copies from row top - 1, which one of them may
    // have written.
    for (std::thread& helper : helpers)
        helper.join();
    const int top = rows - 1;
    const float* row = heightRows[top];
    int16_t* out = normalRows[top];
    for (int c = 0; c < cols; ++c) {
        // The top row looks across to the first row of the northern tile. Its last cell would need
        // a height to the east as well, so that corner, like a cell without a northern height,
        // copies the normal one row below.
        if (northTile && northTile->hasHeights() && c < cols - 1 && c < northTile->cols)
            normalOf(std::fabs(row[c]), std::fabs(northTile->heightRows[0][c]), std::fabs(row[c + 1]),
                     out + 3 * c);
        else
            std::copy(normalRows[top - 1] + 3 * c, normalRows[top - 1] + 3 * c + 3, out + 3 * c);
    }
}

void Zelk::setHeightExaggeration(float factor) {
    Object::setHeightExaggeration(factor);
    if (!heights.empty() && !normalsOnTheFly)
        computeNormals(factor, 80);
}

// --- keyword file ---

int Zelk::Load() { return Object::Load(); }

// The result steers the reading of the header: 0 for a line taken in, 1 for one that is refused,
// -1 when a conversion has already supplied the data.
int Zelk::parseKeyword(int index, char** words) {
    const int count = getNumFields();
    switch (index) {
    case COLS_ROWS: {
        // Sizes are checked before anything is made for them.
        const long long c = count > 1 ? std::strtoll(words[1], nullptr, 10) : 0;
        const long long r = count > 2 ? std::strtoll(words[2], nullptr, 10) : 0;
        // Each size is tested alone before the two are multiplied, which keeps a pair of huge
        // numbers from wrapping round to a small count. A missing or unreadable word counts as 0
        // and is refused.
        if (c < 1 || r < 1 || size_t(c) > MAX_CELLS || size_t(r) > MAX_CELLS || size_t(c) * size_t(r) > MAX_CELLS) {
            std::fprintf(stderr, "Invalid COLS_ROWS %s %s in %s: at least one by one and at most %zu cells\n",
                         count > 1 ? words[1] : "", count > 2 ? words[2] : "", leafOf(getFileName()).c_str(),
                         MAX_CELLS);
            return 1;
        }
        cols = static_cast<int>(c);
        rows = static_cast<int>(r);
        return 0;
    }
    case CELLSIZE: {
        const double size = count > 1 ? std::strtod(words[1], nullptr) : 0.0;
        // Tested after the narrowing to float: 1e-60 is above 0 as a double but 0 as a float, and
        // the queries divide by the stored one.
        const float stored = static_cast<float>(size);
        if (!std::isfinite(stored) || stored <= 0.0f) {
            std::fprintf(stderr, "Invalid CELLSIZE %s in %s: a finite size above 0 is needed\n",
                         count > 1 ? words[1] : "", leafOf(getFileName()).c_str());
            return 1;
        }
        cellSize = stored;
        return 0;
    }
    case SHAPE:
        // The reading and writing of rows test for FULLGRID alone; whatever else is stored here is
        // treated as partial rows with a column range each.
        shape = keywordIndex(count > 1 ? words[1] : nullptr, true);
        return 0;
    case USE_ALTERNATE_DATA:
        useAlternateData = true;
        // With USE_ALTERNATE_DATA OFFSET 10 a partial text row's 3 is held as 13, and
        // writeKeywords and getHeight take the 10 off again.
        if (count > 2 && std::strcmp(words[1], "OFFSET") == 0)
            alternateOffset = static_cast<float>(std::strtod(words[2], nullptr));
        return 0;
    case BINARY:
        binary = 1;
        return 0;
    case SHADE_EXAGGERATION: {
        const float value = count > 1 ? static_cast<float>(std::strtod(words[1], nullptr)) : 0.0f;
        if (!std::isfinite(value) || value == 0.0f) {
            std::fprintf(stderr, "Invalid SHADE_EXAGGERATION in %s: a finite value other than 0 is needed\n",
                         leafOf(getFileName()).c_str());
            return 1;
        }
        shadeExaggeration = value;
        return 0;
    }
    case PROJECT: {
        if (count < 3) {
            std::fprintf(stderr, "Wrong format for PROJECT line.  Should be\n");
            std::fprintf(stderr, "PROJECT <projection> <conversion-method> <args...>\n");
            return 1;
        }
        // Without the named projection the conversion takes the scene's
        // (or the grid's UTM zone).
        const int chosen = Object::parseKeyword(index, words);
        if (chosen > 1)
            return chosen;
        // The method's name follows the projection, unless CENTER and three more words come
        // between: in PROJECT p CENTER 1 2 3 m 7 the name m is word 6 and 7 its argument, while in
        // PROJECT p m 7 the name is word 2.
        const int nameField = std::strcmp(words[2], "CENTER") == 0 ? 6 : 2;
        const char* name = nameField < count && words[nameField] ? words[nameField] : "";
        ConversionMethod* method = findConversionMethod(name);
        if (!method) {
            std::fprintf(stderr, "Cannot find conversion method %s\n", name);
            return 1;
        }
        for (int i = nameField + 1; i < count; ++i)
            if (words[i])
                method->addArgument(words[i]);
        return convertFollowingGrid(*method);
    }
    default:
        return Object::parseKeyword(index, words);
    }
}

// What a conversion needs of a tile, answered from the tile's header.
class ZelkConversion : public ConversionTarget {
public:
    explicit ZelkConversion(Zelk& tile) : tile(tile) {}
    int targetCols() const override { return tile.cols; }
    int targetRows() const override { return tile.rows; }
    float targetCellSize() const override { return tile.cellSize; }
    size_t maxCells() const override { return Zelk::MAX_CELLS; }
    int allocateTarget(int newCols, int newRows, float newCellSize) override {
        tile.cols = newCols;
        tile.rows = newRows;
        tile.cellSize = newCellSize;
        tile.shape = Zelk::FULLGRID;
        // Throws when memory runs out, so 0 is the only value returned. The cells start at 0, so
        // those a conversion does not write remain holes.
        tile.allocateForLoad(true);
        return 0;
    }
    float* targetRow(int row) override { return tile.heightRows[row]; }
    bool centreGiven(double centre[3]) override {
        if (!tile.isLocalOriginFixed())
            return false;
        tile.copyPosition(centre);
        return true;
    }
    ProjectionSpec* sceneProjection() override {
        Scene3D* scene = Scene3D::instance();
        return scene ? scene->getCurrentProjection() : nullptr;
    }
    void adoptProjection(ProjectionSpec* projection) override {
        tile.setProjection(projection);
        if (Scene3D* scene = Scene3D::instance())
            scene->setProjection(projection, false);
    }
    void placeConverted(double bottom, double top, double x, double y, double z) override {
        // The position goes first, because the bounds are measured from it.
        tile.setPositionXYZ(x, y, z);
        tile.setBoundsFromOrigin(bottom, top);
    }

private:
    Zelk& tile;
};

// A name is looked for in the conversion category first and then from the root, with a leading dot
// added if it lacks one: utm becomes .utm. Something found that is not a conversion method gives
// null, like a name not found.
ConversionMethod* Zelk::findConversionMethod(const char* name) {
    Addressable* item = nullptr;
    if (DottedAddress* conversion = CategoryNodes::conversion())
        item = conversion->findItem(name);
    if (!item && name[0])
        item = DottedAddress::root()->findItem(name[0] == '.' ? name : std::string(".") + name);
    return dynamic_cast<ConversionMethod*>(item);
}

// Loads the source grid that follows in the tile's own file, projects it into this tile and ends
// the header. The grid has the file only while it loads and is detached before the outcome is
// looked at, so a failed load lets go of it too.
int Zelk::convertFollowingGrid(ConversionMethod& method) {
    ConversionGrid grid;
    grid.attachFile(*this);
    const int loaded = grid.load();
    grid.detachFile();
    if (loaded != 0)
        return 1;
    std::fprintf(stderr, "Converting to ZELK...\n");
    setProgressTitle("Projecting...");
    ZelkConversion target(*this);
    const int result = method.convert(target, grid, getProjection());
    hideProgress();
    if (result != 0) {
        // A method can fail after it has called allocateTarget; the half-made grid is dropped so
        // that the tile holds no data.
        releaseArrays();
        return 1;
    }
    converted = true;
    // The header ends here: the converted grid is the tile's data.
    return -1;
}

// The base class reads the header, and a PROJECT line in it may already have brought the whole
// grid; then only the view position and the normals remain. Otherwise the rows follow and readData
// takes them, and if that fails the arrays are released.
int Zelk::readFrom(FILE* in) {
    LogScope scope(&theLog(), "readFrom", 2);
    // Lowered for each reading, or a tile once converted would skip the data of the next file.
    converted = false;
    if (Object::readFrom(in) != 0)
        return 1;
    if (converted) {
        computeViewPosition();
        setProgressTitle("Calculating normals...");
        computeNormals(normalsOnTheFly ? 1.0f : Object::getHeightExaggeration(), 80);
        return 0;
    }
    if (rows < 1 || cols < 1 || cellSize <= 0.0f) {
        std::fprintf(stderr, "%s: the header needs COLS_ROWS and CELLSIZE before its data\n",
                     leafOf(getFileName()).c_str());
        return 1;
    }
    theLog() << "loading..." << complete;
    showProgress();
    const int result = readData(in);
    hideProgress();
    if (result != 0) {
        releaseArrays();
        return 1;
    }
    return 0;
}

int Zelk::readData(FILE* in) {
    // The least the data can take: a file that claims more cells than it
    // can hold fails before anything is allocated for them.
    const size_t cells = size_t(rows) * size_t(cols);
    const long long left = bytesLeft(in);
    // The shortest text is one digit and one blank a cell, with none after the last: 2 rows of 3
    // take 2 * 6 - 1 = 11 bytes, or 24 in binary. A partial row takes at least its range: two
    // 4-byte integers, or 0 0 and a line end.
    size_t needed;
    if (shape == FULLGRID)
        needed = binary ? cells * 4 : cells * 2 - 1;
    else
        needed = binary ? size_t(rows) * 8 : size_t(rows) * 4 - 1;
    if (left >= 0 && size_t(left) < needed) {
        // The row in which the data must run out.
        const size_t perRow = shape == FULLGRID ? (binary ? size_t(cols) * 4 : size_t(cols) * 2) : (binary ? 8 : 4);
        const size_t row = std::min(size_t(rows) - 1, (size_t(left) + 1) / perRow);
        std::fprintf(stderr, "Data of %s ends early in row %zu of %d: the file is too short for %d rows of %d columns\n",
                     leafOf(getFileName()).c_str(), row, rows, rows, cols);
        return 1;
    }
    // A partial grid's rows may hold few values, yet its cells are made
    // for every column: a width past the bytes left is refused before the
    // grid is made for it. A bound on what a file's claim can make us
    // allocate, so a valid but sparse grid that wide is refused too.
    if (shape != FULLGRID && left >= 0 && (long long)cols > left + 1) {
        std::fprintf(stderr, "%s: %d columns cannot be in the %lld bytes of its partial rows\n",
                     leafOf(getFileName()).c_str(), cols, left);
        return 1;
    }
    // A full grid's reading sets every cell or fails.
    allocateForLoad(shape != FULLGRID);
    const int result = binary ? readBinaryRows(in) : readTextRows(in);
    if (result != 0)
        return result;

    double minimum = 1.0e8, maximum = -1.0e8;
    for (float v : heights) {
        // Magnitudes again, so that hidden cells count in the range; cells at 0 hold nothing and
        // are left out.
        const double m = std::fabs(v);
        if (m > 0.0) {
            minimum = std::min(minimum, m);
            maximum = std::max(maximum, m);
        }
    }
    // A grid without a single value has the range 0 to 0, not the seeds.
    if (maximum < minimum)
        minimum = maximum = 0.0;
    // The order matters: computeViewPosition reads these bounds, and both need the finished
    // heights.
    setBoundsFromOrigin(minimum > 0.0 ? minimum : 0.0, maximum);
    computeViewPosition();
    std::fflush(stdout);
    theLog() << "Calculating normals..." << complete;
    setProgressTitle("Calculating normals...");
    computeNormals(normalsOnTheFly ? 1.0f : Object::getHeightExaggeration(), 80);
    return 0;
}

int Zelk::readTextRows(FILE* in) {
    // One reader serves all rows, since it holds the block read ahead; a new one for each row
    // would lose those numbers.
    NumberReader numbers(in);
    const std::string leaf = leafOf(getFileName());
    auto endedEarly = [&](int r) {
        std::fprintf(stderr, "Data of %s ends early (or holds a word that is no number) in row %d of %d\n",
                     leaf.c_str(), r, rows);
        return 1;
    };
    auto notFinite = [&](int r, int c) {
        std::fprintf(stderr, "%s holds a value that is not finite at row %d, column %d\n", leaf.c_str(), r, c);
        return 1;
    };
    for (int r = 0; r < rows; ++r) {
        float* row = heightRows[r];
        if (shape == FULLGRID) {
            for (int c = 0; c < cols; ++c) {
                if (!numbers.next(row[c]))
                    return endedEarly(r);
                if (!std::isfinite(row[c]))
                    return notFinite(r, c);
            }
        } else {
            int first = 0, end = 0;
            if (!numbers.next(first) || !numbers.next(end))
                return endedEarly(r);
            // Only the part inside the grid is kept: with 10 columns a row 8 12 is stored as 8 to
            // 10, and a row 5 2 as the empty range 5 to 5. The loop still runs over the range as
            // written, because its values are in the file either way.
            rowStart[r] = std::clamp(first, 0, cols);
            rowEnd[r] = std::clamp(end, rowStart[r], cols);
            for (long long c = first; c < end; ++c) {
                float value = 0.0f, alternate = 0.0f;
                if (!numbers.next(value) || (useAlternateData && !numbers.next(alternate)))
                    return endedEarly(r);
                if (!std::isfinite(value) || !std::isfinite(alternate))
                    return notFinite(r, static_cast<int>(c));
                if (c < 0 || c >= cols) {
                    // Read and dropped, so the values after it keep their columns.
                    std::fprintf(stderr, "Bad row or column value in file (%lld, %d)\n", c, r);
                    continue;
                }
                row[c] = value;
                if (useAlternateData)
                    alternateRows[r][c] = alternate + alternateOffset;
            }
        }
        // Reading takes the first 80 percent of the progress; the normals go on from there.
        if (r % 64 == 0)
            updateProgress(double(r) * 80 / rows);
    }
    return 0;
}

int Zelk::readBinaryRows(FILE* in) {
    const std::string leaf = leafOf(getFileName());
    auto endedEarly = [&](int r) {
        std::fprintf(stderr, "Binary data of %s ends early in row %d of %d\n", leaf.c_str(), r, rows);
        return 1;
    };
    for (int r = 0; r < rows; ++r) {
        float* row = heightRows[r];
        int first = 0, end = cols;
        if (shape != FULLGRID) {
            int32_t a = 0, b = 0;
            if (!readLittleInt(in, a) || !readLittleInt(in, b))
                return endedEarly(r);
            // Tested before the floats are read, because they go straight to row + first: a range
            // that left the row would write over other memory. Unlike the text form nothing is
            // clipped. An empty range such as 4 4 is allowed, and cells outside the range keep the
            // 0 they were allocated with.
            if (a < 0 || a > b || b > cols) {
                std::fprintf(stderr, "Binary data of %s has a bad column range %d to %d in row %d\n", leaf.c_str(),
                             a, b, r);
                return 1;
            }
            first = a;
            end = b;
            rowStart[r] = first;
            rowEnd[r] = end;
        }
        if (!readLittleFloats(in, row + first, size_t(end - first)))
            return endedEarly(r);
        // One branch-free pass over the row (all exponent bits set: not
        // finite); the cell is looked for only when there is one.
        uint32_t notFinite = 0;
        for (int c = first; c < end; ++c) {
            uint32_t bits;
            std::memcpy(&bits, row + c, 4);
            notFinite |= static_cast<uint32_t>((bits & 0x7f800000u) == 0x7f800000u);
        }
        for (int c = first; notFinite && c < end; ++c)
            if (!std::isfinite(row[c])) {
                std::fprintf(stderr, "%s holds a value that is not finite at row %d, column %d\n", leaf.c_str(),
                             r, c);
                return 1;
            }
        if (r % 64 == 0)
            updateProgress(double(r) * 80 / rows);
    }
    return 0;
}

int Zelk::writeKeywords(FILE* out) {
    std::fprintf(out, "%s %d %d\n", "COLS_ROWS", cols, rows);
    std::fprintf(out, "%s %f\n", "CELLSIZE", cellSize);
    const char* shapeWord = getKeyword(shape);
    std::fprintf(out, "%s %s\n", "SHAPE", shapeWord ? shapeWord : "PARTIAL");
    if (useAlternateData)
        std::fprintf(out, "%s %s %f\n", "USE_ALTERNATE_DATA", "OFFSET", alternateOffset);
    Object::writeKeywords(out);
    const bool full = shape == FULLGRID;
    for (int r = 0; r < rows && !heights.empty(); ++r) {
        const int first = full ? 0 : rowStart[r];
        const int end = full ? cols : rowEnd[r];
        // The end is not included: 3 5 is followed by the values of columns 3 and 4.
        if (!full)
            std::fprintf(out, "%d %d\n", first, end);
        for (int c = first; c < end; ++c) {
            if (useAlternateData)
                std::fprintf(out, "%f %f\n", heightRows[r][c], alternateRows[r][c] - alternateOffset);
            else
                std::fprintf(out, "%f\n", heightRows[r][c]);
        }
    }
    // The stream's error flag stays set once a write has failed, so one test at the end covers the
    // lines above.
    return std::ferror(out) ? 1 : 0;
}

// --- queries ---

void Zelk::computeViewPosition() {
    viewPosition[0] = (bounds.w + bounds.e) / 2.0;
    viewPosition[1] = (bounds.s + bounds.n) / 2.0;
    const double z = getHeight(viewPosition[0], viewPosition[1], nullptr, false);
    // Where the centre lies over a hole, the bottom of the bounds stands in for the missing
    // height.
    viewPosition[2] = z <= NO_VALUE ? bounds.b : z;
}

// Two ways to answer. With a record the nearest cell is given as it is: origin 100, cell size 10
// and x 126 make 2.6, so column 3, and record gets that cell's x, 130. Without one the height is
// interpolated and alternate is not looked at. NO_VALUE means that the grid has nothing to offer
// there.
float Zelk::getHeight(double x, double y, double* record, bool alternate) {
    if (heights.empty() || cellSize <= 0.0f)
        return static_cast<float>(NO_VALUE);
    double origin[3];
    copyPosition(origin);
    const double s = tileScale();
    double fx = (x - origin[0]) / cellSize, fy = (y - origin[1]) / cellSize;
    // Points far outside the grid must not reach an int conversion.
    if (!(std::fabs(fx) < 1e9 && std::fabs(fy) < 1e9))
        return static_cast<float>(NO_VALUE);
    if (record) {
        const int ix = static_cast<int>(fx + 0.5), iy = static_cast<int>(fy + 0.5);
        if (ix < 0 || iy < 0 || ix >= cols || iy >= rows || !(heightRows[iy][ix] > 0.0f) ||
            (alternate && !useAlternateData))
            return static_cast<float>(NO_VALUE);
        record[0] = ix * double(cellSize) + origin[0];
        record[1] = iy * double(cellSize) + origin[1];
        if (alternate)
            record[2] = alternateRows[iy][ix] - alternateOffset;
        else
            record[2] = (heightRows[iy][ix] + origin[2]) * s;
        return static_cast<float>(record[2]);
    }
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    fx -= ix;
    fy -= iy;
    // A point on the last column or row uses that line twice instead of one outside the grid: with
    // 4 columns fx 3.0 can be answered, while 3.5 would need column 4 and has no value.
    const int ix1 = (ix == cols - 1 && fx < 0.00001) ? ix : ix + 1;
    const int iy1 = (iy == rows - 1 && fy < 0.00001) ? iy : iy + 1;
    if (ix < 0 || iy < 0 || ix1 >= cols || iy1 >= rows)
        return static_cast<float>(NO_VALUE);
    const double h00 = heightRows[iy][ix], h10 = heightRows[iy][ix1], h01 = heightRows[iy1][ix],
                 h11 = heightRows[iy1][ix1];
    // All four corners must hold data although only three enter the result; hidden heights, being
    // negative, count as holes.
    if (!(h00 > 0 && h10 > 0 && h01 > 0 && h11 > 0))
        return static_cast<float>(NO_VALUE);
    const double g = 1.0 - fx;
    // The diagonal from h10 to h01 splits the square into two triangles. a is the height on that
    // diagonal at this x, b the height on the south or north side, and t leads from b to a. With
    // h00 1, h10 2, h01 3 and fx = fy = 0.25, a is 2.75, b 1.25 and t 1/3, which makes 1.75; h11
    // plays no part there.
    const double a = g * h01 + fx * h10;
    double b, t;
    if (fy < g) {
        b = g * h00 + fx * h10;
        t = g > 0 ? fy / g : 0.0;
    } else {
        b = g * h01 + fx * h11;
        t = fx > 0 ? (1.0 - fy) / fx : 0.0;
    }
    return static_cast<float>(((1.0 - t) * b + t * a + origin[2]) * s);
}

// A cell's own height above the origin, without interpolation or tileScale. 0 is the answer for a
// hole, a hidden cell or a point out of reach.
float Zelk::getCellHeight(double x, double y) {
    if (heights.empty() || cellSize <= 0.0f)
        return 0.0f;
    double origin[3];
    copyPosition(origin);
    const double fx = (x - origin[0]) / cellSize, fy = (y - origin[1]) / cellSize;
    if (!(fx > -1.0 && fy > -1.0 && fx < cols && fy < rows))
        return 0.0f;
    const int c = static_cast<int>(fx), r = static_cast<int>(fy);
    const float v = heightRows[r][c];
    return v > 0.0f ? static_cast<float>(origin[2] + v) : 0.0f;
}

namespace {

// A corner's cell index along one axis, floored (a corner up to a cell
// west or south of the grid lies outside it, not in its first cell), held
// within reach of an int.
long long cellOf(double v, double origin, double side) {
    // With origin 0 and side 10, -3 belongs to cell -1, where a plain cast would give 0.
    const double f = std::floor((v - origin) / side);
    return static_cast<long long>(std::clamp(std::isnan(f) ? 0.0 : f, -2e9, 2e9));
}

}  // namespace

bool Zelk::hasDataInRect(double x1, double y1, double x2, double y2) {
    if (heights.empty() || cellSize <= 0.0f)
        return false;
    double origin[3];
    copyPosition(origin);
    long long c0 = cellOf(x1, origin[0], cellSize), c1 = cellOf(x2, origin[0], cellSize);
    long long r0 = cellOf(y1, origin[1], cellSize), r1 = cellOf(y2, origin[1], cellSize);
    if (c0 > c1)
        std::swap(c0, c1);
    if (r0 > r1)
        std::swap(r0, r1);
    // Overlap is tested before the clamping, which would otherwise move a rectangle beyond the
    // grid onto its border cells.
    if (!(c1 >= 0 && c0 < cols && r1 >= 0 && r0 < rows))
        return false;
    c0 = std::max(0LL, c0);
    r0 = std::max(0LL, r0);
    c1 = std::min<long long>(cols - 1, c1);
    r1 = std::min<long long>(rows - 1, r1);
    for (long long r = r0; r <= r1; ++r)
        for (long long c = c0; c <= c1; ++c)
            if (heightRows[r][c] > 0.0f)
                return true;
    return false;
}

// Prepares a row of rectangles side by side for dataInRects. edges must hold count + 1 values,
// rectangle i lying between edges i and i + 1. A cell on a shared edge belongs to both: from
// origin 0, edges 0, 10, 20 on cells of 10 give columns 0 to 1 and 1 to 2.
void Zelk::rectColumns(const double* edges, int count, RectColumns& columns) {
    columns.reaches.assign(static_cast<std::size_t>(std::max(count, 0)), {1, 0});
    columns.first = cols;
    columns.last = -1;
    // An end before its start matches no pair of rows, so the first dataInRects after this cannot
    // answer from lastFound.
    columns.lastEndRow = columns.lastFirstRow - 1;
    if (count <= 0 || heights.empty() || cellSize <= 0.0f)
        return;
    double origin[3];
    copyPosition(origin);
    long long left = cellOf(edges[0], origin[0], cellSize);
    for (int i = 0; i < count; ++i) {
        const long long right = cellOf(edges[i + 1], origin[0], cellSize);
        const long long low = std::min(left, right), high = std::max(left, right);
        left = right;
        if (high < 0 || low >= cols)
            continue;
        const int a = int(std::max(0LL, low)), b = int(std::min<long long>(cols - 1, high));
        columns.reaches[std::size_t(i)] = {a, b};
        columns.first = std::min(columns.first, a);
        columns.last = std::max(columns.last, b);
    }
}

// Gives one answer per rectangle for the rows between y1 and y2. A call that falls on the same
// rows as the last one gets the stored answer without a look at the heights, so columns must be
// prepared anew by rectColumns after the heights change.
void Zelk::dataInRects(RectColumns& columns, double y1, double y2, std::vector<unsigned char>& found) {
    found.assign(columns.reaches.size(), 0);
    if (columns.first > columns.last || heights.empty() || cellSize <= 0.0f ||
        columns.last >= cols)
        return;
    const double south = getPositionAxis(1);
    long long r0 = cellOf(y1, south, cellSize), r1 = cellOf(y2, south, cellSize);
    if (r0 > r1)
        std::swap(r0, r1);
    if (!(r1 >= 0 && r0 < rows))
        return;
    r0 = std::max(0LL, r0);
    r1 = std::min<long long>(rows - 1, r1);
    if (r0 == columns.lastFirstRow && r1 == columns.lastEndRow) {
        found = columns.lastFound;
        return;
    }
    // The columns holding data in those rows, counted from the first: a
    // rectangle holds data when the count grows over its columns.
    const std::size_t span = std::size_t(columns.last - columns.first + 1);
    columns.any.assign(span, 0);
    for (long long r = r0; r <= r1; ++r) {
        const float* row = heightRows[std::size_t(r)] + columns.first;
        for (std::size_t c = 0; c < span; ++c)
            columns.any[c] |= row[c] > 0.0f;
    }
    // before[k] counts the columns with data among the first k. With first 2 and any 0 1 0 1 it is
    // 0 0 1 1 2: the reach 3 to 4 compares 1 with 0 and holds data, the reach 4 to 4 compares 1
    // with 1 and holds none.
    columns.before.resize(span + 1);
    columns.before[0] = 0;
    for (std::size_t c = 0; c < span; ++c)
        columns.before[c + 1] = columns.before[c] + columns.any[c];
    for (std::size_t i = 0; i < columns.reaches.size(); ++i) {
        const auto [a, b] = columns.reaches[i];
        if (a <= b)
            found[i] = columns.before[std::size_t(b - columns.first + 1)] >
                       columns.before[std::size_t(a - columns.first)];
    }
    columns.lastFirstRow = r0;
    columns.lastEndRow = r1;
    columns.lastFound = found;
}

// The outline of the data as straight runs, kept until dataVersion moves on. Null means too many
// runs, an empty list no data. The list is rebuilt in place, so the pointer should not be used
// across a change of the data.
const std::vector<Zelk::DataEdge>* Zelk::dataEdges() {
    if (edgesVersion == dataVersion)
        return tooManyEdges ? nullptr : &edges;
    edges.clear();
    edgesVersion = dataVersion;
    tooManyEdges = false;
    if (heights.empty() || rows <= 0 || cols <= 0)
        return &edges;
    auto has = [this](int r, int c) { return r >= 0 && r < rows && c >= 0 && c < cols && heightRows[r][c] > 0.0f; };
    // Row by row, so that the cells are read in the order they lie: a
    // vertical edge open since row openedAt[k] on column edge k runs on
    // while each row has data on one side of that edge alone.
    std::vector<int> openedAt(std::size_t(cols) + 1, -1);
    // Both loops go one step past the grid, where no cell has data, and so close the runs still
    // open. A single cell with data thus gives four edges, each one cell long.
    for (int r = 0; r <= rows; ++r) {
        bool westHas = false;
        int horizontalFrom = -1;
        for (int k = 0; k <= cols; ++k) {
            const bool eastHas = r < rows && k < cols && heightRows[r][k] > 0.0f;
            const bool vertical = r < rows && westHas != eastHas;
            int& opened = openedAt[std::size_t(k)];
            if (vertical && opened < 0)
                opened = r;
            else if (!vertical && opened >= 0) {
                edges.push_back({true, k, opened, r});
                opened = -1;
            }
            westHas = eastHas;
            // Row edge r: between row r - 1 and row r.
            const bool horizontal = k < cols && has(r - 1, k) != has(r, k);
            if (horizontal && horizontalFrom < 0)
                horizontalFrom = k;
            else if (!horizontal && horizontalFrom >= 0) {
                edges.push_back({false, r, horizontalFrom, k});
                horizontalFrom = -1;
            }
        }
        // Looked at after each row, so the list can pass the limit by one row's edges at most.
        // tooManyEdges keeps the refusal until the data changes, which spares later calls the same
        // work.
        if (edges.size() > kMaxDataEdges) {
            std::vector<DataEdge>().swap(edges);
            tooManyEdges = true;
            return nullptr;
        }
    }
    return &edges;
}

DynamicTides* Zelk::getTides() const { return tides.get(); }

void Zelk::setTides(DynamicTides* newTides) { tides = newTides; }

// --- sub-commands ---

// <tile> highres | normals | texture | tides | shadeExaggeration | baseColor
// ...: the tile's drawing settings (the editing words are performEditing's);
// what each answers is given with it.
int Zelk::perform(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc < 1)
        return Object::perform(argc, argv, interp);
    const char* word = argv[0];
    // A result below 0 means that the word is not an editing one and is still to be handled.
    const int edited = performEditing(argc, argv, interp);
    if (edited >= 0)
        return edited;
    if (std::strcmp(word, "highres") == 0)
        return subCommandHighres(argc, argv, interp);
    if (std::strcmp(word, "normals") == 0) {
        if (argc > 1 && std::strcmp(argv[1], "precomputed") == 0) {
            normalsOnTheFly = false;
            return TCL_OK;
        }
        if (argc > 1 && std::strcmp(argv[1], "onTheFly") == 0) {
            normalsOnTheFly = true;
            return TCL_OK;
        }
        Tcl_AppendResult(interp, "Usage: normals {precomputed | onTheFly}", nullptr);
        return TCL_ERROR;
    }
    if (std::strcmp(word, "shadeExaggeration") == 0) {
        if (argc > 1) {
            float value = 0.0f;
            if (!leadingFloat(interp, word, argv[1], -FLT_MAX, FLT_MAX, value))
                return TCL_ERROR;
            // Every normal's z is divided by it.
            if (value == 0.0f) {
                Tcl_AppendResult(interp, "shadeExaggeration: the value must be a finite number other than 0",
                                 nullptr);
                return TCL_ERROR;
            }
            shadeExaggeration = value;
            // Normals for the on-the-fly mode leave the factor out, so only precomputed ones have
            // to be redone.
            if (!normalsOnTheFly)
                computeNormals(Object::getHeightExaggeration(), 80);
            raiseObjectChanged();
        }
        Tcl_SetObjResult(interp, Tcl_NewStringObj(formatted("%f", shadeExaggeration).c_str(), -1));
        return TCL_OK;
    }
    if (std::strcmp(word, "baseColor") == 0) {
        // Without numbers the colour is only reported; words after the fourth are ignored, as the
        // colour has four parts.
        if (!leadingFloats(interp, word, argv + 1, std::min(argc - 1, 4), -FLT_MAX, FLT_MAX, zelkBaseColor))
            return TCL_ERROR;
        if (argc > 1)
            raiseObjectChanged();
        char text[160];
        std::snprintf(text, sizeof text, "%f %f %f %f", zelkBaseColor[0], zelkBaseColor[1], zelkBaseColor[2],
                      zelkBaseColor[3]);
        Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
        return TCL_OK;
    }
    if (std::strcmp(word, "tides") == 0)
        return subCommandTides(argc, argv, interp);
    if (std::strcmp(word, "texture") == 0) {
        if (argc > 1 && std::strcmp(argv[1], "ensureBuilt") == 0) {
            if (TextureMap* drape = getTexture())
                drape->ensureBuilt();
            return TCL_OK;
        }
        Tcl_AppendResult(interp, "Usage: texture ensureBuilt", nullptr);
        return TCL_ERROR;
    }
    return Object::perform(argc, argv, interp);
}

void Zelk::describeSettings(SceneElementParts& parts, bool whole) {
    Object::describeSettings(parts, whole);
    // A setting at the value tested here is left out unless whole is asked for, so these numbers
    // have to agree with the defaults of a new tile. readSettings looks for the same three
    // attribute names.
    if (whole || shadeExaggeration != 1.0f)
        parts.attributes.emplace_back("shadeExaggeration", SceneElementParts::number(shadeExaggeration));
    if (whole || eyeWindowSize != 2000)
        parts.attributes.emplace_back("highresSize", std::to_string(eyeWindowSize));
    if (whole || detailFactor != 1.0f)
        parts.attributes.emplace_back("extendZone", SceneElementParts::number(detailFactor));
}

void Zelk::readSettings(kelp::Xml& xml) {
    Object::readSettings(xml);
    float value = 0.0f;
    // Every normal's z is divided by it: 0 is refused, as the word does.
    if (xml.getFloat(value, "shadeExaggeration") && std::isfinite(value) && value != 0.0f &&
        value != shadeExaggeration) {
        shadeExaggeration = value;
        // A tile without normals yet takes the factor in when they are first computed.
        if (!normalsOnTheFly && !normals.empty())
            computeNormals(Object::getHeightExaggeration(), 80);
        raiseObjectChanged();
    }
    int size = 0;
    if (xml.getInt(size, "highresSize"))
        eyeWindowSize = size;
    if (xml.getFloat(value, "extendZone") && std::isfinite(value))
        detailFactor = value;
}

void Zelk::takeTiesFrom(Object& old) {
    Object::takeTiesFrom(old);
    auto* before = dynamic_cast<Zelk*>(&old);
    if (!before)
        return;
    // Tides already set on the new tile win over those of the old one.
    if (!tides)
        tides = before->tides;
    // The old tile leaves without showing their cells again.
    for (Watch<Zelk>& coarse : before->holedTiles)
        if (coarse)
            holedTiles.push_back(coarse);
    before->holedTiles.clear();
}

void Zelk::followSuccessors(const ObjectSuccession& succession) {
    Object::followSuccessors(succession);
    // The references followed here are the finer tiles that holes were made for, the coarser tiles
    // that have holes for this one, and the two neighbours. Each moves to the successor if that is
    // a Zelk too, and otherwise stays as it is.
    for (HolesFor& holes : holesFor)
        if (auto* next = dynamic_cast<Zelk*>(succession.successorOf(holes.fine.get())))
            holes.fine = next;
    for (Watch<Zelk>& coarse : holedTiles)
        if (auto* next = dynamic_cast<Zelk*>(succession.successorOf(coarse.get())))
            coarse = next;
    for (Watch<Zelk>* neighbour : {&eastNeighbour, &northNeighbour})
        if (auto* next = dynamic_cast<Zelk*>(succession.successorOf(neighbour->get())))
            *neighbour = next;
}

// drawMode is shared by all tiles and is set only after a number has been accepted, so a refused
// one leaves the mode as it was. highres 500 sets size and mode together; extendZone touches only
// its factor and answers it.
int Zelk::subCommandHighres(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc < 2) {
        Tcl_AppendResult(interp, "usage: highres {on | <size> | off | hybrid <size> | extendZone <factor>",
                         nullptr);
        return TCL_ERROR;
    }
    const char* mode = argv[1];
    if (std::strcmp(mode, "off") == 0) {
        drawMode = FOOTPRINT;
    } else if (std::strcmp(mode, "extendZone") == 0) {
        if (argc > 2 && !leadingFloat(interp, "highres extendZone", argv[2], -FLT_MAX, FLT_MAX, detailFactor))
            return TCL_ERROR;
        Tcl_SetObjResult(interp, Tcl_NewStringObj(formatted("%f", detailFactor).c_str(), -1));
    } else if (std::strcmp(mode, "hybrid") == 0) {
        if (argc > 2 && !leadingInt(interp, "highres hybrid", argv[2], INT_MIN, INT_MAX, eyeWindowSize))
            return TCL_ERROR;
        drawMode = HYBRID;
    } else if (std::strcmp(mode, "on") == 0) {
        drawMode = EYE_WINDOW;
    } else {
        if (!leadingInt(interp, "highres", mode, INT_MIN, INT_MAX, eyeWindowSize))
            return TCL_ERROR;
        drawMode = EYE_WINDOW;
    }
    return TCL_OK;
}

int Zelk::subCommandTides(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc > 1) {
        const char* name = argv[1];
        // An empty name or {} takes the tides away. {} is also what a tile without tides answers,
        // so that answer can be handed back as the argument.
        if (name[0] == '\0' || std::strcmp(name, "{}") == 0) {
            tides.reset();
        } else {
            Addressable* item = nullptr;
            Object* object = nullptr;
            const int code = lookupObject(interp, name, item, object, true);
            if (code != TCL_OK)
                return code;
            auto* found = dynamic_cast<DynamicTides*>(object);
            if (!found) {
                // Clears whatever the lookup left in the result before the message is added. The
                // tile keeps the tides it had.
                Tcl_ResetResult(interp);
                Tcl_AppendResult(interp, name, " is not of type DynamicTides.  Discarding.", nullptr);
                return TCL_ERROR;
            }
            tides = found;
        }
    }
    if (DynamicTides* own = tides.get())
        Tcl_SetObjResult(interp, Tcl_NewStringObj(own->addressText(), -1));
    else
        Tcl_SetObjResult(interp, Tcl_NewStringObj("{}", -1));
    return TCL_OK;
}

int Zelk::listCommands(Tcl_Interp* interp) {
    // The blank at the end separates the last word from those the base class appends.
    Tcl_AppendResult(interp,
                     "fuse restore highres getat normals texture tides shadeExaggeration copy rubberband baseColor ",
                     nullptr);
    return Object::listCommands(interp);
}
