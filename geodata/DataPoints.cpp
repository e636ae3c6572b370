/*
 * Keeps a set of point records in parallel arrays, reads and writes them as text, and draws them
 * as GL points or glyphs with optional drop lines. Reading takes the header first, fills the
 * arrays record by record and trims them to the records found. The whole set counts as one line of
 * keyframes, item 0, with a record as its keyframe, so selectedLine holds a record number here.
 * The arrays in use must stay in step, so insertion and removal edit them together before telling
 * the base class. A time window can narrow both the interactive and the refined drawing.
 */
#include "geodata/DataPoints.h"

#include <GL/glew.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>
#include <unistd.h>

#include "engine/base/ScriptNumber.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/base/ProgramWide.h"
#include "engine/view/TimeControl.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "geodata/Glyph.h"
#include "interactors/PlanarPointHandle.h"
#include "kelp/Selection.h"
#include "textures/TextureMap.h"
#include "kelp/Xml.h"
#include "utilities/Helpers.h"
#include "utilities/SmartValue.h"

const char* const DataPoints::keywords[] = {
    GEODATA_SHARED_KEYWORDS, "GLYPH", "DROP_LINE", "SHOW_POINT", "SIMPLIFY_GLYPH", "TRUNCATE",
    "POINT", "CON", "CUB", "CYL", "DIA", "INV", "SPH", "UCU", "UCY", "USP", ""};
const int DataPoints::attributeKeywords[] = {K_SIZE, K_TEXT, K_GLYPH, K_DATA, -1};

namespace {

ObjectTypeInfo* dataPointsType = nullptr;

// The glyph words run in one block from K_CON to K_USP, so subtracting this turns a keyword index
// into a glyph number: in the order of the keywords table CON gives 0, CUB 1 and USP 8. Adding it
// goes the other way when names are written.
constexpr int FIRST_GLYPH_KEYWORD = DataPoints::K_CON;
// The colour of a code letter that names none (P).
constexpr int DEFAULT_CODE = 8;
constexpr float DROP_LINE_LENGTH = 50.0f;

// Fog coordinates need GL 1.4's entry point, loaded once a context exists.
bool fogCoordinatesReady() {
    // Loading is tried at most once, whether or not it succeeds. The test waits for a context, so
    // an early call without one does not use up the attempt.
    static bool tried = false;
    // Without a current context GL answers no version.
    if (!tried && glGetString(GL_VERSION)) {
        tried = true;
        if (!glFogCoordd) {
            glewExperimental = GL_TRUE;
            glewInit();
        }
    }
    return glFogCoordd != nullptr;
}

}  // namespace

DataPoints::DataPoints() : GeoData(16, "DATA_POINTS", keywords, 1, 0) {
    pickLevels = 1;
    // Selected, an editable set still offers its records' markers to the
    // pick (Draw gives them alone): a press on one grabs the record.
    setPickBodyWhenSelected(true);
}

DataPoints::~DataPoints() {
    // No wrapper reads the keyframe arrays once they go.
    detachAllWrappers();
}

Object* DataPoints::create() { return new DataPoints(); }

