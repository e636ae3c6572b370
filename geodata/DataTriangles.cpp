/*
 * Reads, edits, saves and draws a geographic data set made of separate triangle strips or fans,
 * one TriangleRecord for each "NEW" line. The keyword parser sets the colour, fill and normal
 * modes first, and the reading, writing and drawing code branches on those same modes, so a new
 * mode has to be handled in all of them. Points are projected as they are read, then normals and
 * bounds are derived from the projected points. The triangles vector owns the records, and
 * numRecords has to equal its size whenever the loops here run. Sizes and texts are kept outside
 * the records, in arrays indexed by record.
 */
#include "geodata/DataTriangles.h"

#include <GL/glew.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/base/ProgramWide.h"
#include "engine/base/ScriptNumber.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/view/Window3D.h"
#include "kelp/Selection.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "textures/TextureMap.h"

// An entry's position is the index that parseKeyword switches on and getKeyword turns back into
// text, so entries and K_ constants must keep the same order. The empty string closes the table.
const char* const DataTriangles::keywords[] = {
    GEODATA_SHARED_KEYWORDS, "FILL", "NORMALS", "SCALE_Z", "RIGHT_HANDED", "LEFT_HANDED", "UP",
    "DOWN", "FAN", ""};

namespace {

// Stays null until registerType has run, and getTypeInfo returns null until then.
ObjectTypeInfo* dataTrianglesType = nullptr;

}  // namespace

DataTriangles::DataTriangles() : GeoData(18, "DATA_TRIANGLES", keywords, 1, 0) {
    pickLevels = 2;
    degradation = K_OFF;
}

DataTriangles::~DataTriangles() = default;

Object* DataTriangles::create() { return new DataTriangles(); }

