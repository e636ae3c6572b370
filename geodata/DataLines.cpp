#include "geodata/DataLines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "engine/base/ScriptNumber.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PoseRecord.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/scene/ScenePaths.h"
#include "kelp/Xml.h"
#include "utilities/RegularFile.h"
#include "utilities/SmartValue.h"

// The K_ constants are places in this table: parseKeyword switches on them and writeKeywords turns
// them back into words with getKeyword. Adding or moving a word means changing the constants to
// match.
const char* const DataLines::keywords[] = {
    GEODATA_SHARED_KEYWORDS, "LINE", "TUBE", "FACETS", "FACETS_NTH", "ROLL", "SHADING", "FLAT",
    "SMOOTH", "STRETCH_X", "STRETCH_Y", ""};
const int DataLines::attributeKeywords[] = {K_SIZE, K_TEXT, K_ROLL, K_DATA, -1};
// Sine and cosine at 60 steps round a circle, with a 61st entry that repeats the first so that a
// ring can be closed without wrapping the index.
float DataLines::ringSin[61];
float DataLines::ringCos[61];

namespace {

ObjectTypeInfo* dataLinesType = nullptr;

// Bytes a point needs at the least in its file ("x y z\n").
constexpr int SHORTEST_POINT_LINE = 6;

// Fills the shared tables on the first call and does nothing on later ones. The step is 2 pi / 60,
// or 6 degrees, so entry 15 stands for 90 degrees. The last entry is copied from the first,
// because the sine computed for a full turn would be slightly off 0 and leave a seam.
void buildRingTables() {
    static bool built = false;
    if (built)
        return;
    built = true;
    const float step = 0.10471975f;
    for (int i = 0; i < 60; ++i) {
        DataLines::ringSin[i] = std::sin(static_cast<float>(i) * step);
        DataLines::ringCos[i] = std::cos(static_cast<float>(i) * step);
    }
    DataLines::ringSin[60] = DataLines::ringSin[0];
    DataLines::ringCos[60] = DataLines::ringCos[0];
}

}  // namespace

DataLines::DataLines() : GeoData(16, "DATA_LINES", keywords, 1, 0) {
    pickLevels = 2;
    degradation = K_FACETS_NTH;
    buildRingTables();
    // Selected and editable, its point markers are still picked: a press
    // on one grabs the point with the point handle.
    setPickBodyWhenSelected(true);
}

DataLines::~DataLines() {
    // No wrapper reads the keyframe arrays once they go.
    detachAllWrappers();
    // The handle is still open here if the log was not read to its end.
    if (dataFileHandle)
        std::fclose(dataFileHandle);
}

Object* DataLines::create() { return new DataLines(); }