void DataPoints::registerType() {
    if (!dataPointsType)
        dataPointsType = ObjectTypeRegistry::registerType("DataPoints", "gdp", &DataPoints::create, ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* DataPoints::getTypeInfo() { return dataPointsType; }

// --- the header ---

int DataPoints::glyphKindOf(const char* name, bool warn) const {
    if (!name)
        return -1;
    // The whole name is tried first and then its first three letters, so SPHERE or CYLINDER is
    // taken as SPH or CYL.
    int index = keywordIndex(name, false);
    if (index < K_POINT || index > K_USP) {
        char prefix[4] = {0, 0, 0, 0};
        std::strncpy(prefix, name, 3);
        index = keywordIndex(prefix, false);
    }
    if (index < K_POINT || index > K_USP) {
        if (warn)
            std::fprintf(stderr,
                         "Invalid glyph identifier %s.  Expecting POINT, CON, CUB, CYL, DIA, INV, "
                         "or SPH.\n",
                         name);
        return -1;
    }
    return index == K_POINT ? GLYPH_POINT : index - FIRST_GLYPH_KEYWORD;
}

// Answers 0 when the line was understood and 1 when not. An unknown glyph name is no error: it
// falls back to points after a warning. Words not handled here go to the base class.
int DataPoints::parseKeyword(int index, char** fields) {
    const int count = getNumFields();
    switch (index) {
    case K_GLYPH: {
        const char* word = count > 1 ? fields[1] : nullptr;
        if (word && std::strcmp(word, "COLUMN") == 0) {
            int f = 2;
            if (readColumnIndex(f, SLOT_GLYPH, K_GLYPH, K_COLUMN))
                return 1;
            glyphKind = GLYPH_PER_RECORD;
            return 0;
        }
        const int kind = glyphKindOf(word ? word : "", true);
        glyphKind = kind < 0 ? GLYPH_POINT : kind;
        return 0;
    }
    case K_DROP_LINE:
    case K_SHOW_POINT: {
        const int word = headerKeywordIndex(count > 1 ? fields[1] : nullptr);
        if (word < 0)
            return 1;
        (index == K_DROP_LINE ? dropLine : showPoint) = word;
        return 0;
    }
    default:
        return GeoData::parseKeyword(index, fields);
    }
}

// --- per-record arrays ---

void DataPoints::resizeRecordArrays(int n) {
    // The base arrays are sized first, then the ones kept here. New records start at the origin,
    // coloured white where they have RGB or colour table entries. The first colour branch that
    // matches wins, so a set coloured by attribute gets no RGB array here even if its RGB flag is
    // set too.
    GeoData::resizeRecordArrays(n);
    const size_t count = static_cast<size_t>(std::max(n, 0));
    points.resize(3 * count, 0.0);
    if (colorMode & COLOR_ATTRIBUTE) {
        clutColors.resize(4 * count, 255);
        attributeValues.resize(count, 0.0f);
    } else if ((colorMode & COLOR_TEXTURE) && (colorMode & COLOR_COLUMNS)) {
        attributeValues.resize(count, 0.0f);
        if (colorMode & COLOR_TEXTURE_T)
            textureT.resize(count, 0.0f);
    } else if (colorMode & COLOR_RGB && !(colorMode & COLOR_CONSTANT)) {
        rgbColors.resize(3 * count, 1.0f);
        colorMode |= COLOR_RGB_OWNED;
    } else if (colorMode & COLOR_CODE && !(colorMode & COLOR_CONSTANT)) {
        colorCodes.resize(count, static_cast<unsigned char>(DEFAULT_CODE));
    }
    if (glyphKind == GLYPH_PER_RECORD)
        recordGlyphs.resize(count, RECORD_POINT);
}

// Cuts the arrays down to the n records really read and releases the spare memory. An array at or
// below that length stays untouched, so one that is not in use remains empty.
void DataPoints::trimToRecords(int n) {
    const size_t count = static_cast<size_t>(n);
    auto trim = [count](auto& array, size_t width) {
        if (array.size() > width * count) {
            array.resize(width * count);
            array.shrink_to_fit();
        }
    };
    trim(points, 3);
    trim(rgbColors, 3);
    trim(colorCodes, 1);
    trim(clutColors, 4);
    trim(attributeValues, 1);
    trim(textureT, 1);
    trim(recordGlyphs, 1);
    trim(sizes, 1);
    trim(sizesX, 1);
    trim(sizesY, 1);
    trim(sizesZ, 1);
    trim(texts, 1);
    // Data arrays are remade at the record count, so that insertions
    // continue from the last record read.
    for (DataColumn& column : dataColumns) {
        // A column with more room than records is copied into a new array of exactly n elements:
        // with 1000 allocated and 640 read, 640 remain, and the next insertion at the end follows
        // element 639.
        if (column.values.size() != 1 || column.values[0].getSize() <= n)
            continue;
        SmartArray& old = column.values[0];
        // The exponential and offset flags are dropped, since the new array needs the bare storage
        // type alone.
        const int type = column.type & ~(DATA_EXPONENTIAL | DATA_OFFSET) & DATA_TYPE_MASK;
        SmartArray fresh(n, type, false);
        for (int i = 0; i < n; ++i) {
            old.select(i);
            fresh.select(i);
            if (type == SmartMemory::TYPE_STRING)
                fresh.setStringRef(old.getString());
            else
                fresh.setDouble(old.getDouble());
        }
        column.values[0] = std::move(fresh);
    }
    recordCapacity = n;
}

// --- reading ---

int DataPoints::readFrom(FILE* in) {
    // The steps below build on each other: header, data columns, records, trimming, projection,
    // then extent. A header failure is returned as it is, while a short record section is no error
    // and just lowers the count.
    const int header = Object::readFrom(in);
    if (header != 0)
        return header;
    buildDataColumns();
    int i = 0;
    // The arrays hold what the file can hold: a header claiming more
    // records than that meets the end of the file first.
    for (; i < numRecords && i < recordCapacity; ++i) {
        // A null line means the end of the data or a read failure; in both cases the records read
        // so far are kept.
        char** fields = readLine(false, false);
        if (!fields) {
            if (readFailed())
                std::fprintf(stderr, "%s\n", getLastError().c_str());
            break;
        }
        readRecord(i, fields);
    }
    if (i < numRecords) {
        numRecords = i;
        std::fprintf(stderr, "Short file.  Truncated number of records to %d\n", i);
    }
    trimToRecords(numRecords);
    // The stored values are final: later edits take them as plain numbers.
    for (DataColumn& column : dataColumns)
        column.type &= DATA_TYPE_MASK;
    // Projection comes after trimming so that it covers just the records read, and before the
    // extent so that the bounds hold projected coordinates.
    if (hasGeographicInput() && numRecords > 0)
        projectPoints(numRecords, reinterpret_cast<double(*)[3]>(points.data()), true);
    // The records' extent, relative to the origin as they are stored.
    for (int r = 0; r < numRecords; ++r) {
        const double* p = &points[3 * static_cast<size_t>(r)];
        if (r == 0)
            bounds.setToPoint(p);
        else
            bounds.extendToPoint(p);
    }
    interpolationNames = listAttributeNames(attributeKeywords);
    InterpolationSupport::setAttributeNames(static_cast<int>(interpolationNames.size()),
                                            interpolationNames.data());
    floatMirrors.clear();
    return 0;
}

const double* DataPoints::getViewPosition() {
    return boxCentre(viewCentre, true) ? viewCentre : Object::getViewPosition();
}

// Takes record i's fields into the arrays the header called for: beyond the coordinates, a value
// is stored if its slot has a column and the target array has been allocated. A negative column
// number marks an unused slot.
void DataPoints::readRecord(int i, char** fields) {
    const size_t r = static_cast<size_t>(i);
    auto field = [&](int slot) { return fieldOrNull(fields, columnOfSlot[static_cast<size_t>(slot)]); };
    // The number in a slot's column; a missing field reads as 0.
    auto numberOf = [&](int slot) { return getDoubleAt(columnOfSlot[static_cast<size_t>(slot)]); };
    for (int axis = 0; axis < 3; ++axis)
        points[3 * r + axis] = numberOf(SLOT_X + axis);
    // A colour channel without a column keeps the 1.0 that resizeRecordArrays gave it, so a file
    // that names red and green alone gets full blue.
    if (!rgbColors.empty())
        for (int c = 0; c < 3; ++c)
            if (columnOfSlot[static_cast<size_t>(SLOT_RED + c)] >= 0)
                rgbColors[3 * r + c] = static_cast<float>(numberOf(SLOT_RED + c));
    if (columnOfSlot[SLOT_COLOR] >= 0) {
        const char* text = field(SLOT_COLOR);
        if (colorMode & COLOR_CODE) {
            if (!colorCodes.empty())
                colorCodes[r] = static_cast<unsigned char>(letterToColorCode(text ? text[0] : 0));
        } else if (!attributeValues.empty()) {
            attributeValues[r] = static_cast<float>(numberOf(SLOT_COLOR));
        }
    }
    // Texture coordinates share attributeValues with attribute colouring; the colour mode decides
    // which of the two uses the array.
    if (columnOfSlot[SLOT_TEXTURE_S] >= 0 && !attributeValues.empty())
        attributeValues[r] = static_cast<float>(numberOf(SLOT_TEXTURE_S));
    if (columnOfSlot[SLOT_TEXTURE_T] >= 0 && !textureT.empty())
        textureT[r] = static_cast<float>(numberOf(SLOT_TEXTURE_T));
    if (columnOfSlot[SLOT_SIZE] >= 0 && !sizes.empty())
        sizes[r] = static_cast<float>(numberOf(SLOT_SIZE));
    if (columnOfSlot[SLOT_SIZE_X] >= 0 && !sizesX.empty())
        sizesX[r] = static_cast<float>(numberOf(SLOT_SIZE_X));
    if (columnOfSlot[SLOT_SIZE_Y] >= 0 && !sizesY.empty())
        sizesY[r] = static_cast<float>(numberOf(SLOT_SIZE_Y));
    if (columnOfSlot[SLOT_SIZE_Z] >= 0 && !sizesZ.empty())
        sizesZ[r] = static_cast<float>(numberOf(SLOT_SIZE_Z));
    if (columnOfSlot[SLOT_TEXT] >= 0 && !texts.empty()) {
        const char* text = field(SLOT_TEXT);
        texts[r] = text ? text : "";
    }
    if (columnOfSlot[SLOT_GLYPH] >= 0 && !recordGlyphs.empty()) {
        const char* word = field(SLOT_GLYPH);
        const int index = word ? keywordIndex(word, true) : -1;
        // POINT, and any word that names no glyph, draws as a point.
        recordGlyphs[r] = index >= K_CON && index <= K_USP
                              ? static_cast<signed char>(index - FIRST_GLYPH_KEYWORD)
                              : RECORD_POINT;
    }
    for (DataColumn& column : dataColumns)
        if (column.kind == DATA_KIND_COLUMN)
            storeDataValue(fields, column, 0, i, column.column);
}

// --- writing ---

int DataPoints::writeKeywords(FILE* out) {
    // numColumns restarts here because the header must describe the layout that writeRecord
    // produces, not the one the set was read with.
    numColumns = 0;
    std::fprintf(out, "%s %d\n", "N_RECORDS", numRecords);
    if (glyphKind == GLYPH_PER_RECORD) {
        // The records carry the glyph name in the column after X, Y, Z.
        std::fprintf(out, "GLYPH COLUMN 4\n");
        numColumns = 1;
    } else {
        const int keyword = glyphKind == GLYPH_POINT ? K_POINT : glyphKind + FIRST_GLYPH_KEYWORD;
        std::fprintf(out, "GLYPH %s\n", getKeyword(keyword));
    }
    std::fprintf(out, "%s %s\n", "DROP_LINE", getKeyword(dropLine));
    std::fprintf(out, "%s %s\n", "SHOW_POINT", getKeyword(showPoint));
    // The base class writes its part of the header last, so the records can follow at once. A
    // write error among the records shows up in ferror at the end rather than at each call.
    if (GeoData::writeKeywords(out) != 0)
        return 1;
    for (int i = 0; i < numRecords; ++i)
        writeRecord(out, i);
    return std::ferror(out) ? 1 : 0;
}

// The order of the fields has to agree with the header: X, Y and Z, then glyph, colour, texture,
// sizes, text and data. Changing it here alone would make the file read back wrongly.
void DataPoints::writeRecord(FILE* out, int i) {
    const size_t r = static_cast<size_t>(i);
    for (int axis = 0; axis < 3; ++axis)
        writeDouble(out, points[3 * r + axis], axis > 0);
    if (glyphKind == GLYPH_PER_RECORD)
        std::fprintf(out, " %s", recordGlyphName(i));
    if (!rgbColors.empty() && columnOfSlot[SLOT_RED] >= 0)
        for (int c = 0; c < 3; ++c)
            writeFloat(out, rgbColors[3 * r + c]);
    // A colour taken from the X, Y or Z column is already on the line, so it is not written a
    // second time.
    const int colorSlot = columnOfSlot[SLOT_COLOR];
    if (colorSlot >= 0 && colorSlot != columnOfSlot[SLOT_X] && colorSlot != columnOfSlot[SLOT_Y] &&
        colorSlot != columnOfSlot[SLOT_Z]) {
        if (colorMode & COLOR_CODE)
            std::fprintf(out, " %c", colorCodeToLetter(colorCodes.empty() ? -1 : colorCodes[r]));
        else
            writeFloat(out, attributeValues.empty() ? 0.0f : attributeValues[r]);
    }
    if (columnOfSlot[SLOT_TEXTURE_S] >= 0 && !attributeValues.empty())
        writeFloat(out, attributeValues[r]);
    if (columnOfSlot[SLOT_TEXTURE_T] >= 0 && !textureT.empty())
        writeFloat(out, textureT[r]);
    if (sizeMode & SIZE_PER_AXIS) {
        if (!sizesX.empty()) writeFloat(out, sizesX[r]);
        if (!sizesY.empty()) writeFloat(out, sizesY[r]);
        if (!sizesZ.empty()) writeFloat(out, sizesZ[r]);
    }
    if ((sizeMode & SIZE_COLUMN) && !sizes.empty())
        writeFloat(out, sizes[r]);
    if ((textMode & TEXT_COLUMN) && !texts.empty())
        writeQuoted(out, texts[r].c_str());
    for (DataColumn& column : dataColumns) {
        if (column.kind != DATA_KIND_COLUMN || column.values.empty())
            continue;
        SmartArray& values = column.values[0];
        values.select(i);
        if ((column.type & DATA_TYPE_MASK) == SmartMemory::TYPE_STRING)
            writeQuoted(out, values.getString());
        else
            writeNumber(out, values);
    }
    std::fprintf(out, "\n");
}

// --- records ---

Glyph* DataPoints::recordGlyph(int i) const {
    // A null glyph means a plain point. With a glyph per record the record's own number is looked
    // up; otherwise all records share glyphKind.
    if (glyphKind == GLYPH_PER_RECORD)
        return i >= 0 && i < static_cast<int>(recordGlyphs.size())
                   ? Glyph::programGlyph(recordGlyphs[static_cast<size_t>(i)])
                   : nullptr;
    return glyphKind == GLYPH_POINT ? nullptr : Glyph::programGlyph(glyphKind);
}

const char* DataPoints::recordGlyphName(int i) const {
    int kind = glyphKind;
    if (glyphKind == GLYPH_PER_RECORD)
        kind = i >= 0 && i < static_cast<int>(recordGlyphs.size())
                   ? recordGlyphs[static_cast<size_t>(i)]
                   : RECORD_POINT;
    // Numbers outside the program glyphs are named POINT, which keeps the answer a word that can
    // be read back from the file.
    if (kind < 0 || kind >= Glyph::PROGRAM_GLYPH_COUNT)
        return "POINT";
    return getKeyword(kind + FIRST_GLYPH_KEYWORD);
}

// RGB values win over colour codes, and a code beyond the table shows the default colour. Null
// tells the caller that neither is there, and the current GL colour then stands.
const float* DataPoints::recordColor(int i) const {
    const size_t r = static_cast<size_t>(i);
    if (!rgbColors.empty())
        return &rgbColors[3 * r];
    if (!colorCodes.empty())
        return colorCodeTable[colorCodes[r] < COLOR_CODE_COUNT ? colorCodes[r] : DEFAULT_CODE];
    return nullptr;
}

// Selecting an element changes the array's state, which is why the const is cast away; the stored
// numbers are not changed. A time column without values reads as 0.
float DataPoints::recordTime(int i) const {
    const DataColumn& column = dataColumns[static_cast<size_t>(timeAttribute)];
    if (column.values.empty())
        return 0.0f;
    SmartArray& values = const_cast<SmartArray&>(column.values[0]);
    values.select(i);
    return values.getFloat();
}

// Moves both ends of the window from where they last stood, so a small step in time costs few
// comparisons. The times must rise along the records. With times 0, 1, 2 and 3, a current time of
// 2.5 and a trailing section of 1, visibleFirst settles on 1 and visibleLast on 3, and records 1
// and 2 are shown.
void DataPoints::updateTimeWindow() {
    if (!timeWindowOn() || numRecords == 0)
        return;
    // The scene's time is converted into the units of the time column: time 30 with an offset of
    // 10 and a scale of 2 looks up 10.
    const double t = (TimeControl::getTime() - timeOffset) / timeScale;
    const double t0 = t - trailingSection;
    lastWindowTime = static_cast<float>(t);
    const int last = numRecords - 1;
    // The number of records may have changed since the last call, so both ends are brought back
    // into range before they are used as indexes.
    visibleFirst = std::clamp(visibleFirst, 0, last);
    visibleLast = std::clamp(visibleLast, 0, last);
    // A record without a time (NaN) is passed over: it goes with its
    // neighbours.
    const auto gap = [this](int k) { return std::isnan(recordTime(k)); };
    // The forward loop stops at the first record not before t0, and the backward loop then steps
    // back to one not after it. The first record shown may thus lie just before the window.
    while (visibleFirst < last && (gap(visibleFirst) || recordTime(visibleFirst) < t0))
        ++visibleFirst;
    while (visibleFirst > 0 && (gap(visibleFirst) || recordTime(visibleFirst) > t0))
        --visibleFirst;
    // visibleLast ends one past the last record whose time has come. It cannot pass the final
    // record, though, so visibleEnd decides whether that one counts.
    while (visibleLast > 0 && (gap(visibleLast) || recordTime(visibleLast) > t))
        --visibleLast;
    while (visibleLast < last && (gap(visibleLast) || recordTime(visibleLast) <= t))
        ++visibleLast;
}

int DataPoints::visibleEnd() const {
    if (!timeWindowOn() || numRecords == 0)
        return numRecords;
    // The last record is shown too once its time has come.
    if (visibleLast == numRecords - 1 && recordTime(visibleLast) <= lastWindowTime)
        return numRecords;
    return visibleLast;
}

// --- drawing ---

void DataPoints::setUpColor() {
    if (colorMode & COLOR_CONSTANT) {
        if (colorMode & COLOR_RGB)
            glColor3fv(constantRGB);
        else
            glColor3fv(colorCodeTable[constantColorCode]);
    }
    if (colorMode & COLOR_TEXTURE) {
        bindTexture((colorMode & COLOR_COLUMNS) ? 3 : 0);
        glColor3f(1, 1, 1);
    }
}

// Draws points that share one size and have no glyph, from vertex arrays where it can. The stride
// thins the records: from 0 to 10 with a stride of 3 the count is 4, for records 0, 3, 6 and 9.
// Thinned points are drawn twice as large.
void DataPoints::drawPointsFast(int stride, bool interactive, int first, int end) {
    glPointSize(stride >= 2 ? 2.0f * sizeScale : sizeScale);
    if (end > first) {
        const int count = (end - first + stride - 1) / stride;
        glNormal3f(0, 0, 1);
        glEnableClientState(GL_VERTEX_ARRAY);
        const bool clutArray =
            !(colorMode & COLOR_CONSTANT) && (colorMode & COLOR_CLUT) && !clutColors.empty();
        const bool rgbArray = !(colorMode & (COLOR_CONSTANT | COLOR_TEXTURE)) && !clutArray &&
                              !rgbColors.empty();
        const bool colorArray = clutArray || rgbArray;
        if (!(colorMode & COLOR_CONSTANT) && !clutArray && (colorMode & COLOR_TEXTURE))
            glColor3f(1, 1, 1);
        if (colorArray)
            glEnableClientState(GL_COLOR_ARRAY);
        // Colour codes are indexes into a table, not colours that GL can read from an array, so
        // these points are sent one at a time.
        if (!(colorMode & COLOR_CONSTANT) && !colorCodes.empty() && !colorArray &&
            !(colorMode & COLOR_TEXTURE)) {
            glBegin(GL_POINTS);
            for (int i = first; i < end; i += stride) {
                glColor3fv(recordColor(i));
                glVertex3dv(&points[3 * static_cast<size_t>(i)]);
            }
            glEnd();
        } else {
            // In bounded pieces: the arrays are pointed at each piece's first
            // record.
            for (int done = 0; done < count; done += DRAW_BATCH_VERTICES) {
                // Batches count drawn points while the arrays count records, so a batch begins at
                // first + done * stride. The byte strides below skip the same number of records in
                // the positions and the colours.
                const size_t at = static_cast<size_t>(first) + static_cast<size_t>(done) * stride;
                glVertexPointer(3, GL_DOUBLE, stride * 3 * static_cast<int>(sizeof(double)),
                                &points[3 * at]);
                if (clutArray)
                    glColorPointer(4, GL_UNSIGNED_BYTE, stride * 4, &clutColors[4 * at]);
                else if (rgbArray)
                    glColorPointer(3, GL_FLOAT, stride * 3 * static_cast<int>(sizeof(float)),
                                   &rgbColors[3 * at]);
                glDrawArrays(GL_POINTS, 0, std::min(DRAW_BATCH_VERTICES, count - done));
            }
        }
        // Fragile drop lines belong to the refined picture and transient ones to the interactive
        // one; K_ON shows them in both.
        const bool drops = dropLine == K_ON || (interactive ? dropLine == K_TRANSIENT
                                                            : dropLine == K_FRAGILE);
        if (drops) {
            const bool colored = !(colorMode & (COLOR_CONSTANT | COLOR_TEXTURE));
            glBegin(GL_LINES);
            for (int i = first; i < end; i += stride) {
                const double* p = &points[3 * static_cast<size_t>(i)];
                if (colored) {
                    // The lines set their own colour, since the current colour is undefined after
                    // GL has drawn from a colour array.
                    if (!clutColors.empty())
                        glColor4ubv(clutColor(i));
                    else if (const float* color = recordColor(i))
                        glColor3fv(color);
                }
                glVertex3dv(p);
                glVertex3d(p[0], p[1], p[2] - DROP_LINE_LENGTH);
            }
            glEnd();
        }
        if (colorArray)
            glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
}

// Draws one record in a frame moved to its position, so that the point, glyph and drop line are
// all given relative to the origin. The size passed in is the common one and gives way to the
// record's own under SIZE_COLUMN.
void DataPoints::drawRecord(int i, float size, float detail, bool interactive, bool withFog,
                            Window3D* window) {
    const size_t r = static_cast<size_t>(i);
    const double* p = &points[3 * r];
    glPushMatrix();
    glTranslatef(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]));
    if (sizeMode & SIZE_COLUMN && !sizes.empty())
        size = sizes[r] * sizeScale;
    Glyph* glyph = recordGlyph(i);
    const bool extraPoint = interactive ? (showPoint == K_ON || showPoint == K_TRANSIENT)
                                        : (showPoint == K_ON || showPoint == K_FRAGILE);
    const bool pointSize = interactive ? (!glyph || extraPoint) : !glyph;
    if (pointSize) {
        glPointSize(size);
    } else if (size != 1.0f || (sizeMode & SIZE_PER_AXIS)) {
        if (sizeMode & SIZE_PER_AXIS) {
            // Per-axis factors multiply the scale, and an axis without an array counts as 1: a
            // scale of 2 with an X size of 3 alone gives 6, 2 and 2.
            const float s = !sizes.empty() ? sizes[r] * sizeScale : sizeScale;
            glScalef(s * (sizesX.empty() ? 1.0f : sizesX[r]), s * (sizesY.empty() ? 1.0f : sizesY[r]),
                     s * (sizesZ.empty() ? 1.0f : sizesZ[r]));
        } else {
            glScalef(size, size, size);
        }
    }
    TextureMap* texture = (colorMode & COLOR_TEXTURE) ? getTexture() : nullptr;
    const bool textureMatrix = texture && !(colorMode & COLOR_COLUMNS);
    if (!(colorMode & COLOR_CONSTANT)) {
        if ((colorMode & COLOR_CLUT) && !clutColors.empty()) {
            glColor4ubv(clutColor(i));
        } else if (!(colorMode & COLOR_TEXTURE)) {
            if (const float* color = recordColor(i))
                glColor3fv(color);
        } else if (textureMatrix) {
            // The vertices are drawn around the origin and no longer tell where the record lies,
            // so its position and size are handed to the texture here.
            texture->pushTextureMatrix(static_cast<float>(p[0]), static_cast<float>(p[1]),
                                       static_cast<float>(p[2]), size);
        } else if (!attributeValues.empty()) {
            if ((colorMode & COLOR_TEXTURE_T) && !textureT.empty())
                glTexCoord2f(attributeValues[r], textureT[r]);
            else if (texture)
                texture->texCoord(attributeValues[r]);
        }
    }
    if (withFog && window && window->getViewManager() && fogCoordinatesReady()) {
        ViewManager* view = window->getViewManager();
        const double* eye = view->getEyepoint();
        const double* origin = getPosition();
        // The fog coordinate is the distance from the eye to the record, with the set's own
        // position added, measured in eye distances. A record 10 away with an eye distance of 5
        // gets 2; an eye distance of 0 leaves the plain distance.
        double distance = 0;
        for (int axis = 0; axis < 3; ++axis) {
            const double d = eye[axis] - (origin ? origin[axis] : 0.0) - p[axis];
            distance += d * d;
        }
        const double eyeDistance = view->getEyeDistance();
        glFogCoordd(std::sqrt(distance) * (eyeDistance != 0 ? 1.0 / eyeDistance : 1.0));
    }
    // The name is the record number. It has to be loaded before glBegin, since GL accepts no name
    // change between glBegin and glEnd.
    if (interactive)
        kelp::Selection::loadName(static_cast<GLuint>(i));
    if (!glyph || extraPoint) {
        glBegin(GL_POINTS);
        glVertex3f(0, 0, 0);
        glEnd();
    }
    if (glyph)
        glyph->Draw(interactive ? detail : 0.0f, Glyph::SOLID);
    const bool drop = dropLine == K_ON || (interactive ? dropLine == K_TRANSIENT
                                                       : dropLine == K_FRAGILE);
    if (drop) {
        glShadeModel(GL_FLAT);
        glBegin(GL_LINES);
        glNormal3f(0, 0, 1);
        glVertex3f(0, 0, 0);
        glVertex3f(0, 0, -DROP_LINE_LENGTH);
        glEnd();
    }
    if (textureMatrix)
        texture->popTextureMatrix();
    glPopMatrix();
}

// Draws the interactive or the refined picture, thinned or cut short by detail and narrowed by the
// time window. The stride and the range are settled first because the pick markers, the records
// and the final markers all use them.
void DataPoints::Draw(float detail, Window3D* window) {
    int stride = 1;
    int end = numRecords;
    // K_NTH and K_ON thin the records: 10000 at a detail of 0.5 give a stride of 20. K_TRUNCATE
    // drops the tail instead, keeping about 600 of 1000 at that detail and the whole set at 0.1 or
    // less.
    if (degradation == K_NTH || degradation == K_ON)
        stride = static_cast<int>(static_cast<float>(numRecords) * detail) / 250;
    else if (degradation == K_TRUNCATE && detail > 0.1f)
        end = std::min(end, static_cast<int>(static_cast<float>(numRecords) * (1.1f - detail)));
    stride = std::max(stride, 1);
    drawStride = stride;
    int first = 0;
    if (timeWindowOn()) {
        updateTimeWindow();
        first = visibleFirst;
        end = std::min(end, visibleEnd());
    }
    if (drawingForPick && selected) {
        // Picked while selected, the set offers the markers of its records
        // alone (an editable set, once a record is chosen): a press on one
        // grabs the record with the point handle, a press elsewhere is the
        // set's own.
        drawHandles(window, first, end);
        return;
    }
    glShadeModel(GL_FLAT);
    setUpColor();
    // The refined picture's points, drop lines and glyphs, fragile ones
    // shown and transient ones not.
    const bool interactive = !drawsRefinedForm();
    // The fast path fits when the records differ in nothing but place and colour: points of one
    // size, without texture coordinates or pick names of their own.
    const bool constantSize = !(sizeMode & (SIZE_COLUMN | SIZE_PER_RECORD | SIZE_PER_AXIS));
    const bool textureColumns = (colorMode & COLOR_TEXTURE) && (colorMode & COLOR_COLUMNS);
    // Picked, the records carry their names when a click shows their
    // texts or chooses one to edit.
    if (glyphKind == GLYPH_POINT && constantSize && !textureColumns &&
        !(drawingForPick && (hasTexts() || editable))) {
        drawPointsFast(stride, interactive, first, end);
    } else {
        const float size = stride > 1 ? 2.0f * sizeScale : sizeScale;
        const bool fog = fogEnabled && fogCoordinatesReady();
        if (fog)
            glEnable(GL_FOG);
        for (int i = first; i < end; i += stride)
            drawRecord(i, size, detail, interactive, fog, window);
        if (fog)
            glDisable(GL_FOG);
    }
    if (colorMode & COLOR_TEXTURE)
        unbindTexture();
    drawHandles(window, first, end);
    highResProgress = 0;
    highResDone = 0;
    glColor3f(1, 1, 1);
    glPointSize(1.0f);
}

// Draws the refined picture in pieces and answers 1 once a call finds nothing left. With 25
// records drawn one by one from the start, three calls that move on take 0 to 9, 10 to 19 and 20
// to 24, and a fourth finds the progress at 30 and finishes.
int DataPoints::DrawHighRes(int pass, Window3D* window) {
    if (highResDone)
        return highResDone;
    const int end = timeWindowOn() ? visibleEnd() : numRecords;
    if (highResProgress >= end) {
        highResDone = 1;
        return highResDone;
    }
    // In stereo the other eye draws the same records first; the dominant
    // eye, drawn last, moves on.
    const bool marking = pass == 2 || pass == dominantEye;
    setUpColor();
    const bool constantSize = !(sizeMode & (SIZE_COLUMN | SIZE_PER_RECORD | SIZE_PER_AXIS));
    const bool textureColumns = (colorMode & COLOR_TEXTURE) && (colorMode & COLOR_COLUMNS);
    const int first = highResProgress;
    int last = end;
    if (glyphKind == GLYPH_POINT && constantSize && !textureColumns) {
        // The fast path draws everything in one call and moves the progress to the end, so that
        // the next call finishes.
        drawPointsFast(1, false, first, end);
        if (marking)
            highResProgress = numRecords;
    } else {
        last = std::min(first + 10, end);
        for (int i = first; i < last; ++i) {
            const bool fog = fogEnabled && fogCoordinatesReady();
            if (fog)
                glEnable(GL_FOG);
            drawRecord(i, sizeScale, 0.0f, false, fog, window);
            if (fog)
                glDisable(GL_FOG);
        }
        if (marking)
            highResProgress += 10;
    }
    if (colorMode & COLOR_TEXTURE)
        unbindTexture();
    if (selected && selectedLine >= 0)
        for (int i = first; i < last; ++i)
            drawHandle(window, i);
    glColor3f(1, 1, 1);
    glPointSize(1.0f);
    return highResDone;
}

void DataPoints::resetHighRes() {
    GeoData::resetHighRes();
    // With a time window the refined picture starts at the first visible record, as the ones
    // before it are not shown.
    highResProgress = timeWindowOn() ? visibleFirst : 0;
}

// Thins the markers like the records but marks them all near the selected one. With a stride of 20
// and record 50 selected, starting at 0, it visits 0 and 20, then 40 to 71 one by one, then 91. A
// full step is taken just from more than a stride away, so the selected record cannot be jumped
// over.
void DataPoints::drawHandles(Window3D* window, int first, int end) {
    if (!selected || selectedLine < 0)
        return;
    for (int i = first; i < end;) {
        drawHandle(window, i);
        i += std::abs(i - selectedLine) <= drawStride ? 1 : drawStride;
    }
}

void DataPoints::drawHandle(Window3D* window, int record) {
    if (!editable || !pointHandle)
        return;
    // Picked, a marker names its record, as the record itself does.
    if (drawingForPick)
        kelp::Selection::loadName(static_cast<GLuint>(record));
    pointHandle->drawMarker(window, getPoint(record), record == selectedLine ? 1 : 2, true, 5.0f);
}

// --- colours ---

void DataPoints::applyClutColor(int i) {
    const size_t r = static_cast<size_t>(i);
    if (clutColors.size() < 4 * (r + 1) || attributeValues.size() <= r)
        return;
    // When the attribute is a height, the set's own height is added so that the colour follows the
    // absolute one: a value of 3 in a set placed at 100 is looked up as 103.
    const float height = (colorMode & COLOR_AS_HEIGHT) ? static_cast<float>(getPositionAxis(2)) : 0.0f;
    getClutColor(attributeValues[r] + height, &clutColors[4 * r]);
}

// Looks up the records' colours again, since clutColors holds finished colours and not references
// into the table.
void DataPoints::applyTexture(TextureMap*) {
    if (!(colorMode & COLOR_ATTRIBUTE) || clutColors.empty())
        return;
    for (int i = 0; i < numRecords; ++i)
        applyClutColor(i);
}

void DataPoints::raiseObjectChanged() {
    if (InputMediator* internal = InputMediator::getInternal())
        internal->trigger(objectChangedEvent());
}

// Moves one record. Points have just level 0, so a request for another level or for a record out
// of range is ignored without an answer.
void DataPoints::setRecordPosition(int i, const double xyz[3], long, int level) {
    if (level != 0 || i < 0 || i >= numRecords)
        return;
    double* p = &points[3 * static_cast<size_t>(i)];
    for (int axis = 0; axis < 3; ++axis)
        p[axis] = xyz[axis];
    // Where height is the attribute, the value is brought up to date before the colour, as
    // applyClutColor reads the stored value.
    if ((colorMode & COLOR_AS_HEIGHT) && !attributeValues.empty()) {
        attributeValues[static_cast<size_t>(i)] = static_cast<float>(xyz[2]);
        applyClutColor(i);
    }
    raiseObjectChanged();
}

bool DataPoints::setKeyframePoint(int k, const double point[3], std::uint32_t& mask, int item) {
    if (!InterpolationSupport::setKeyframePoint(k, point, mask, item))
        return false;
    if ((colorMode & COLOR_AS_HEIGHT) && static_cast<size_t>(k) < attributeValues.size()) {
        // The height is read back from the record rather than taken from point, because the base
        // class works with a mask and may not have changed that axis.
        attributeValues[static_cast<size_t>(k)] = static_cast<float>(getPoint(k)[2]);
        applyClutColor(k);
    }
    setModified(true);
    raiseObjectChanged();
    return true;
}

// --- the settings a scene element keeps ---

void DataPoints::describeSettings(SceneElementParts& parts, bool whole) {
    GeoData::describeSettings(parts, whole);
    // A setting at its default, fragile drop lines or no extra points, is left out unless the
    // whole description is wanted.
    if (whole || dropLine != K_FRAGILE)
        parts.attributes.emplace_back("dropline", getKeyword(dropLine));
    if (whole || showPoint != K_OFF)
        parts.attributes.emplace_back("showpoint", getKeyword(showPoint));
}

void DataPoints::readSettings(kelp::Xml& xml) {
    GeoData::readSettings(xml);
    std::string word;
    for (int* setting : {&dropLine, &showPoint})
        if (xml.getString(word, setting == &dropLine ? "dropline" : "showpoint")) {
            const int found = keywordIndex(word.c_str(), false, true);
            // A word that names none of these four states leaves the setting as it was.
            if (found == K_ON || found == K_OFF || found == K_FRAGILE || found == K_TRANSIENT)
                *setting = found;
        }
}

// --- commands ---

// init n | position i x y z | color i r g b | size i s | dropline bool |
// showpoint bool: edits the records (the set is then edited: saves write
// it); answers nothing.
int DataPoints::perform(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc < 1)
        return GeoData::perform(argc, argv, interp);
    const char* command = argv[0];
    if (std::strcmp(command, "init") == 0) {
        // A set that already has records is left alone and the command still succeeds, so
        // repeating init does not wipe them.
        if (numRecords > 0)
            return TCL_OK;
        int n;
        // The count is checked before anything is allocated.
        if (argc < 2 || Tcl_GetInt(interp, argv[1], &n) != TCL_OK || n < 0 || n > MAX_RECORDS ||
            !fitsInMemory(n, 64)) {
            Tcl_SetObjResult(interp, Tcl_NewStringObj("init needs a record count from 0 up", -1));
            return TCL_ERROR;
        }
        try {
            points.assign(3 * static_cast<size_t>(n), 0.0);
            rgbColors.assign(3 * static_cast<size_t>(n), 1.0f);
        } catch (const std::bad_alloc&) {
            points.clear();
            rgbColors.clear();
            Tcl_SetObjResult(interp, Tcl_NewStringObj("not enough memory for the records", -1));
            return TCL_ERROR;
        }
        colorMode |= COLOR_RGB_OWNED;
        sizeMode = SIZE_CONSTANT;
        sizeScale = 1.0f;
        glyphKind = K_USP - FIRST_GLYPH_KEYWORD;
        numRecords = recordCapacity = n;
        // The base class version is called directly, because the positions and colours were
        // already filled above; the override would go on to choose arrays by colour mode.
        GeoData::resizeRecordArrays(n);
        for (DataColumn& column : dataColumns)
            if (column.values.size() == 1)
                column.values[0].allocate(n, column.type & DATA_TYPE_MASK, false);
        setModified(true);
        return TCL_OK;
    }
    if (std::strcmp(command, "position") == 0) {
        int i;
        if (!recordArgument(interp, argc, argv, 5, numRecords, i))
            return TCL_ERROR;
        // Held at double precision, as the file's records are.
        double xyz[3];
        if (!leadingDoubles(interp, command, argv + 2, 3, -DBL_MAX, DBL_MAX, xyz))
            return TCL_ERROR;
        setRecordPosition(i, xyz, 0, 0);
        setModified(true);
        return TCL_OK;
    }
    if (std::strcmp(command, "color") == 0) {
        int i;
        if (!recordArgument(interp, argc, argv, 5, numRecords, i))
            return TCL_ERROR;
        // A set coloured by constant, code or attribute may have no RGB array to write into, so
        // the length is tested before the record's entry is addressed.
        if (rgbColors.size() < 3 * static_cast<size_t>(numRecords)) {
            Tcl_SetObjResult(interp, Tcl_NewStringObj("the records own no colours", -1));
            return TCL_ERROR;
        }
        if (!leadingFloats(interp, command, argv + 2, 3, -FLT_MAX, FLT_MAX, &rgbColors[3 * static_cast<size_t>(i)]))
            return TCL_ERROR;
        setModified(true);
        raiseObjectChanged();
        return TCL_OK;
    }
    if (std::strcmp(command, "size") == 0) {
        int i;
        if (!recordArgument(interp, argc, argv, 3, numRecords, i))
            return TCL_ERROR;
        if (sizes.size() < static_cast<size_t>(numRecords) || numRecords == 0) {
            Tcl_SetObjResult(interp, Tcl_NewStringObj("the records have no sizes of their own", -1));
            return TCL_ERROR;
        }
        if (!leadingFloat(interp, command, argv[2], -FLT_MAX, FLT_MAX, sizes[static_cast<size_t>(i)]))
            return TCL_ERROR;
        setModified(true);
        raiseObjectChanged();
        return TCL_OK;
    }
    if (std::strcmp(command, "dropline") == 0 || std::strcmp(command, "showpoint") == 0) {
        // The command knows just on and off; the transient and fragile states come from the header
        // or the kept settings.
        if (argc < 2)
            return TCL_ERROR;
        (command[0] == 'd' ? dropLine : showPoint) = stringToBool(argv[1]) ? K_ON : K_OFF;
        raiseObjectChanged();
        return TCL_OK;
    }
    return GeoData::perform(argc, argv, interp);
}