void DataTriangles::registerType() {
    if (!dataTrianglesType)
        dataTrianglesType = ObjectTypeRegistry::registerType(
            "DataTriangles", "gdt", &DataTriangles::create, ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* DataTriangles::getTypeInfo() { return dataTrianglesType; }

// Tests against the vector rather than numRecords, so an index out of range gives null at any
// moment, even while a set is being read. The set keeps ownership of the record.
const TriangleRecord* DataTriangles::getRecord(int i) const {
    return i >= 0 && i < static_cast<int>(triangles.size()) ? triangles[static_cast<size_t>(i)].get()
                                                           : nullptr;
}

// Counts the pointer table by its capacity, then each record's fixed part and the arrays it
// reports itself.
std::size_t DataTriangles::recordBytes() const {
    std::size_t total = triangles.capacity() * sizeof(triangles[0]);
    for (const auto& record : triangles)
        total += sizeof(TriangleRecord) + record->bytes();
    return total;
}

// --- the header ---

int DataTriangles::parseKeyword(int index, char** fields) {
    // Field 0 is the keyword itself, so values start at field 1. A missing field is passed on as
    // null rather than read past the end of the line.
    const int count = getNumFields();
    auto word = [&](int f) { return f < count ? fields[f] : nullptr; };
    switch (index) {
    case K_FILL:
        fillMode = headerKeywordIndex(word(1));
        return 0;
    // With normals in columns, fields 2 to 4 name the x, y and z columns, so the scale is looked
    // for at field 5. Without them it is looked for at field 2. In "NORMALS mode 4 5 6 SCALE_Z 2"
    // there are 7 fields, and 7 - 5 leaves the two that the word and its number need.
    case K_NORMALS: {
        normalsMode = headerKeywordIndex(word(1));
        int f = 2;
        if (normalsMode == K_XYZ_COLUMNS)
            for (int slot = SLOT_NORMAL_X; slot <= SLOT_NORMAL_Z; ++slot)
                if (readColumnIndex(f, slot, K_NORMALS, -1))
                    return 1;
        if (count - f >= 2 && word(f) && std::strcmp(word(f), "SCALE_Z") == 0) {
            ++f;
            normalZScale = static_cast<float>(getDouble(f));
        }
        return 0;
    }
    case K_FAN:
        fanMode = headerKeywordIndex(word(1));
        return 0;
    default:
        return GeoData::parseKeyword(index, fields);
    }
}

// --- reading ---

int DataTriangles::readFrom(FILE* in) {
    LogScope scope(&theLog(), "DataTriangles::readFrom", 2);
    if (Object::readFrom(in) != 0)
        return 1;
    buildDataColumns();
    // Triangle sets keep no data columns.
    dataColumns.clear();
    dataNames.clear();
    // Marks plain RGB colours as held by the records themselves. The color command refuses to edit
    // a set without this flag.
    if ((colorMode & COLOR_RGB) && !(colorMode & (COLOR_CLUT | COLOR_TEXTURE)))
        colorMode |= COLOR_RGB_OWNED;
    theLog() << numRecords << " triangle records" << complete;
    triangles.clear();
    recordPool.clear();
    // The header's count is only a claim. The loop may stop sooner, and i then holds the number of
    // records really read.
    const int claimed = numRecords;
    int i = 0;
    {
        // A large file's records fill whole huge pages, not the heap page by page.
        const LargeArrayPool::Filling filling(
            recordPool, static_cast<std::size_t>(std::max(remainingFileBytes(), 0LL)));
        for (; i < claimed; ++i) {
            const int n = readNewLine(i);
            if (n == 0)
                break;
            char** fields = getFields();
            // Never more vertices than the rest of the file can hold.
            auto record = std::make_unique<TriangleRecord>(linesTheFileCanHold(n), colorMode, K_ON,
                                                           K_RIGHT_HANDED);
            // The extras sit on the NEW line, so they are taken before readLine moves on to the
            // first vertex.
            readExtras(i, *record, fields);
            int j = 0;
            for (; j < n; ++j) {
                if (!readLine(false, false)) {
                    if (readFailed())
                        std::fprintf(stderr, "%s\n", getLastError().c_str());
                    std::fprintf(stderr, "File ended while looking for point %d.  Line truncated.\n",
                                 j + 1);
                    break;
                }
                // The record may start with fewer vertices than announced and grows as lines
                // really arrive. With 100 at first and n = 1000 it grows to 216, 448, 912 and then
                // 1000. The added 16 lets even an empty record grow.
                if (j >= record->count)
                    record->resize(std::min(n, 2 * record->count + 16), colorMode);
                readVertex(*record, j);
            }
            // Cuts the record to the vertices read, so a truncated last record keeps its good part
            // and count matches the data.
            record->resize(j, colorMode);
            // A record without a vertex would save as a count no reader takes.
            if (record->count == 0)
                break;
            // Works in place on the flat x, y, z array, seen as triples. It has to come before the
            // normals and the bounds, which are both computed from the projected points.
            projectPoints(record->count, reinterpret_cast<double(*)[3]>(record->points.data()), false);
            triangles.push_back(std::move(record));
        }
    }
    // Drops the records that were claimed but not read. The loops below index triangles by
    // numRecords, so the two must agree from here on.
    trimRecordArrays(i);
    // Cleared only after the last record has gone through projectPoints, since the stored points
    // are no longer in their input form.
    setGeographicInput(false);
    if (normalsMode != K_XYZ_COLUMNS)
        rebuildAllNormals();
    // The very first vertex starts the box and the others widen it. Every stored record has at
    // least one vertex, so the start is never skipped. A set without records leaves the bounds as
    // they were.
    for (int r = 0; r < numRecords; ++r)
        for (int j = 0; j < triangles[static_cast<size_t>(r)]->count; ++j) {
            const double* p = triangles[static_cast<size_t>(r)]->point(j);
            if (r == 0 && j == 0)
                bounds.setToPoint(p);
            else
                bounds.extendToPoint(p);
        }
    return 0;
}

// Takes the optional fields after "NEW count" in a fixed order: colour, fill, normals, size, text.
// Each is present only if its mode is per record, and writeRecord must use the same order. With
// RGB and size per record, "NEW 4 1 0 0 2.5" gives the colour 1 0 0 and the size 2.5.
void DataTriangles::readExtras(int i, TriangleRecord& record, char** fields) {
    const int count = getNumFields();
    int f = 2;
    // A missing field reads as an empty string and still moves the position on, so short lines
    // need no special case below.
    auto next = [&]() -> const char* { return f < count && fields[f] ? fields[f++] : (++f, ""); };
    if (colorMode & COLOR_PER_RECORD) {
        // The colour modes are flags that can be set together, so the order of these tests decides
        // which one counts. An attribute wins over RGB and RGB over a colour code, as in
        // writeRecord.
        if (colorMode & COLOR_ATTRIBUTE) {
            const char* text = next();
            if (!record.values.empty())
                record.values[0] = static_cast<float>(fieldToDouble(text));
        } else if (colorMode & COLOR_RGB) {
            for (int c = 0; c < 3; ++c) {
                const char* text = next();
                if (record.rgb.size() >= 3)
                    record.rgb[static_cast<size_t>(c)] = static_cast<float>(fieldToDouble(text));
            }
        } else if (colorMode & COLOR_CODE) {
            const char* text = next();
            if (!record.codes.empty())
                record.codes[0] = static_cast<unsigned char>(letterToColorCode(text[0]));
        }
    }
    if (fillMode == K_PER_RECORD)
        record.fillMode = keywordIndex(next(), true);
    if (normalsMode == K_PER_RECORD)
        record.normalsMode = keywordIndex(next(), true);
    if (sizeMode & SIZE_PER_RECORD) {
        const char* text = next();
        if (static_cast<int>(sizes.size()) > i)
            sizes[static_cast<size_t>(i)] = static_cast<float>(fieldToDouble(text));
    }
    if (textMode & TEXT_PER_RECORD) {
        const char* text = next();
        if (static_cast<int>(texts.size()) > i)
            texts[static_cast<size_t>(i)] = text;
    }
}

// Fills vertex j from the current line, finding each value through the column assigned to its
// slot. A negative column means the set has none: coordinates and normal components then become 0,
// while colours and texture coordinates keep what the record already holds.
void DataTriangles::readVertex(TriangleRecord& record, int j) {
    const size_t k = static_cast<size_t>(j);
    auto has = [&](int slot) { return columnOfSlot[static_cast<size_t>(slot)] >= 0; };
    auto numberOf = [&](int slot) { return getDoubleAt(columnOfSlot[static_cast<size_t>(slot)]); };
    for (int axis = 0; axis < 3; ++axis)
        record.points[3 * k + static_cast<size_t>(axis)] = has(SLOT_X + axis) ? numberOf(SLOT_X + axis) : 0.0;
    const bool columns = (colorMode & COLOR_COLUMNS) != 0;
    if (columns && record.rgb.size() >= 3 * (k + 1))
        for (int c = 0; c < 3; ++c)
            if (has(SLOT_RED + c))
                record.rgb[3 * k + static_cast<size_t>(c)] = static_cast<float>(numberOf(SLOT_RED + c));
    if (columns && has(SLOT_COLOR)) {
        if (colorMode & COLOR_CODE) {
            const char* text = fieldOrNull(getFields(), columnOfSlot[SLOT_COLOR]);
            if (record.codes.size() > k)
                record.codes[k] = static_cast<unsigned char>(letterToColorCode(text ? text[0] : 0));
        } else if (record.values.size() > k) {
            record.values[k] = static_cast<float>(numberOf(SLOT_COLOR));
            // The packed colour is looked up at once, but the raw value is kept too, so that
            // applyTexture can look it up again. With COLOR_AS_HEIGHT the set's z position is
            // added first: a value of 5 at z position 100 gets the colour of 105. applyTexture
            // must use the same offset.
            if (record.packed.size() >= 4 * (k + 1)) {
                const float height = (colorMode & COLOR_AS_HEIGHT)
                                         ? static_cast<float>(getPositionAxis(2))
                                         : 0.0f;
                getClutColor(record.values[k] + height, &record.packed[4 * k]);
            }
        }
    }
    if (normalsMode == K_XYZ_COLUMNS) {
        double n[3];
        for (int c = 0; c < 3; ++c)
            n[c] = has(SLOT_NORMAL_X + c) ? numberOf(SLOT_NORMAL_X + c) : 0.0;
        // The z scale is applied before the length is taken, so it changes the direction and not
        // the length. With a scale of 2, (0, 3, 2) becomes (0, 3, 4) of length 5, stored as (0,
        // 19660, 26213).
        n[2] *= normalZScale;
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A zero (or unreadable) normal stays zero rather than dividing by it.
        for (int c = 0; c < 3; ++c)
            record.normals[3 * k + static_cast<size_t>(c)] =
                length > 0 && std::isfinite(length)
                    ? static_cast<short>(32767.0 * n[c] / length)
                    : 0;
    }
    if (!record.textureCoords.empty()) {
        if (has(SLOT_TEXTURE_S))
            record.textureCoords[2 * k] = static_cast<float>(numberOf(SLOT_TEXTURE_S));
        if (has(SLOT_TEXTURE_T))
            record.textureCoords[2 * k + 1] = static_cast<float>(numberOf(SLOT_TEXTURE_T));
    }
}

// --- normals ---

void DataTriangles::rebuildAllNormals() {
    // Each record is passed with its full vertex range. Records of fewer than three vertices are
    // turned away by rebuildNormals and keep their normals.
    for (int r = 0; r < numRecords; ++r)
        rebuildNormals(r, 0, triangles[static_cast<size_t>(r)]->count - 1);
}

// Triangle t joins vertices t, t + 1 and t + 2, so a vertex's normal is the mean over up to three
// triangles. With 5 vertices there are triangles 0 to 2: vertex 0 uses triangle 0, vertex 1 uses 0
// and 1, vertex 2 uses all three, vertex 3 uses 1 and 2, and vertex 4 uses 2.
void DataTriangles::rebuildNormals(int r, int first, int last) {
    if (r < 0 || r >= numRecords)
        return;
    TriangleRecord& record = *triangles[static_cast<size_t>(r)];
    const int n = record.count;
    if (n < 3)
        return;
    // A per-record mode is resolved here to the record's own orientation; everything below looks
    // only at the result.
    const int orientation =
        normalsMode == K_PER_RECORD ? record.normalsMode : normalsMode;
    // Neighbouring triangles of a strip turn in opposite directions, so the vertex order is
    // swapped for every other one. Left-handed only changes which order comes first.
    bool flipped = orientation == K_LEFT_HANDED;
    const int start = std::max(first - 2, 0);
    const int end = std::min(last, n - 2);
    if (end <= start)
        return;
    // Holds the triangle normals in double precision until they are averaged, indexed from start
    // rather than from 0.
    std::vector<double> triangle(3 * static_cast<size_t>(end - start));
    // The exaggeration enters the normals themselves, which is why they go stale when it changes.
    const float e = getHeightExaggeration();
    auto normalOf = [&](int t) { return &triangle[3 * static_cast<size_t>(t - start)]; };
    // The mean of the triangles from..to that were computed, as shorts. A
    // vertex without a finite mean (a height of NaN, a missing depth, in
    // one of its triangles) faces straight up, as a terrain cell without
    // a slope does.
    auto store = [&](int vertex, int from, int to) {
        // The first vertices of the range ask for triangles before start, which were not computed.
        // Raising from leaves one to three triangles, and used then picks the matching factor.
        from = std::max(from, start);
        const int used = to - from + 1;
        if (used <= 0 || vertex < first || vertex > last)
            return;
        // The factors are 32767 divided by one, two and three, so sum and mean take one
        // multiplication. Three normals of (0, 0, 1) give 3 * 10922.3, cut to 32766. The mean is
        // not brought back to full length where the triangles disagree.
        static const double factor[4] = {0, 32767.0, 16383.5, 10922.3};
        double mean[3];
        bool finite = true;
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            for (int t = from; t <= to; ++t)
                sum += normalOf(t)[c];
            mean[c] = std::trunc(sum * factor[used]);
            finite = finite && std::isfinite(mean[c]);
        }
        // One bad component replaces the whole normal, not just itself. The clamp comes before the
        // cast because converting a double outside the range of short is undefined.
        short* out = &record.normals[3 * static_cast<size_t>(vertex)];
        for (int c = 0; c < 3; ++c)
            out[c] = finite ? static_cast<short>(std::clamp(mean[c], -32767.0, 32767.0)) : c == 2 ? 32767 : 0;
    };
    for (int i = start; i < end; ++i) {
        double* normal = normalOf(i);
        if (flipped)
            triangleNormal(record.point(i), record.point(i + 1), record.point(i + 2), normal, e);
        else
            triangleNormal(record.point(i), record.point(i + 2), record.point(i + 1), normal, e);
        flipped = !flipped;
        // Up and down overrule the turning direction: a normal on the wrong side is reversed as a
        // whole. With K_UP, (0.6, 0, -0.8) becomes (-0.6, 0, 0.8). A normal with z = 0 is left
        // alone.
        if ((orientation == K_UP && normal[2] < 0) || (orientation == K_DOWN && normal[2] > 0))
            for (int c = 0; c < 3; ++c)
                normal[c] = -normal[c];
        // Vertex i needs triangles i - 2 to i, and the last of these has just been computed, so
        // one pass is enough.
        store(i, i - 2, i);
    }
    // The last two vertices start no triangle of their own, so the loop does not reach them. They
    // take the last two triangles and the last one.
    store(end, end - 2, end - 1);
    store(end + 1, end - 1, end - 1);
}

// The base goes first because rebuildNormals reads the factor back through getHeightExaggeration.
// Normals from columns stay as read; drawRecord adapts them while drawing.
void DataTriangles::setHeightExaggeration(float factor) {
    Object::setHeightExaggeration(factor);
    if (numRecords > 0 && normalsMode != K_XYZ_COLUMNS)
        rebuildAllNormals();
}

// --- writing ---

int DataTriangles::writeKeywords(FILE* out) {
    // The column count is set up before GeoData::writeKeywords runs, with the normals counted in.
    // writeRecord later pads each vertex line to it.
    numColumns = 0;
    std::fprintf(out, "%s %d\n", "N_RECORDS", numRecords);
    auto name = [&](int index, const char* fallback) {
        const char* word = getKeyword(index);
        return word ? word : fallback;
    };
    std::fprintf(out, "%s %s\n", "FILL", name(fillMode, "ON"));
    std::fprintf(out, "%s %s", "NORMALS", name(normalsMode, "RIGHT_HANDED"));
    if (normalsMode == K_XYZ_COLUMNS) {
        // The normals follow x, y and z.
        std::fprintf(out, " 4 5 6 SCALE_Z %g", normalZScale);
        numColumns = 3;
    }
    std::fprintf(out, "\n");
    std::fprintf(out, "%s %s\n", "FAN", name(fanMode, "OFF"));
    // The records follow the complete header, and a failure in the header stops the save before
    // any of them.
    const int header = GeoData::writeKeywords(out);
    if (header != 0)
        return header;
    for (int i = 0; i < numRecords; ++i)
        writeRecord(out, i);
    // The stream's error flag stays set once a write has failed, so one test at the end covers
    // every record.
    return std::ferror(out) ? 1 : 0;
}

// Writes the NEW line in the order readExtras takes it, then one line a vertex. A value the record
// lacks is still written, as a placeholder, because a gap would shift the fields after it.
void DataTriangles::writeRecord(FILE* out, int i) {
    const TriangleRecord& record = *triangles[static_cast<size_t>(i)];
    std::fprintf(out, "NEW %d", record.count);
    if (colorMode & COLOR_PER_RECORD) {
        if (colorMode & COLOR_ATTRIBUTE)
            writeFloat(out, record.values.empty() ? 0.0f : record.values[0]);
        else if (colorMode & COLOR_RGB)
            for (int c = 0; c < 3; ++c)
                writeFloat(out, record.rgb.size() >= 3 ? record.rgb[static_cast<size_t>(c)] : 0.0f);
        else if (colorMode & COLOR_CODE)
            std::fprintf(out, " %c", colorCodeToLetter(record.codes.empty() ? -1 : record.codes[0]));
    }
    auto word = [&](int index) {
        const char* text = getKeyword(index);
        std::fprintf(out, " %s", text ? text : "ON");
    };
    if (fillMode == K_PER_RECORD)
        word(record.fillMode);
    if (normalsMode == K_PER_RECORD)
        word(record.normalsMode);
    if (sizeMode & SIZE_PER_RECORD)
        writeFloat(out, static_cast<int>(sizes.size()) > i ? sizes[static_cast<size_t>(i)] : 1.0f);
    if (textMode & TEXT_PER_RECORD)
        writeQuoted(out, static_cast<int>(texts.size()) > i ? texts[static_cast<size_t>(i)].c_str() : "");
    std::fprintf(out, "\n");
    const bool columns = (colorMode & COLOR_COLUMNS) != 0;
    // A colour taken from the x, y or z column is already on the line as a coordinate. A set
    // coloured by its z column therefore gets no extra column.
    const int colorSlot = columnOfSlot[SLOT_COLOR];
    const bool colorColumn = colorSlot >= 0 && colorSlot != columnOfSlot[SLOT_X] &&
                             colorSlot != columnOfSlot[SLOT_Y] && colorSlot != columnOfSlot[SLOT_Z];
    for (int j = 0; j < record.count; ++j) {
        const size_t k = static_cast<size_t>(j);
        int written = 3;
        for (int axis = 0; axis < 3; ++axis)
            writeDouble(out, record.points[3 * k + static_cast<size_t>(axis)], axis > 0);
        if (normalsMode == K_XYZ_COLUMNS) {
            // Written unscaled in z: the reader scales it again.
            const float scale = normalZScale != 0 ? normalZScale : 1.0f;
            // Back from shorts to a direction: (0, 19660, 26213) with a scale of 2 is written as
            // about 0, 0.6, 0.4. The reader doubles z to 0.8 and gets the same direction. The
            // length given in the original input is not kept.
            for (int c = 0; c < 3; ++c)
                writeFloat(out, record.normals[3 * k + static_cast<size_t>(c)] / 32767.0f /
                                    (c == 2 ? scale : 1.0f));
            written += 3;
        }
        // Constant and per-record colours are already in the header or on the NEW line. For the
        // rest, one branch at most writes, and written counts its columns so that the padding
        // below knows where the line stands.
        if (!(colorMode & (COLOR_PER_RECORD | COLOR_CONSTANT))) {
            if ((colorMode & COLOR_RGB) && !(colorMode & COLOR_TEXTURE)) {
                for (int c = 0; c < 3; ++c)
                    writeFloat(out, columns && record.rgb.size() > 3 * k ? record.rgb[3 * k + static_cast<size_t>(c)] : 0.0f);
                written += 3;
            } else if (colorColumn && (colorMode & COLOR_CODE)) {
                std::fprintf(out, " %c", colorCodeToLetter(record.codes.size() > k ? record.codes[k] : -1));
                ++written;
            } else if (colorColumn) {
                writeFloat(out, record.values.size() > k ? record.values[k] : 0.0f);
                ++written;
            } else if ((colorMode & COLOR_TEXTURE) && columns) {
                writeFloat(out, record.textureCoords.size() > 2 * k ? record.textureCoords[2 * k] : 0.0f);
                ++written;
                if (colorMode & COLOR_TEXTURE_T) {
                    writeFloat(out, record.textureCoords.size() > 2 * k ? record.textureCoords[2 * k + 1] : 0.0f);
                    ++written;
                }
            }
        }
        // Columns the header numbers that a triangle set does not keep
        // (sizes, texts) are written empty, so that the columns line up.
        for (; written < numColumns; ++written)
            std::fprintf(out, " 0");
        std::fprintf(out, "\n");
    }
}

// --- commands ---

int DataTriangles::listCommands(Tcl_Interp* interp) {
    Tcl_AppendResult(interp, "init position color size ", nullptr);
    return GeoData::listCommands(interp);
}

// Makes n records of four vertices each, two triangles apiece, white and of size 1, for the
// position, color and size commands to fill. With n below 1 only the modes are set.
int DataTriangles::initRecords(int n) {
    colorMode = COLOR_RGB | COLOR_COLUMNS | COLOR_RGB_OWNED;
    normalsMode = K_RIGHT_HANDED;
    if (n < 1)
        return TCL_OK;
    triangles.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        auto record = std::make_unique<TriangleRecord>(4, colorMode, K_ON, K_RIGHT_HANDED);
        // Twelve floats are four vertices of red, green and blue, the amount the color command
        // insists on.
        record->rgb.assign(12, 1.0f);
        triangles.push_back(std::move(record));
    }
    // Set before the calls below, since rebuildAllNormals goes up to numRecords.
    numRecords = recordCapacity = n;
    sizeMode = SIZE_PER_RECORD;
    sizes.assign(static_cast<size_t>(n), 1.0f);
    GeoData::resizeRecordArrays(n);
    rebuildAllNormals();
    return TCL_OK;
}