void DataLines::registerType() {
    if (!dataLinesType)
        dataLinesType = ObjectTypeRegistry::registerType("DataLines", "gdl", &DataLines::create,
                                                         ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* DataLines::getTypeInfo() { return dataLinesType; }

// Gathers the header's settings that decide which arrays a record needs. Records made under one
// layout do not follow later changes of these settings by themselves, which is why the per-point
// code checks an array's size before it writes.
LineRecord::Layout DataLines::layout() const {
    LineRecord::Layout made;
    made.colorMode = colorMode;
    made.sizeMode = sizeMode;
    made.tube = tubeMode != K_OFF;
    made.facets = facets;
    made.roll = hasRoll;
    return made;
}

const LineRecord* DataLines::getLine(int line) const {
    return line >= 0 && line < static_cast<int>(lines.size()) ? lines[static_cast<size_t>(line)].get()
                                                             : nullptr;
}

// Null stands both for a line that does not exist and for one without points; getLinePointCount
// tells them apart with -1 and 0.
const double* DataLines::getLinePoints(int line) const {
    const LineRecord* record = getLine(line);
    return record && record->count > 0 ? record->points.data() : nullptr;
}

int DataLines::getLinePointCount(int line) const {
    const LineRecord* record = getLine(line);
    return record ? record->count : -1;
}

std::size_t DataLines::lineBytes() const {
    // Counts the room reserved for the pointers, not just the part in use. sizeof does not
    // evaluate lines[0], so an empty set is no special case.
    std::size_t total = lines.capacity() * sizeof(lines[0]);
    for (const auto& line : lines)
        total += sizeof(LineRecord) + line->bytes();
    return total;
}

// --- the header ---

int DataLines::parseKeyword(int index, char** fields) {
    const int count = getNumFields();
    // Null for a field past the end of the header line, so that a keyword without its argument can
    // be told from one with it.
    auto word = [&](int f) { return f < count ? fields[f] : nullptr; };
    switch (index) {
    case K_LINE:
        lineMode = headerKeywordIndex(word(1));
        return 0;
    case K_TUBE: {
        tubeMode = headerKeywordIndex(word(1));
        const char* next = word(2);
        if (tubeMode != K_OFF && next && std::strcmp(next, "FACETS") == 0) {
            int f = 3;
            // "TUBE ON FACETS 12" gives rings of 12 sides. A count below 3 cannot enclose anything
            // and falls back to the default, as does one above MAX_FACETS.
            const int n = getInt(f);
            // Rings of more facets would only cost memory.
            if (n < 3 || n > MAX_FACETS) {
                std::fprintf(stderr, "Invalid number of FACETS (%d.  Setting value to %d.\n", n,
                             DEFAULT_FACETS);
                facets = DEFAULT_FACETS;
            } else {
                facets = n;
            }
        }
        return 0;
    }
    case K_ROLL: {
        const char* next = word(1);
        if (!next || std::strcmp(next, "COLUMN") != 0) {
            std::fprintf(stderr, "Expecting COLUMN after ROLL.  Ignoring ROLL line.\n");
            return 0;
        }
        int f = 2;
        // Columns count from 1 in the file and from 0 in the slots, so "ROLL COLUMN 4" stores 3.
        // With -1 the lines still have rolls, but readPoint leaves them alone.
        const int column = getInt(f);
        // A column the file cannot have reads nothing.
        columnOfSlot[SLOT_ROLL] = column >= 1 ? column - 1 : -1;
        hasRoll = true;
        return 0;
    }
    case K_SHADING: {
        const int found = headerKeywordIndex(word(1));
        if (found < 0)
            return 1;
        if (found != K_FLAT && found != K_SMOOTH)
            std::fprintf(stderr,
                         "Expecting FLAT or SMOOTH for SHADING line.  Ignoring %s in SHADING "
                         "line.\n",
                         word(1));
        shading = found;
        return 0;
    }
    case K_STRETCH_X:
    case K_STRETCH_Y: {
        int f = 1;
        (index == K_STRETCH_X ? stretchX : stretchY) = static_cast<float>(getDouble(f));
        return 0;
    }
    default:
        return GeoData::parseKeyword(index, fields);
    }
}

// --- reading ---

int DataLines::readFrom(FILE* in) {
    if (Object::readFrom(in) != 0)
        return 1;
    // This has to follow the header and precede the first line, since the loop below sizes and
    // fills the arrays of dataColumns as it goes.
    buildDataColumns();
    // Plain RGB colours belong to the lines themselves rather than to a colour table. The color
    // command refuses to work without this flag.
    if ((colorMode & COLOR_RGB) && !(colorMode & COLOR_CLUT))
        colorMode |= COLOR_RGB_OWNED;
    // With sizes in a column, each point has its own in pointSizes and the per-line array has no
    // use.
    if (sizeMode & SIZE_COLUMN)
        sizes.clear();
    lines.clear();
    linePool.clear();
    // Lines are made as they are read: a count the header merely claims
    // sizes nothing.
    const int claimed = numRecords;
    int i = 0;
    {
        // A large file's lines fill whole huge pages, not the heap page by page.
        const LargeArrayPool::Filling filling(
            linePool, static_cast<std::size_t>(std::max(remainingFileBytes(), 0LL)));
        for (; i < claimed; ++i) {
            // The number of points the NEW line announces. A 0 ends the reading, and the lines
            // read so far are kept.
            const int n = readNewLine(i);
            if (n == 0)
                break;
            char** fields = getFields();
            // Never more points than the rest of the file can hold.
            const int room = linesTheFileCanHold(n);
            // Rings wait for the points read: at a thousand facets a ring
            // costs thousands of times a point.
            LineRecord::Layout unringed = layout();
            unringed.tube = false;
            auto line = std::make_unique<LineRecord>(room, unringed);
            // The NEW line's fields are used up here, before the point loop asks the reader for
            // its next line.
            readLineExtras(i, *line, fields);
            for (DataColumn& column : dataColumns)
                if (column.kind == DATA_KIND_COLUMN) {
                    // A point column keeps one array for each line, so line i needs i + 1 of them.
                    // The flags for exponents, offsets and derivatives are masked off, as only the
                    // storage type matters for the allocation.
                    if (static_cast<int>(column.values.size()) <= i)
                        column.values.resize(static_cast<size_t>(i) + 1);
                    column.values[static_cast<size_t>(i)].allocate(
                        room, column.type & ~(DATA_EXPONENTIAL | DATA_OFFSET) & DATA_TYPE_MASK, false);
                }
            int j = 0;
            for (; j < n; ++j) {
                char** pointFields = readLine(false, false);
                if (!pointFields) {
                    // A failed read and a plain end of file both cut the line short after j
                    // points; the reader's own message is printed first when there is one.
                    if (readFailed())
                        std::fprintf(stderr, "%s\n", getLastError().c_str());
                    std::fprintf(stderr, "File ended while looking for point %d.  Line truncated.\n",
                                 j + 1);
                    break;
                }
                // Short point lines can hold more than the first estimate.
                if (j >= line->count)
                    growLine(i, *line, std::min(n, 2 * line->count + 16));
                readPoint(i, *line, j, pointFields);
            }
            // Cuts the record to the points that really arrived. The growth above goes by 2 n +
            // 16: with room for 10 and 100 announced it passes through 36 and 88 and stops at 100,
            // so a surplus is normal when the file ends early.
            if (j < line->count)
                growLine(i, *line, j);
            // A line without a single point would save as a count no reader
            // takes: the file ended at its NEW line, and so do the records.
            if (line->count == 0)
                break;
            // Now that the count is final the rings can be sized, this time with the tube setting
            // of the header.
            line->addRings(layout());
            // Projects in place, which relies on points holding x, y and z of one point after
            // another without gaps.
            projectPoints(line->count, reinterpret_cast<double(*)[3]>(line->points.data()), false);
            lines.push_back(std::move(line));
        }
    }
    // Whichever way the loop ended, i equals the number of records in lines. The loops below run
    // to numRecords and index lines with it, so the two must agree from here on.
    trimRecordArrays(i);
    // The derivative flags are still needed here; the next loop strips them, so the order of the
    // two loops matters.
    for (DataColumn& column : dataColumns)
        if (column.type & (DATA_DIFFERENTIATE | DATA_DOUBLE_DIFFERENTIATE))
            differentiate(column);
    // The stored values are final: later edits take them as plain numbers.
    for (DataColumn& column : dataColumns)
        column.type &= DATA_TYPE_MASK;
    // The points were projected as they were read. The stored coordinates are no longer geographic
    // and must not be taken for such again.
    setGeographicInput(false);
    rebuildAllTubes();
    // The first point of the first line starts the bounds and the others widen them. No line is
    // stored without a point, so the bounds are set whenever there is a record.
    for (int r = 0; r < numRecords; ++r)
        for (int j = 0; j < lines[static_cast<size_t>(r)]->count; ++j) {
            const double* p = lines[static_cast<size_t>(r)]->point(j);
            if (r == 0 && j == 0)
                bounds.setToPoint(p);
            else
                bounds.extendToPoint(p);
        }
    setItemCount(numRecords);
    interpolationNames = listAttributeNames(attributeKeywords);
    InterpolationSupport::setAttributeNames(static_cast<int>(interpolationNames.size()),
                                            interpolationNames.data());
    forgetMirrors();
    // The packed colours come from the values just read, so they are looked up last.
    applyTexture(getTexture());
    return 0;
}

// Sets line i to n points, up or down, and brings its array in each point column along, so that
// point j and data value j keep belonging together. Shrinking removes from the end, which leaves
// the earlier values in place. A column that has no array for line i yet is passed over.
void DataLines::growLine(int i, LineRecord& line, int n) {
    line.resize(n, colorMode);
    for (DataColumn& column : dataColumns) {
        if (column.kind != DATA_KIND_COLUMN || static_cast<int>(column.values.size()) <= i)
            continue;
        SmartArray& values = column.values[static_cast<size_t>(i)];
        while (values.getSize() > n)
            values.removeAt(values.getSize() - 1);
        if (values.getSize() < n)
            values.insertAt(n - 1);
    }
}

// Reads what follows "NEW n": colour, size, text and then the per-line data columns, in the order
// writeLine uses. With RGB and size per line, "NEW 2 1 0 0 0.5" makes a red line of two points and
// size 0.5. A field is consumed even if there is no array to store it in, otherwise the ones after
// it would be read as the wrong thing.
void DataLines::readLineExtras(int i, LineRecord& line, char** fields) {
    const int count = getNumFields();
    int f = 2;
    // Null once the fields run out; the callers turn that into an empty text or a 0 letter.
    auto next = [&]() -> char* { return f < count ? fields[f++] : nullptr; };
    if (colorMode & COLOR_PER_RECORD) {
        if (colorMode & COLOR_ATTRIBUTE) {
            const char* text = next();
            if (!line.values.empty())
                line.values[0] = static_cast<float>(fieldToDouble(text ? text : ""));
        } else if (colorMode & COLOR_RGB) {
            for (int c = 0; c < 3; ++c) {
                const char* text = next();
                if (line.rgb.size() >= 3)
                    line.rgb[static_cast<size_t>(c)] =
                        static_cast<float>(fieldToDouble(text ? text : ""));
            }
        } else if (colorMode & COLOR_CODE) {
            const char* text = next();
            if (!line.codes.empty())
                line.codes[0] = static_cast<unsigned char>(letterToColorCode(text ? text[0] : 0));
        }
    }
    if (sizeMode & SIZE_PER_RECORD) {
        const char* text = next();
        if (static_cast<int>(sizes.size()) > i)
            sizes[static_cast<size_t>(i)] = static_cast<float>(fieldToDouble(text ? text : ""));
    }
    if (textMode & TEXT_PER_RECORD) {
        const char* text = next();
        if (static_cast<int>(texts.size()) > i)
            texts[static_cast<size_t>(i)] = text ? text : "";
    }
    for (DataColumn& column : dataColumns)
        if (column.kind == DATA_KIND_PER_RECORD)
            storeDataValue(fields, column, 0, i, f++);
}

// Fills point j of line i from the columns the header assigned. A slot of -1 means the file has no
// such column: a coordinate then becomes 0, so a file of x and y alone lies at z = 0, and other
// values keep what the record was made with.
void DataLines::readPoint(int i, LineRecord& line, int j, char** fields) {
    const size_t k = static_cast<size_t>(j);
    auto numberOf = [&](int slot) { return getDoubleAt(columnOfSlot[static_cast<size_t>(slot)]); };
    auto has = [&](int slot) { return columnOfSlot[static_cast<size_t>(slot)] >= 0; };
    for (int axis = 0; axis < 3; ++axis)
        line.points[3 * k + static_cast<size_t>(axis)] = has(SLOT_X + axis) ? numberOf(SLOT_X + axis) : 0.0;
    if (has(SLOT_ROLL) && !line.rolls.empty())
        line.rolls[k] = static_cast<float>(numberOf(SLOT_ROLL));
    if (has(SLOT_SIZE) && !line.pointSizes.empty())
        line.pointSizes[k] = static_cast<float>(numberOf(SLOT_SIZE));
    const bool columns = (colorMode & COLOR_COLUMNS) != 0;
    if (columns && line.rgb.size() >= 3 * (k + 1))
        for (int c = 0; c < 3; ++c)
            if (has(SLOT_RED + c))
                line.rgb[3 * k + static_cast<size_t>(c)] = static_cast<float>(numberOf(SLOT_RED + c));
    // A colour code is the first letter of its field and goes to codes; otherwise the number goes
    // to values, from which applyTexture looks up the colour.
    if (columns && has(SLOT_COLOR)) {
        if (colorMode & COLOR_CODE) {
            const char* text = fieldOrNull(fields, columnOfSlot[SLOT_COLOR]);
            if (line.codes.size() > k)
                line.codes[k] = static_cast<unsigned char>(letterToColorCode(text ? text[0] : 0));
        } else if (line.values.size() > k) {
            line.values[k] = static_cast<float>(numberOf(SLOT_COLOR));
        }
    }
    // The s coordinate shares the array values with the colour number. If the header names both
    // columns, s is written second and stays.
    if (columns && has(SLOT_TEXTURE_S) && line.values.size() > k)
        line.values[k] = static_cast<float>(numberOf(SLOT_TEXTURE_S));
    if (columns && has(SLOT_TEXTURE_T) && line.textureT.size() > k)
        line.textureT[k] = static_cast<float>(numberOf(SLOT_TEXTURE_T));
    for (DataColumn& column : dataColumns)
        if (column.kind == DATA_KIND_COLUMN)
            storeDataValue(fields, column, i, j, column.column);
}

// Replaces a column's values by their slope along the line, half the difference between the two
// neighbours, with 0 at both ends. One pass turns 1 4 9 16 into 0 4 6 0. Spacing counts as one
// step a point, whatever the distance between them. Types other than float and double are left as
// they are.
void DataLines::differentiate(DataColumn& column) {
    const int type = column.type & DATA_TYPE_MASK;
    if ((type != SmartMemory::TYPE_FLOAT && type != SmartMemory::TYPE_DOUBLE) ||
        column.kind != DATA_KIND_COLUMN)
        return;
    const bool twice = (column.type & DATA_DOUBLE_DIFFERENTIATE) != 0;
    for (SmartArray& values : column.values) {
        // Fewer than three values have no inner point to work on and stay unchanged.
        const int last = values.getSize() - 1;
        if (last < 2)
            continue;
        for (int pass = 0; pass < (twice ? 2 : 1); ++pass) {
            auto at = [&](int k) { return values.select(k).getDouble(); };
            // The pass overwrites the array it reads from, so a and b carry the old values at k -
            // 1 and k.
            double a = at(0), b = at(1);
            values.select(0).setDouble(0.0);
            for (int k = 1; k < last; ++k) {
                const double c = at(k + 1);
                values.select(k).setDouble((c - a) / 2);
                a = b;
                b = c;
            }
            values.select(last).setDouble(0.0);
        }
        if (twice) {
            values.select(1).setDouble(0.0);
            values.select(last).setDouble(0.0);
        }
    }
}

// --- writing ---

int DataLines::writeKeywords(FILE* out) {
    // Counts the columns after x, y and z. It restarts on each save, or the column numbers would
    // grow from one save to the next.
    numColumns = 0;
    std::fprintf(out, "%s %d\n", "N_RECORDS", numRecords);
    std::fprintf(out, "%s %s\n", "LINE", getKeyword(lineMode) ? getKeyword(lineMode) : "OFF");
    std::fprintf(out, "%s %s", "TUBE", getKeyword(tubeMode) ? getKeyword(tubeMode) : "OFF");
    if (tubeMode != K_OFF)
        std::fprintf(out, " FACETS %d\n", facets);
    else
        std::fprintf(out, "\n");
    // writeLine puts the roll directly after z, so it has to be the first column counted:
    // numColumns becomes 1 and the header says COLUMN 4.
    if (hasRoll) {
        ++numColumns;
        std::fprintf(out, "%s %s %d\n", "ROLL", "COLUMN", numColumns + 3);
    }
    std::fprintf(out, "%s %s\n", "SHADING", getKeyword(shading) ? getKeyword(shading) : "FLAT");
    // A stretch of 1 is left out of the header.
    if (stretchX != 1.0f)
        std::fprintf(out, "%s %g\n", "STRETCH_X", stretchX);
    if (stretchY != 1.0f)
        std::fprintf(out, "%s %g\n", "STRETCH_Y", stretchY);
    const int header = GeoData::writeKeywords(out);
    if (header != 0)
        return header;
    for (int i = 0; i < numRecords; ++i)
        writeLine(out, i);
    // The stream remembers an error from any earlier write, so one check at the end covers the
    // header and the lines.
    return std::ferror(out) ? 1 : 0;
}

// Writes one NEW line and its points. Every field the header promises gets something, a 0, a 1 or
// an empty text if the value is missing, because a gap would shift the fields behind it on
// reading. Changes to the order here need the same change in readLineExtras and in the header's
// column numbers.
void DataLines::writeLine(FILE* out, int i) {
    const LineRecord& line = *lines[static_cast<size_t>(i)];
    std::fprintf(out, "NEW %d", line.count);
    if (colorMode & COLOR_PER_RECORD) {
        if (colorMode & COLOR_ATTRIBUTE)
            writeFloat(out, line.values.empty() ? 0.0f : line.values[0]);
        else if (colorMode & COLOR_RGB)
            for (int c = 0; c < 3; ++c)
                writeFloat(out, line.rgb.size() >= 3 ? line.rgb[static_cast<size_t>(c)] : 0.0f);
        else if (colorMode & COLOR_CODE)
            std::fprintf(out, " %c", colorCodeToLetter(line.codes.empty() ? -1 : line.codes[0]));
    }
    if (sizeMode & SIZE_PER_RECORD)
        writeFloat(out, static_cast<int>(sizes.size()) > i ? sizes[static_cast<size_t>(i)] : 1.0f);
    if (savedTextMode() & TEXT_PER_RECORD)
        writeQuoted(out, static_cast<int>(texts.size()) > i ? texts[static_cast<size_t>(i)].c_str() : "");
    for (DataColumn& column : dataColumns) {
        if (column.kind != DATA_KIND_PER_RECORD || column.values.empty())
            continue;
        SmartArray& values = column.values[0];
        if (i >= values.getSize()) {
            std::fprintf(out, " 0");
            continue;
        }
        values.select(i);
        if ((column.type & DATA_TYPE_MASK) == SmartMemory::TYPE_STRING)
            writeQuoted(out, values.getString());
        else
            writeNumber(out, values);
    }
    std::fprintf(out, "\n");
    const bool columns = (colorMode & COLOR_COLUMNS) != 0;
    // Colour may be taken from a coordinate's own column. With both colour and z in slot 2, the
    // number is already out as z, and a second copy would push the following columns out of place.
    const int colorSlot = columnOfSlot[SLOT_COLOR];
    const bool colorColumn = colorSlot >= 0 && colorSlot != columnOfSlot[SLOT_X] &&
                             colorSlot != columnOfSlot[SLOT_Y] && colorSlot != columnOfSlot[SLOT_Z];
    for (int j = 0; j < line.count; ++j) {
        const size_t k = static_cast<size_t>(j);
        for (int axis = 0; axis < 3; ++axis)
            writeDouble(out, line.points[3 * k + static_cast<size_t>(axis)], axis > 0);
        if (hasRoll)
            writeFloat(out, line.rolls.size() > k ? line.rolls[k] : 0.0f);
        // Each of the three has its own slot, so a file that names one or two of them gets just
        // those back.
        for (int c = 0; c < 3; ++c)
            if (columnOfSlot[static_cast<size_t>(SLOT_RED + c)] >= 0)
                writeFloat(out, columns && line.rgb.size() > 3 * k ? line.rgb[3 * k + static_cast<size_t>(c)] : 0.0f);
        if (colorColumn) {
            if (colorMode & COLOR_CODE)
                std::fprintf(out, " %c",
                             colorCodeToLetter(columns && line.codes.size() > k ? line.codes[k] : -1));
            else
                writeFloat(out, columns && line.values.size() > k ? line.values[k] : 0.0f);
        }
        if (columnOfSlot[SLOT_TEXTURE_S] >= 0)
            writeFloat(out, columns && line.values.size() > k ? line.values[k] : 0.0f);
        if (columnOfSlot[SLOT_TEXTURE_T] >= 0)
            writeFloat(out, columns && line.textureT.size() > k ? line.textureT[k] : 0.0f);
        if (columnOfSlot[SLOT_SIZE] >= 0 && (sizeMode & SIZE_COLUMN))
            writeFloat(out, line.pointSizes.size() > k ? line.pointSizes[k] : 1.0f);
        for (DataColumn& column : dataColumns) {
            if (column.kind != DATA_KIND_COLUMN)
                continue;
            SmartArray* values =
                static_cast<int>(column.values.size()) > i ? &column.values[static_cast<size_t>(i)] : nullptr;
            // Data arrays can be shorter than the line; the 0 keeps the columns in step.
            if (!values || j >= values->getSize()) {
                std::fprintf(out, " 0");
                continue;
            }
            values->select(j);
            if ((column.type & DATA_TYPE_MASK) == SmartMemory::TYPE_STRING)
                writeQuoted(out, values->getString());
            else
                writeNumber(out, *values);
        }
        std::fprintf(out, "\n");
    }
}

// --- the scene element and the vehicle log ---

Object* DataLines::LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid) {
    // The attributes below come on top of what the base class has set up. A size given here
    // applies to the whole set as one constant.
    Object* made = GeoData::LoadXML(xml, baseDirectory, sceneNcid);
    float size;
    if (xml.getFloat(size, "size")) {
        sizeScale = size;
        sizeMode = SIZE_CONSTANT;
    }
    std::string name;
    if (xml.getFilename(name, "datafile", baseDirectory))
        dataFile = scenePaths::joined(baseDirectory, name);
    std::string type;
    if (xml.getString(type, "datatype") && type == "Remus")
        dataType = 1;
    // Loading another element into the same object lets go of the earlier log first. If the log
    // cannot be opened the object is still returned, and Idle then finds no handle and reads
    // nothing.
    if (!dataFile.empty()) {
        if (dataFileHandle)
            std::fclose(dataFileHandle);
        const std::string& path = dataFile;
        // A FIFO or a device never holds the viewer, nor a folder passes.
        dataFileHandle = openReadRegular(path);
        if (!dataFileHandle)
            std::fprintf(stderr, "DataLines: error opening datafile: %s\n", path.c_str());
        else if (dataType == 1)
            setGeographicInput(true);
    }
    return made;
}

bool DataLines::sceneElementState(SceneElementParts& parts, const std::string& basePath) {
    // Only a set following a vehicle log is made by its element; any other
    // is its file.
    if (dataFile.empty())
        return false;
    parts.attributes.emplace_back("datafile", scenePaths::nameForScene(dataFile, basePath));
    if (dataType == 1)
        parts.attributes.emplace_back("datatype", "Remus");
    // LoadXML turns a size attribute into the constant mode, so it is written in that mode alone;
    // otherwise reloading would change how sizes work.
    if (sizeMode == SIZE_CONSTANT)
        parts.attributes.emplace_back("size", SceneElementParts::number(sizeScale));
    return true;
}

// Takes four numbers from a log line and skips the time and one number between them: "41.5, -70.6,
// 12:30:05.2, 8.25, 1.1, 3.7," gives latitude 41.5, longitude -70.6, depth 8.25 and value 3.7. On
// false some of the outputs may have been set already, so callers must not use them.
bool DataLines::scanLogLine(const char* line, double& latitude, double& longitude, double& depth,
                            float& value) {
    if (!line)
        return false;
    return std::sscanf(line, "%lf, %lf, %*i:%*i:%*f, %lf, %*f, %f,", &latitude, &longitude, &depth,
                       &value) == 4;
}

void DataLines::Idle(double time) {
    // The base class's Idle may end with this object deleted. The watch tells, and after that no
    // member may be touched.
    Watch<Object> alive(this);
    Object::Idle(time);
    if (!alive)
        return;
    if (dataFileHandle && dataType == 1)
        readLogLine();
}

void DataLines::readLogLine() {
    // The end shows only after a read has run into it, so the log is closed on the call after the
    // last line, and Idle stops calling.
    if (std::feof(dataFileHandle)) {
        std::fclose(dataFileHandle);
        dataFileHandle = nullptr;
        return;
    }
    char buffer[2048];
    if (!std::fgets(buffer, sizeof buffer, dataFileHandle))
        return;
    double latitude, longitude, depth;
    float value;
    if (!scanLogLine(buffer, latitude, longitude, depth, value))
        return;
    if (getKeyframeCount(0) == -1) {
        tubeMode = K_ON;
        colorMode = COLOR_TEXTURE | COLOR_COLUMNS;
        logPoints = 0;
        if (!insertKeyframeData(ITEM, 1, 0))
            return;
        // The new line holds the first fix alone: no placeholder point
        // is drawn or saved before the second.
        growLine(0, *lines[0], 1);
        setItemCount(numRecords);
    }
    double x = longitude, y = latitude;
    projectXY(1, &x, &y, false);
    // Depth counts downwards and z upwards, so a depth of 8.25 is stored as z = -8.25.
    const double at[3] = {x, y, -depth};
    // A position that does not project to finite numbers would spoil the bounds for good. It is
    // dropped before logPoints moves, so the next position takes its place.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(at[2]))
        return;
    LineRecord& line = *lines[0];
    // The first position takes the new line's point; every later one
    // extends it.
    int j = logPoints;
    if (j >= line.count) {
        if (!insertKeyframeData(KEYFRAME, line.count, 0))
            return;
        j = lines[0]->count - 1;
    }
    // Looked up again, since the insertion above may have changed what lines[0] holds.
    LineRecord& grown = *lines[0];
    std::copy(at, at + 3, grown.point(j));
    // The record's value is the point's texture coordinate.
    if (grown.values.size() > static_cast<size_t>(j))
        grown.values[static_cast<size_t>(j)] = value;
    ++logPoints;
    if (logPoints == 1)
        bounds.setToPoint(at);
    else
        bounds.extendToPoint(at);
    // The point before is included because the segment leaving it is new.
    if (tubeMode != K_OFF)
        rebuildTube(0, j - 1, j + 1);
    setModified(true);
}

// --- re-colouring ---

void DataLines::applyTexture(TextureMap*) {
    if (lines.empty() || !(colorMode & COLOR_ATTRIBUTE))
        return;
    const float offset = (colorMode & COLOR_AS_HEIGHT) ? static_cast<float>(getPositionAxis(2)) : 0.0f;
    for (auto& line : lines) {
        if (line->packed.empty())
            continue;
        const size_t entries = line->packed.size() / 4;
        for (size_t k = 0; k < entries && k < line->values.size(); ++k)
            getClutColor(offset + line->values[k], &line->packed[4 * k]);
    }
}

// After point j has moved, makes its height its colour value again, where colour follows height
// and is held per point. The stored value stays relative to the object, and the object's z is
// added just for the lookup, as in applyTexture.
void DataLines::applyAttributeAsHeight(LineRecord& line, int j) {
    if (!(colorMode & COLOR_ATTRIBUTE) || !(colorMode & COLOR_AS_HEIGHT) ||
        !(colorMode & COLOR_COLUMNS))
        return;
    const size_t k = static_cast<size_t>(j);
    if (line.values.size() <= k)
        return;
    line.values[k] = static_cast<float>(line.point(j)[2]);
    if (line.packed.size() >= 4 * (k + 1))
        getClutColor(line.values[k] + static_cast<float>(getPositionAxis(2)), &line.packed[4 * k]);
}

// Moves one point and brings its colour and the nearby rings up to date. An unknown line or point
// answers false and changes nothing.
bool DataLines::setPointFromFloats(int point, const float xyz[3], long, int line) {
    if (line < 0 || line >= numRecords)
        return false;
    LineRecord& record = *lines[static_cast<size_t>(line)];
    if (point < 0 || point >= record.count)
        return false;
    for (int axis = 0; axis < 3; ++axis)
        record.point(point)[axis] = xyz[axis];
    applyAttributeAsHeight(record, point);
    if (tubeMode != K_OFF)
        rebuildTube(line, point - 1, point + 1);
    setModified(true);
    return true;
}

void DataLines::raiseObjectChanged() {
    if (InputMediator* internal = InputMediator::getInternal())
        internal->trigger(objectChangedEvent());
}

// --- commands ---

int DataLines::listCommands(Tcl_Interp* interp) {
    // The space at the end keeps the last word apart from the base class's list.
    Tcl_AppendResult(interp, "applyTransforms init position color size ", nullptr);
    return GeoData::listCommands(interp);
}

// Makes n white lines of two points and size 1, with colour and size held per line so that the
// color and size commands can edit them. With n below 1 the modes are set and no line is made. It
// may throw for lack of memory halfway; perform then empties the set.
void DataLines::initLines(int n) {
    tubeMode = K_OFF;
    lineMode = K_ON;
    sizeMode = SIZE_PER_RECORD;
    colorMode = COLOR_PER_RECORD | COLOR_RGB | COLOR_RGB_OWNED;
    degradation = K_NONE;
    if (n < 1)
        return;
    LineRecord::Layout made;
    made.colorMode = colorMode;
    made.sizeMode = sizeMode;
    lines.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        auto line = std::make_unique<LineRecord>(2, made);
        line->rgb.assign(3, 1.0f);
        lines.push_back(std::move(line));
    }
    numRecords = recordCapacity = n;
    sizes.assign(static_cast<size_t>(n), 1.0f);
    GeoData::resizeRecordArrays(n);
    for (DataColumn& column : dataColumns) {
        const int type = column.type & DATA_TYPE_MASK;
        // Same arrangement as after reading: one array of n for per-line data, or n arrays of 2
        // for the points.
        if (column.kind == DATA_KIND_PER_RECORD) {
            column.values.resize(1);
            column.values[0].allocate(n, type, false);
        } else {
            column.values.assign(static_cast<size_t>(n), SmartArray());
            for (SmartArray& values : column.values)
                values.allocate(2, type, false);
        }
    }
    setItemCount(n);
    forgetMirrors();
}