// --- keyframe interpolation ---

double* DataPoints::getKeyframePoints(int item) {
    // The set is one line of keyframes, item 0. The pointer leads into the points themselves and
    // goes stale when an insertion moves the array.
    return item == 0 && !points.empty() ? points.data() : nullptr;
}

// Gives a number column as floats, refilled at each call so that they match the present values.
// The result is a copy owned by floatMirrors and lasts until that is cleared or the column's copy
// is resized. Filling it leaves the column's selection on the last element.
const float* DataPoints::floatValues(int column) {
    if (column < 0 || column >= getNumDataColumns())
        return nullptr;
    DataColumn& data = dataColumns[static_cast<size_t>(column)];
    if (!isNumberColumn(data) || data.values.size() != 1)
        return nullptr;
    if (floatMirrors.size() < dataColumns.size())
        floatMirrors.resize(dataColumns.size());
    std::vector<float>& mirror = floatMirrors[static_cast<size_t>(column)];
    SmartArray& values = data.values[0];
    mirror.resize(static_cast<size_t>(values.getSize()));
    for (int i = 0; i < values.getSize(); ++i) {
        values.select(i);
        mirror[static_cast<size_t>(i)] = values.getFloat();
    }
    return mirror.empty() ? nullptr : mirror.data();
}