// init n | position i x0 y0 z0 .. x3 y3 z3 | color i r0 g0 b0 .. r3 g3 b3 |
// size i s: edits the records; answers nothing, and fails without a message.
int DataTriangles::perform(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc < 1)
        return GeoData::perform(argc, argv, interp);
    const char* command = argv[0];
    if (std::strcmp(command, "init") == 0) {
        // Works only on an empty set. The tests run left to right, so n is looked at only after
        // Tcl_GetInt has filled it.
        int n;
        // The count is checked before anything is allocated.
        if (!triangles.empty() || numRecords > 0 || argc < 2 ||
            Tcl_GetInt(interp, argv[1], &n) != TCL_OK || n < 0 || n > MAX_RECORDS ||
            !fitsInMemory(n, 256)) {
            // Tcl_GetInt leaves a message when the number is malformed; it is removed so that the
            // command fails silently.
            Tcl_ResetResult(interp);
            return TCL_ERROR;
        }
        try {
            const int code = initRecords(n);
            if (code == TCL_OK)
                setModified(true);
            return code;
        } catch (const std::bad_alloc&) {
            // Records made before memory ran out are dropped and the counts go back to zero, so
            // the set counts as empty and init can be called again.
            triangles.clear();
            numRecords = recordCapacity = 0;
            return TCL_ERROR;
        }
    }
    const bool position = std::strcmp(command, "position") == 0;
    if (position || std::strcmp(command, "color") == 0) {
        int i;
        // Fourteen words are the command, the record and twelve numbers, three for each of four
        // vertices.
        if (!recordArgument(interp, argc, argv, 14, numRecords, i))
            return TCL_ERROR;
        TriangleRecord& record = *triangles[static_cast<size_t>(i)];
        // Both name four vertices; colours must be owned per vertex.
        if (record.count != 4)
            return TCL_ERROR;
        if (position) {
            // The twelve numbers go straight into the record's own array, which the test for four
            // vertices has shown to be long enough.
            if (!leadingDoubles(interp, command, argv + 2, 12, -DBL_MAX, DBL_MAX, record.points.data()))
                return TCL_ERROR;
            rebuildAllNormals();
        } else {
            if (!(colorMode & COLOR_RGB_OWNED) || !(colorMode & COLOR_COLUMNS) ||
                record.rgb.size() < 12)
                return TCL_ERROR;
            if (!leadingFloats(interp, command, argv + 2, 12, -FLT_MAX, FLT_MAX, record.rgb.data()))
                return TCL_ERROR;
        }
        setModified(true);
        return TCL_OK;
    }
    if (std::strcmp(command, "size") == 0) {
        int i;
        if (!recordArgument(interp, argc, argv, 3, numRecords, i))
            return TCL_ERROR;
        if (static_cast<int>(sizes.size()) <= i)
            return TCL_ERROR;
        if (!leadingFloat(interp, command, argv[2], -FLT_MAX, FLT_MAX, sizes[static_cast<size_t>(i)]))
            return TCL_ERROR;
        setModified(true);
        return TCL_OK;
    }
    return GeoData::perform(argc, argv, interp);
}