// Moves the pose's scale, turn and position into the points and resets the pose, so that the
// coordinates themselves carry the placement. Without a pose it fails and changes nothing.
int DataLines::applyTransforms() {
    PosableStateBase* pose = getPosableState();
    if (!pose)
        return TCL_ERROR;
    const std::uint32_t supported = pose->supportedMask(0xbf003f);
    pose->beginChange();
    double s = 1.0;
    if (supported & 0x3f) {
        // Scale and angle are fetched before they are reset, as the points still need them below.
        s = pose->getScale(0x80003f);
        pose->setScale(1.0, 0x80003f);
    }
    float a = 0.0f;
    if (supported & 0x3f0000) {
        const double* angles = pose->getAngles(0xbf0000);
        a = static_cast<float>((angles ? angles[1] : 0.0) * M_PI / 180.0);
        Orientation level;
        level.kind = ORIENTATION_PITCH_HEADING;
        pose->setOrientation(level, 0xbf0000);
    }
    const double* at = pose->getPosition(0x803f00);
    const double p[3] = {at ? at[0] : 0.0, at ? at[1] : 0.0, at ? at[2] : 0.0};
    const float c = std::cos(a), sn = std::sin(a);
    for (auto& line : lines)
        for (int j = 0; j < line->count; ++j) {
            double* q = line->point(j);
            // A positive angle turns clockwise seen from above, like a compass heading. At 90
            // degrees (0, 1) becomes (1, 0); with scale 2 and position (10, 0, 0) it ends at (12,
            // 0, 0). Height is scaled and shifted but not turned.
            const float x = static_cast<float>(c * q[0] + sn * q[1]);
            const float y = static_cast<float>(-sn * q[0] + c * q[1]);
            q[0] = x * s + p[0];
            q[1] = y * s + p[1];
            q[2] = s * q[2] + p[2];
        }
    pose->setPositionXYZ(0, 0, 0, 0x803f00);
    pose->flushChange();
    return TCL_OK;
}