float* DataPoints::getAttributeValues(int item, int attribute) {
    if (attribute == -1)
        attribute = getAcquiredAttribute();
    if (item != 0 || attribute < FIRST_DATA_ATTRIBUTE)
        return nullptr;
    return const_cast<float*>(floatValues(attribute - FIRST_DATA_ATTRIBUTE));
}

int DataPoints::getKeyframeCount(int item) { return item == 0 ? numRecords : -1; }

// Answers the record a wrapper stands on, or -1 if there is none. A position past the records is
// refused here rather than pulled back into range.
int DataPoints::keyframeIndexOf(PosableStateWrapper* wrapper) {
    Position where;
    int count;
    if (!locate(wrapper, where, count) || where.item != 0)
        return -1;
    const int k = where.end ? count - 1 : where.keyframe;
    return k >= 0 && k < numRecords ? k : -1;
}

// A request for -1 is resolved in the caller's own variable, so the switch that follows there sees
// the acquired attribute itself.
int DataPoints::attributeRecordOf(PosableStateWrapper* wrapper, int& attribute) {
    if (attribute == -1)
        attribute = getAcquiredAttribute();
    const int k = keyframeIndexOf(wrapper);
    return k < 0 || attribute < 0 ? -1 : k;
}

// Finds a data column and leaves its array selected at record k. setAttributeValue relies on that
// selection when it writes.
DataPoints::DataColumn* DataPoints::columnAtRecord(int attribute, int k) {
    const int column = attribute - FIRST_DATA_ATTRIBUTE;
    if (column >= getNumDataColumns())
        return nullptr;
    DataColumn& data = dataColumns[static_cast<size_t>(column)];
    if (data.values.empty() || k >= data.values[0].getSize())
        return nullptr;
    data.values[0].select(k);
    return &data;
}