// --- drawing ---

bool DataTriangles::outlined(const TriangleRecord& record, bool lowRes) const {
    // A fragile record is an outline only in the low-resolution picture and a transient one only
    // in the other; K_OFF is an outline in both.
    return record.fillMode == K_OFF || (record.fillMode == K_FRAGILE && lowRes) ||
           (record.fillMode == K_TRANSIENT && !lowRes);
}

void DataTriangles::Draw(float, Window3D*) {
    // The refined picture fills what is fragile and outlines what is
    // transient; a pick finds both filled.
    const bool refined = drawsRefinedForm();
    // Passed to drawRecord as its lowRes, which matters only when the fill mode is per record. The
    // other fill modes are settled once for the whole set just below.
    const bool interactive = !drawingForPick && !refined;
    if (sizeMode & SIZE_CONSTANT)
        glLineWidth(sizeScale);
    if (fillMode == K_OFF || (fillMode == K_FRAGILE && interactive) ||
        (fillMode == K_TRANSIENT && refined))
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    for (int i = 0; i < numRecords; ++i) {
        // The name is the record's index and has to be loaded before the record is drawn, so that
        // a hit leads back to it.
        if (drawingForPick)
            kelp::Selection::loadName(static_cast<GLuint>(i));
        drawRecord(i, interactive, 1);
    }
    // Line width, colour and polygon mode are global GL state, so they are put back for whatever
    // is drawn next.
    glLineWidth(1.0f);
    glColor3f(1, 1, 1);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // A new picture makes the refinement start again from the first record.
    resetHighRes();
}