// applyTransforms | init n | position i x1 y1 z1 x2 y2 z2 | color i r g b |
// size i s: edits the lines; answers nothing, and fails without a message.
int DataLines::perform(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc < 1)
        return GeoData::perform(argc, argv, interp);
    const char* command = argv[0];
    if (std::strcmp(command, "applyTransforms") == 0) {
        Tcl_ResetResult(interp);
        return applyTransforms();
    }
    if (std::strcmp(command, "init") == 0) {
        Tcl_ResetResult(interp);
        int n;
        // The count is checked before anything is allocated.
        if (!lines.empty() || numRecords > 0 || argc < 2 ||
            Tcl_GetInt(interp, argv[1], &n) != TCL_OK || n > MAX_RECORDS ||
            !fitsInMemory(n, 256)) {
            // Tcl_GetInt leaves a message for a bad number; clearing it keeps the failure silent.
            Tcl_ResetResult(interp);
            return TCL_ERROR;
        }
        try {
            initLines(n);
        } catch (const std::bad_alloc&) {
            // Takes back a half-made set, so that numRecords does not claim lines that are missing
            // and init can be tried again.
            lines.clear();
            numRecords = recordCapacity = 0;
            Tcl_ResetResult(interp);
            return TCL_ERROR;
        }
        setModified(true);
        return TCL_OK;
    }
    if (std::strcmp(command, "position") == 0) {
        int i;
        if (!recordArgument(interp, argc, argv, 8, numRecords, i))
            return TCL_ERROR;
        LineRecord& line = *lines[static_cast<size_t>(i)];
        // Only the first two points are named: a shorter line has no room.
        if (line.count < 2)
            return TCL_ERROR;
        double ends[6];
        // All six numbers are parsed before a point is touched, so a bad one leaves the line as it
        // was.
        if (!leadingDoubles(interp, command, argv + 2, 6, -DBL_MAX, DBL_MAX, ends))
            return TCL_ERROR;
        for (int j = 0; j < 2; ++j) {
            std::copy(ends + 3 * j, ends + 3 * j + 3, line.point(j));
            applyAttributeAsHeight(line, j);
        }
        // Point 2, if there is one, is included because the segment leading to it has moved.
        if (tubeMode != K_OFF)
            rebuildTube(i, 0, 2);
        setModified(true);
        return TCL_OK;
    }
    if (std::strcmp(command, "color") == 0) {
        int i;
        if (!recordArgument(interp, argc, argv, 5, numRecords, i))
            return TCL_ERROR;
        LineRecord& line = *lines[static_cast<size_t>(i)];
        // Colours that come from a table or a column of values have no RGB of their own to set.
        if (!(colorMode & COLOR_RGB_OWNED) || line.rgb.size() < 3)
            return TCL_ERROR;
        if (!leadingFloats(interp, command, argv + 2, 3, -FLT_MAX, FLT_MAX, line.rgb.data()))
            return TCL_ERROR;
        setModified(true);
        return TCL_OK;
    }
    if (std::strcmp(command, "size") == 0) {
        int i;
        if (!recordArgument(interp, argc, argv, 3, numRecords, i))
            return TCL_ERROR;
        if (!(sizeMode & SIZE_PER_RECORD) || static_cast<int>(sizes.size()) <= i)
            return TCL_ERROR;
        if (!leadingFloat(interp, command, argv[2], -FLT_MAX, FLT_MAX, sizes[static_cast<size_t>(i)]))
            return TCL_ERROR;
        // One size serves the whole line, so all its rings are rebuilt.
        if (tubeMode != K_OFF)
            rebuildTube(i, 0, lines[static_cast<size_t>(i)]->count - 1);
        setModified(true);
        return TCL_OK;
    }
    return GeoData::perform(argc, argv, interp);
}