int DataPoints::getAttributeValue(PosableStateWrapper* wrapper, SmartValue& out, int attribute) {
    const int k = attributeRecordOf(wrapper, attribute);
    if (k < 0)
        return 1;
    const size_t r = static_cast<size_t>(k);
    switch (attribute) {
    case ATTRIBUTE_SIZE:
        out.setFloat((sizeMode & SIZE_COLUMN) && !sizes.empty() ? sizes[r] : sizeScale);
        return 0;
    case ATTRIBUTE_TEXT: {
        const std::string* text = getText(k);
        out.setStringRef(text ? text->c_str() : "");
        return 0;
    }
    case ATTRIBUTE_GLYPH:
        out.setStringRef(recordGlyphName(k));
        return 0;
    default: {
        DataColumn* found = columnAtRecord(attribute, k);
        if (!found)
            return 1;
        DataColumn& data = *found;
        SmartArray& values = data.values[0];
        if ((data.type & DATA_TYPE_MASK) == SmartMemory::TYPE_STRING) {
            out.setStringRef(values.getString());
            return 0;
        }
        // A float index may lie between records, so interpolation is tried first for numbers; if
        // it declines, the stored value at k is given.
        if (wrapper->getIndexType(0) == SmartMemory::TYPE_FLOAT &&
            InterpolationSupport::getAttributeValue(wrapper, out, attribute) == 0)
            return 0;
        // The record is selected again, since the attempt above may have read through the column
        // and moved its selection.
        values.select(k);
        if (values.getType() == SmartMemory::TYPE_DOUBLE)
            out.setDouble(values.getDouble());
        else
            out.setFloat(values.getFloat());
        return 0;
    }
    }
}