// Refines the picture five records a call, so that one call stays short. Twelve records take three
// calls, ending at 5, 10 and 12, and the fourth finds nothing left and reports the work done. The
// GL state is set and restored in each call because other drawing may come between.
int DataTriangles::DrawHighRes(int pass, Window3D* window) {
    if (highResDone)
        return highResDone;
    if (highResProgress >= numRecords) {
        highResDone = 1;
        return highResDone;
    }
    if (sizeMode & SIZE_CONSTANT)
        glLineWidth(sizeScale);
    if (fillMode == K_OFF || fillMode == K_TRANSIENT)
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    const int end = std::min(highResProgress + 5, numRecords);
    for (int i = highResProgress; i < end; ++i)
        drawRecord(i, false, 1);
    // In stereo the other eye draws the same records first; the dominant
    // eye, drawn last, moves on.
    if (pass == 2 || pass == dominantEye)
        highResProgress = end;
    glLineWidth(1.0f);
    glColor3f(1, 1, 1);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    return highResDone;
}

void DataTriangles::resetHighRes() {
    GeoData::resetHighRes();
    highResPoint = 0;
}

// Draws one record, choosing its colour source first and then the way of sending it. The caller
// sets line width and, unless the fill is per record, the polygon mode.
void DataTriangles::drawRecord(int i, bool lowRes, int step) {
    if (i < 0 || i >= numRecords)
        return;
    const TriangleRecord& record = *triangles[static_cast<size_t>(i)];
    const bool textured = (colorMode & COLOR_TEXTURE) != 0;
    const bool columns = (colorMode & COLOR_COLUMNS) != 0;
    TextureMap* texture = nullptr;
    const float white[3] = {1, 1, 1};
    const float* color = white;
    const unsigned char* packedColor = nullptr;
    if (textured) {
        bindTexture(columns ? 3 : 0);
        texture = getTexture();
    } else if (colorMode & COLOR_CONSTANT) {
        color = (colorMode & COLOR_RGB) ? constantRGB : colorCodeTable[constantColorCode];
    } else if (colorMode & COLOR_PER_RECORD) {
        // With a colour table but no packed colour, the record falls back to white. The modulo
        // keeps a stray colour code inside the table.
        if (colorMode & COLOR_CLUT)
            packedColor = record.packed.empty() ? nullptr : record.packed.data();
        else if (!record.rgb.empty())
            color = record.rgb.data();
        else if (!record.codes.empty())
            color = colorCodeTable[record.codes[0] % COLOR_CODE_COUNT];
    }
    if (fillMode == K_PER_RECORD)
        glPolygonMode(GL_FRONT_AND_BACK, outlined(record, lowRes) ? GL_LINE : GL_FILL);
    glShadeModel(GL_SMOOTH);
    const GLenum primitive = fanMode == K_ON ? GL_TRIANGLE_FAN : GL_TRIANGLE_STRIP;
    const bool columnNormals = normalsMode == K_XYZ_COLUMNS;
    const float e = getHeightExaggeration();
    const bool perVertex = columns && !textured;
    // Strips whose normals and colours are plain arrays go from the arrays
    // in bounded pieces; a fan longer than a piece goes vertex by vertex,
    // as every piece would need its centre.
    const bool arrays = step == 1 && !textured && (!columnNormals || e == 1.0f) &&
                        (primitive == GL_TRIANGLE_STRIP || record.count <= DRAW_BATCH_VERTICES) &&
                        (!perVertex || record.packed.size() >= 4 * static_cast<size_t>(record.count) ||
                         record.rgb.size() >= 3 * static_cast<size_t>(record.count));
    if (arrays) {
        if (!perVertex) {
            if ((colorMode & COLOR_ATTRIBUTE) && packedColor)
                glColor4ubv(packedColor);
            else
                glColor3fv(color);
        }
        glEnableClientState(GL_VERTEX_ARRAY);
        if (!drawingForPick)
            glEnableClientState(GL_NORMAL_ARRAY);
        if (perVertex)
            glEnableClientState(GL_COLOR_ARRAY);
        // Each piece of a strip starts two vertices before the last one
        // ended, at an even vertex, so that its triangles keep their turn.
        static_assert(DRAW_BATCH_VERTICES % 2 == 0, "strip pieces start at even vertices");
        // With a batch of 8, twelve vertices go as 0 to 7 and 6 to 11, giving triangles 0 to 5 and
        // 6 to 9 with none doubled or lost. Stopping at count - 2 avoids a last piece of only two
        // vertices, while a short record still gets its one piece.
        for (int from = 0; from < record.count && (from == 0 || from < record.count - 2);
             from += DRAW_BATCH_VERTICES - 2) {
            const size_t at = static_cast<size_t>(from);
            glVertexPointer(3, GL_DOUBLE, 0, record.point(from));
            if (!drawingForPick)
                glNormalPointer(GL_SHORT, 0, &record.normals[3 * at]);
            if (perVertex) {
                if (colorMode & COLOR_CLUT)
                    glColorPointer(4, GL_UNSIGNED_BYTE, 0, &record.packed[4 * at]);
                else
                    glColorPointer(3, GL_FLOAT, 0, &record.rgb[3 * at]);
            }
            glDrawArrays(primitive, 0, std::min(DRAW_BATCH_VERTICES, record.count - from));
        }
        // Client states outlast the draw call. An array left enabled would make the next array
        // drawing read through this record's pointers.
        if (perVertex)
            glDisableClientState(GL_COLOR_ARRAY);
        if (!drawingForPick)
            glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    } else {
        glBegin(primitive);
        for (int k = 0; k < record.count; k += step) {
            const size_t v = static_cast<size_t>(k);
            if (columns) {
                if (colorMode & COLOR_CLUT) {
                    if (record.packed.size() >= 4 * (v + 1))
                        glColor4ubv(&record.packed[4 * v]);
                } else if (!textured) {
                    if (record.rgb.size() >= 3 * (v + 1))
                        glColor3fv(&record.rgb[3 * v]);
                    else if (record.codes.size() > v)
                        glColor3fv(colorCodeTable[record.codes[v] % COLOR_CODE_COUNT]);
                } else if (record.textureCoords.size() >= 2 * (v + 1)) {
                    glColor3f(1, 1, 1);
                    if (colorMode & COLOR_TEXTURE_T)
                        glTexCoord2f(record.textureCoords[2 * v], record.textureCoords[2 * v + 1]);
                    else if (texture)
                        texture->texCoord(record.textureCoords[2 * v]);
                }
            } else if ((colorMode & COLOR_ATTRIBUTE) && packedColor) {
                glColor4ubv(packedColor);
            } else {
                glColor3fv(color);
            }
            if (!drawingForPick) {
                const short* n = &record.normals[3 * v];
                // Stretching heights by e tilts normals the opposite way, so their z is divided by
                // e: at e = 2, a z of 26213 becomes 13106.5. Rebuilt normals already include the
                // exaggeration and are sent as they are.
                if (columnNormals)
                    glNormal3f(n[0], n[1], e != 0 ? n[2] / e : n[2]);
                else
                    glNormal3sv(n);
            }
            glVertex3dv(record.point(k));
        }
        glEnd();
    }
    if (textured)
        unbindTexture();
}

// --- re-colouring ---

void DataTriangles::applyTexture(TextureMap*) {
    // Only attribute colours are looked up through the colour table; the other modes have nothing
    // to refresh.
    if (!(colorMode & COLOR_ATTRIBUTE))
        return;
    const float offset = (colorMode & COLOR_AS_HEIGHT) ? static_cast<float>(getPositionAxis(2)) : 0.0f;
    for (auto& record : triangles) {
        // Four bytes make one colour, so this is one entry for a per-record colour or one a
        // vertex. Each is computed afresh from the kept value, so repeated changes of the table do
        // not add up.
        const size_t entries = record->packed.size() / 4;
        for (size_t k = 0; k < entries && k < record->values.size(); ++k)
            getClutColor(offset + record->values[k], &record->packed[4 * k]);
    }
}