int DataPoints::setAttributeValue(PosableStateWrapper* wrapper, SmartValue& value, int attribute) {
    const int k = attributeRecordOf(wrapper, attribute);
    if (k < 0)
        return 1;
    const size_t r = static_cast<size_t>(k);
    switch (attribute) {
    case ATTRIBUTE_SIZE:
        // Without sizes of their own the records share sizeScale, so writing the size at one
        // record resizes them all.
        if ((sizeMode & SIZE_COLUMN) && !sizes.empty())
            sizes[r] = value.getFloat();
        else
            sizeScale = value.getFloat();
        break;
    case ATTRIBUTE_TEXT: {
        // The first text written gives all records a text entry, so that texts can be indexed by
        // record from then on.
        if (!hasTexts()) {
            textMode = TEXT_PER_RECORD;
            texts.assign(static_cast<size_t>(numRecords), std::string());
        }
        if (texts.size() > r) {
            const char* text = value.getString();
            texts[r] = text ? text : "";
        }
        break;
    }
    case ATTRIBUTE_GLYPH: {
        const char* text = value.getString();
        char prefix[4] = {0, 0, 0, 0};
        if (text)
            std::strncpy(prefix, text, 3);
        const int index = keywordIndex(prefix, true, true);
        if (index < K_POINT || index > K_USP)
            return 1;
        const int kind = index == K_POINT ? GLYPH_POINT : index - FIRST_GLYPH_KEYWORD;
        // With one glyph for the whole set, choosing a glyph at one record changes them all. The
        // per-record array marks a plain point with RECORD_POINT instead of GLYPH_POINT.
        if (glyphKind == GLYPH_PER_RECORD && recordGlyphs.size() > r)
            recordGlyphs[r] = kind == GLYPH_POINT ? RECORD_POINT : static_cast<signed char>(kind);
        else
            glyphKind = kind;
        raiseObjectChanged();
        break;
    }
    default: {
        const int column = attribute - FIRST_DATA_ATTRIBUTE;
        DataColumn* found = columnAtRecord(attribute, k);
        if (!found)
            return 1;
        DataColumn& data = *found;
        SmartArray& values = data.values[0];
        if ((data.type & DATA_TYPE_MASK) == SmartMemory::TYPE_STRING)
            values.setStringRef(value.getString());
        else
            values.setDouble(value.getDouble());
        // Keeps a float copy that floatValues made earlier in step with the column, so that a
        // pointer already handed out sees the new value.
        if (floatMirrors.size() > static_cast<size_t>(column) &&
            floatMirrors[static_cast<size_t>(column)].size() > r)
            floatMirrors[static_cast<size_t>(column)][r] = value.getFloat();
        break;
    }
    }
    return InterpolationSupport::setAttributeValue(wrapper, value, attribute);
}

void DataPoints::refreshWrapper(PosableStateWrapper* wrapper, std::uint32_t& mask) {
    // Refreshing the wrapper or setting its index may run other code that deletes it, so it is
    // watched and tested again before further use.
    Watch<PosableStateWrapper> watched(wrapper);
    InterpolationSupport::refreshWrapper(wrapper, mask);
    if (!watched || !pointHandle || wrapper != pointHandle->getWrapper())
        return;
    if (wrapper->getIndexInteger(2) != 0)
        wrapper->setIndexInteger(0, 2);
    if (!watched || numRecords == 0)
        return;
    // Index 0 holds the record. It is pulled back into range, so 12 in a set of 10 becomes 9, and
    // the result becomes the selected record.
    int k = wrapper->getIndexInteger(0);
    const int clamped = std::clamp(k, 0, numRecords - 1);
    if (clamped != k) {
        k = clamped;
        wrapper->setIndexInteger(k, 0);
    }
    selectedLine = k;
    raiseObjectChanged();
}

bool DataPoints::acquireAttribute(int attribute) {
    // Only data columns can drive a wrapper.
    if (attribute < FIRST_DATA_ATTRIBUTE)
        return false;
    return InterpolationSupport::acquireAttribute(attribute);
}

void DataPoints::mapAttribute(PosableStateWrapper* wrapper, int attribute, double offset,
                              double factor) {
    const int column = attribute - FIRST_DATA_ATTRIBUTE;
    if (column < 0 || column >= getNumDataColumns())
        return;
    DataColumn& data = dataColumns[static_cast<size_t>(column)];
    if (!isNumberColumn(data) || data.values.size() != 1)
        return;
    extendTimeRangeOver(data.values[0], numRecords, offset, factor);
}

// Inserts a record inside the set or beyond its end. With 3 records at 0, 1 and 2 along an axis
// and at = 5, place is 3 and newCount 6: the new record goes in at 3, and the loop further down
// adds 4 and 5 at the same spacing.
bool DataPoints::insertKeyframeData(int kind, int at, int item) {
    if (kind != KEYFRAME || item != 0 || at < 0 || at >= MAX_RECORDS ||
        !fitsInMemory(static_cast<long long>(at) + 1, 64))
        return false;
    const int oldCount = numRecords;
    const int place = std::min(at, oldCount);
    const int newCount = std::max(oldCount + 1, at + 1);
    const size_t from = static_cast<size_t>(place);
    auto point = [&](int k) { return &points[3 * static_cast<size_t>(k)]; };
    double fresh[3] = {0, 0, 0};
    // Inside the set the new record lies halfway between its neighbours. At either end it
    // continues the step there: in front of 1 and 3 comes 2 * 1 - 3 = -1. With fewer than two
    // records it lies at the origin.
    if (place < oldCount && place > 0) {
        for (int c = 0; c < 3; ++c)
            fresh[c] = 0.5 * (point(place - 1)[c] + point(place)[c]);
    } else if (place == 0 && oldCount >= 2) {
        for (int c = 0; c < 3; ++c)
            fresh[c] = 2 * point(0)[c] - point(1)[c];
    } else if (place == oldCount && oldCount >= 2) {
        for (int c = 0; c < 3; ++c)
            fresh[c] = 2 * point(oldCount - 1)[c] - point(oldCount - 2)[c];
    }
    // The neighbour whose colour and glyph the new record copies.
    const int neighbour = place < oldCount ? place : oldCount - 1;
    try {
        points.insert(points.begin() + 3 * from, fresh, fresh + 3);
        auto copyIn = [&](auto& array, size_t width) {
            // An array that does not cover all old records is not copied from: an empty one stays
            // empty, as it is not in use, and a short one is filled out with zeros.
            if (array.size() < width * static_cast<size_t>(oldCount) || oldCount == 0) {
                if (!array.empty() || width == 0)
                    array.resize(width * static_cast<size_t>(oldCount + 1));
                return;
            }
            using Value = typename std::decay_t<decltype(array)>::value_type;
            // The neighbour's values are copied out first, because a vector may not insert a range
            // of its own elements.
            std::vector<Value> copy(array.begin() + width * static_cast<size_t>(neighbour),
                                    array.begin() + width * static_cast<size_t>(neighbour + 1));
            array.insert(array.begin() + width * from, copy.begin(), copy.end());
        };
        copyIn(rgbColors, 3);
        copyIn(colorCodes, 1);
        copyIn(clutColors, 4);
        copyIn(attributeValues, 1);
        copyIn(textureT, 1);
        copyIn(recordGlyphs, 1);
        // A height attribute belongs to the new position, not to the neighbour it was copied from.
        // The table colour follows when applyTexture runs at the end.
        if ((colorMode & COLOR_AS_HEIGHT) && !attributeValues.empty())
            attributeValues[from] = static_cast<float>(fresh[2]);
        // Records filling a gap beyond the old end continue the line and
        // take the colour and glyph of the record before them.
        for (int k = oldCount + 1; k < newCount; ++k) {
            double next[3];
            for (int c = 0; c < 3; ++c)
                next[c] = 2 * point(k - 1)[c] - (k >= 2 ? point(k - 2)[c] : 0.0);
            points.insert(points.end(), next, next + 3);
            auto repeat = [&](auto& array, size_t width) {
                // At this point k records exist, so an array shorter than that has no last record
                // to repeat and is passed over.
                if (array.size() < width * static_cast<size_t>(k))
                    return;
                for (size_t c = 0; c < width; ++c)
                    array.push_back(array[width * static_cast<size_t>(k - 1) + c]);
            };
            repeat(rgbColors, 3);
            repeat(colorCodes, 1);
            repeat(clutColors, 4);
            repeat(attributeValues, 1);
            repeat(textureT, 1);
            repeat(recordGlyphs, 1);
            if ((colorMode & COLOR_AS_HEIGHT) && attributeValues.size() > static_cast<size_t>(k))
                attributeValues[static_cast<size_t>(k)] = static_cast<float>(next[2]);
        }
        GeoData::insertRecord(at);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "Not enough memory to insert a record.\n");
        return false;
    }
    floatMirrors.clear();
    applyTexture(getTexture());
    raiseObjectChanged();
    return true;
}

// Removes one record but refuses to empty the set. The entries leave the arrays at the same place,
// so the data of later records move down together and still belong to the same point.
bool DataPoints::deleteKeyframeData(int kind, int at, int item) {
    if (kind != KEYFRAME || item != 0 || numRecords < 2 || at < 0 || at >= numRecords)
        return false;
    const size_t r = static_cast<size_t>(at);
    auto close = [&](auto& array, size_t width) {
        // Arrays not in use are empty and fail this test, which keeps the erase within bounds.
        if (array.size() >= width * (r + 1))
            array.erase(array.begin() + width * r, array.begin() + width * (r + 1));
    };
    close(points, 3);
    close(rgbColors, 3);
    close(colorCodes, 1);
    close(clutColors, 4);
    close(attributeValues, 1);
    close(textureT, 1);
    close(recordGlyphs, 1);
    GeoData::removeRecord(at);
    floatMirrors.clear();
    raiseObjectChanged();
    return true;
}
