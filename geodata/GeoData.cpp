/*
 * Implements what record-based data sets share: header parsing, per-record storage, editing,
 * header writing, script commands, saved settings and picks. Header lines reach parseKeyword,
 * which fills the modes, columnOfSlot and pendingData; buildDataColumns then creates the arrays
 * once the header is complete. storeDataValue converts fields into those arrays, and
 * trimRecordArrays cuts them to the records really read. insertRecord and removeRecord keep the
 * parallel arrays, numRecords and selectedLine in step. Column numbers are 1-based in files and
 * 0-based in columnOfSlot, where -1 means unset.
 */
#include "geodata/GeoData.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/base/ScriptNumber.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/TimeControl.h"
#include "kelp/Xml.h"
#include "utilities/SmartValue.h"

// Row i belongs to letter i of colorLetters, so both must change together. Rows 0 to 5 have red
// below 0.7 and rows 6 to 11 have red of 0.7 or more; rgbToColorCode relies on that split to
// search half the table.
const float GeoData::colorCodeTable[COLOR_CODE_COUNT][3] = {
    {0.0f, 0.0f, 0.0f}, {0.1f, 0.5f, 0.1f}, {0.2f, 0.8f, 0.2f}, {0.2f, 0.9f, 0.9f},
    {0.3f, 0.3f, 1.0f}, {0.6f, 0.6f, 0.6f}, {0.7f, 0.1f, 0.7f}, {0.8f, 0.6f, 0.2f},
    {0.8f, 0.8f, 1.0f}, {0.9f, 1.0f, 0.0f}, {1.0f, 0.2f, 0.2f}, {1.0f, 1.0f, 1.0f}};

namespace {

// One letter per row of colorCodeTable, in the same order, plus the terminating null.
const char colorLetters[GeoData::COLOR_CODE_COUNT + 1] = "KDGCBEMAPYRW";
// Index 8 is the letter P, the same fallback colorCodeToLetter gives for a code out of range.
constexpr int DEFAULT_COLOR_CODE = 8;

}  // namespace

// The match is case-sensitive, and a letter outside the list gives the default code rather than an
// error, so a bad letter in a file still yields a valid table index.
int GeoData::letterToColorCode(char letter) {
    for (int i = 0; i < COLOR_CODE_COUNT; ++i)
        if (colorLetters[i] == letter)
            return i;
    return DEFAULT_COLOR_CODE;
}

char GeoData::colorCodeToLetter(int code) {
    return code >= 0 && code < COLOR_CODE_COUNT ? colorLetters[code] : 'P';
}

// Compares the components exactly, so it recognises colours that came from colorCodeTable and
// answers -1 for others. Red picks the half to search: (0.8, 0.6, 0.2) starts at row 6 and matches
// at row 7.
int GeoData::rgbToColorCode(float r, float g, float b) {
    const int first = r >= 0.7f ? 6 : 0;
    for (int i = first; i < first + 6; ++i)
        if (colorCodeTable[i][0] == r && colorCodeTable[i][1] == g && colorCodeTable[i][2] == b)
            return i;
    return -1;
}

// Takes the cross product of p2-p0 and p1-p0, in that order, so the normal points away from a
// viewer who sees the corners run counter-clockwise. With p0 at the origin, p1 = (1,0,0) and p2 =
// (0,1,0) the result is (0,0,-1). Swapping two corners flips it. Heights are multiplied by zScale
// first, so the normal fits a surface stretched in z.
void GeoData::triangleNormal(const double* p0, const double* p1, const double* p2, double* normal,
                             float zScale) {
    const double a[3] = {p2[0] - p0[0], p2[1] - p0[1], (p2[2] - p0[2]) * zScale};
    const double b[3] = {p1[0] - p0[0], p1[1] - p0[1], (p1[2] - p0[2]) * zScale};
    normal[0] = a[1] * b[2] - a[2] * b[1];
    normal[1] = a[2] * b[0] - a[0] * b[2];
    normal[2] = a[0] * b[1] - a[1] * b[0];
    const double length =
        std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    // Corners on one line, or equal ones, give length 0; the normal then stays the zero vector
    // instead of becoming NaN through the division.
    if (length > 0)
        for (int i = 0; i < 3; ++i)
            normal[i] /= length;
}

// A subclass passes the total number of slots, its own included, and the table its keyword indices
// refer to. Every slot starts at -1, which buildDataColumns and getColumnOfSlot read as no column.
GeoData::GeoData(int slotCount, const char* tag, const char* const* keywords, int version,
                 int revision)
    : Object(true, 0x201), slotCount(slotCount), columnOfSlot(static_cast<size_t>(slotCount), -1) {
    setFileType(tag, version, revision);
    setKeywords(keywords);
}

GeoData::~GeoData() = default;

int GeoData::getColumnOfSlot(int slot) const {
    return slot >= 0 && slot < slotCount ? columnOfSlot[static_cast<size_t>(slot)] : -1;
}

// The pointer leads into texts, so it holds until that array is resized or a record is inserted or
// removed. The result is null when the set has no texts or the record is out of range.
const std::string* GeoData::getText(int record) const {
    if (!hasTexts() || record < 0 || record >= static_cast<int>(texts.size()))
        return nullptr;
    return &texts[static_cast<size_t>(record)];
}

char* GeoData::fieldOrNull(char** fields, int f) const {
    // A column beyond the record's fields reads as missing.
    if (!fields || f < 0 || f >= getNumFields())
        return nullptr;
    return fields[f];
}

// Looks up a header word that may be absent. The callers take a negative result as an error and
// give up the line with 1.
int GeoData::keywordAt(char** fields, int count, int f) const {
    return headerKeywordIndex(f < count ? fields[f] : nullptr);
}

// --- the header ---

int GeoData::readColumnIndex(int& field, int slot, int keyword, int subKeyword) {
    // Reads the column number at field into slot. Callers that read several columns pass the same
    // field variable again and count on getInt to move it on to the next word. The two keyword
    // arguments serve the error message; a negative subKeyword leaves the second out.
    const int n = getInt(field);
    // While numColumns is 0 no N_COLUMNS line has set a limit, and any positive number passes.
    // This matters because writeKeywords puts N_COLUMNS after the lines that use columns. With
    // N_COLUMNS 5 already read, column 7 is refused.
    if (n >= 1 && (numColumns == 0 || n <= numColumns)) {
        columnOfSlot[static_cast<size_t>(slot)] = n - 1;
        return 0;
    }
    std::fprintf(stderr, "Invalid column %d in %s", n, getKeyword(keyword));
    if (subKeyword >= 0)
        std::fprintf(stderr, " %s", getKeyword(subKeyword));
    std::fprintf(stderr, ".  Must be between 1 and N_COLUMNS (%d).\n", numColumns);
    return 1;
}

// Answers 0 for an accepted line and 1 for a bad one. Keywords not handled here go on to Object.
int GeoData::parseKeyword(int index, char** fields) {
    const int count = getNumFields();
    switch (index) {
    case K_N_RECORDS: {
        int f = 1;
        const int n = getInt(f);
        // Any count is taken as claimed: the arrays are sized by what the
        // file can hold, and a file with fewer records loads as short.
        if (n < 0) {
            std::fprintf(stderr, "Invalid N_RECORDS %d.  Must be between 0 and %d.\n", n,
                         MAX_RECORDS);
            return 1;
        }
        // The claimed count is a starting value for both: buildDataColumns replaces
        // recordCapacity, and trimRecordArrays sets both to a final count.
        numRecords = recordCapacity = n;
        return 0;
    }
    case K_N_COLUMNS: {
        int f = 1;
        const int n = getInt(f);
        if (n < 0) {
            std::fprintf(stderr, "Invalid N_COLUMNS %d.\n", n);
            return 1;
        }
        numColumns = n;
        return 0;
    }
    case K_XYZ:
        columnOfSlot[SLOT_X] = 0;
        columnOfSlot[SLOT_Y] = 1;
        columnOfSlot[SLOT_Z] = 2;
        return 0;
    case K_XYZ_COLUMNS: {
        int f = 1;
        for (int slot = SLOT_X; slot <= SLOT_Z; ++slot)
            if (readColumnIndex(f, slot, K_XYZ_COLUMNS, -1))
                return 1;
        return 0;
    }
    case K_COLOR:
        return parseColor(fields, count);
    case K_SIZE:
        return parseSize(fields, count);
    case K_TEXT:
        return parseText(fields, count);
    case K_DATA:
        return parseData(fields, count);
    case K_REVERSED_XY:
        std::fprintf(stderr,
                     "%s keyword is not supported because of the alternate syntax available.\n",
                     fields[0]);
        return 1;
    default:
        return Object::parseKeyword(index, fields);
    }
}

// Builds colorMode from two kinds of bits: where the colour comes from (columns, per record,
// constant) and what it is (attribute, RGB, code, texture). writeKeywords tests the same bits to
// write the line back, so a new combination needs a branch in both. TEXTURE alone sets no source
// bit, which is how the writer tells it from TEXTURE_COLUMNS.
int GeoData::parseColor(char** fields, int count) {
    const int word = keywordAt(fields, count, 1);
    if (word < 0)
        return 1;
    int f = 2;
    switch (word) {
    case K_ATTRIBUTE:
        colorMode = COLOR_COLUMNS | COLOR_ATTRIBUTE | COLOR_CLUT;
        if (readColumnIndex(f, SLOT_COLOR, K_COLOR, K_ATTRIBUTE))
            return 1;
        // By now f stands on the word after the column number. The COLOR_AS_HEIGHT bit also makes
        // posableChanged reapply the texture when the pose changes.
        if (f < count && fields[f] && std::strcmp(fields[f], "AS_HEIGHT") == 0)
            colorMode |= COLOR_AS_HEIGHT;
        return 0;
    case K_RGB_COLUMNS:
        colorMode = COLOR_COLUMNS | COLOR_RGB;
        for (int slot = SLOT_RED; slot <= SLOT_BLUE; ++slot)
            if (readColumnIndex(f, slot, K_COLOR, K_RGB_COLUMNS))
                return 1;
        return 0;
    case K_CODE:
        colorMode = COLOR_COLUMNS | COLOR_CODE;
        return readColumnIndex(f, SLOT_COLOR, K_COLOR, K_CODE);
    case K_TEXTURE:
        colorMode = COLOR_TEXTURE;
        return 0;
    case K_TEXTURE_COLUMNS:
        colorMode = COLOR_COLUMNS | COLOR_TEXTURE;
        if (readColumnIndex(f, SLOT_TEXTURE_S, K_COLOR, K_TEXTURE_COLUMNS))
            return 1;
        // The second texture column is optional; COLOR_TEXTURE_T records that it was given, so
        // that writeKeywords reserves a column for it again.
        if (f < count && fields[f]) {
            if (readColumnIndex(f, SLOT_TEXTURE_T, K_COLOR, K_TEXTURE_COLUMNS))
                return 1;
            colorMode |= COLOR_TEXTURE_T;
        }
        return 0;
    case K_PER_RECORD: {
        const int kind = keywordAt(fields, count, 2);
        if (kind < 0)
            return 1;
        switch (kind) {
        case K_ATTRIBUTE:
            colorMode = COLOR_PER_RECORD | COLOR_ATTRIBUTE | COLOR_CLUT;
            return 0;
        case K_RGB_COLUMNS:
            colorMode = COLOR_PER_RECORD | COLOR_RGB;
            return 0;
        case K_CODE:
            colorMode = COLOR_PER_RECORD | COLOR_CODE;
            return 0;
        default:
            std::fprintf(stderr,
                         "Invalid COLOR PER_RECORD argument: %s.  Must be ATTRIBUTE, "
                         "RGB_COLUMNS, or CODE.\n",
                         fields[2]);
            return 1;
        }
    }
    case K_CONSTANT: {
        const int kind = keywordAt(fields, count, 2);
        if (kind < 0)
            return 1;
        if (kind == K_CODE) {
            colorMode = COLOR_CONSTANT | COLOR_CODE;
            const char* letter = 3 < count && fields[3] ? fields[3] : "";
            constantColorCode = letterToColorCode(letter[0]);
            return 0;
        }
        if (kind == K_RGB) {
            colorMode = COLOR_CONSTANT | COLOR_RGB;
            f = 3;
            for (float& component : constantRGB)
                component = static_cast<float>(getDouble(f));
            return 0;
        }
        std::fprintf(stderr, "Invalid COLOR CONSTANT argument: %s.  Must be RGB or CODE.\n",
                     fields[2]);
        return 1;
    }
    default:
        std::fprintf(stderr,
                     "Invalid COLOR argument: %s.  Must be ATTRIBUTE, RGB_COLUMNS, CODE, "
                     "TEXTURE, TEXTURE_COLUMNS or PER_RECORD.\n",
                     fields[1]);
        return 1;
    }
}

// Sets sizeMode and, where the line gives one, sizeScale. For COLUMN the scale is optional, and
// without it sizeScale keeps the value it had.
int GeoData::parseSize(char** fields, int count) {
    const int word = keywordAt(fields, count, 1);
    if (word < 0)
        return 1;
    int f = 2;
    switch (word) {
    case K_COLUMN:
        sizeMode = SIZE_COLUMN;
        if (readColumnIndex(f, SLOT_SIZE, K_SIZE, K_COLUMN))
            return 1;
        if (f < count && fields[f])
            sizeScale = static_cast<float>(getDouble(f));
        return 0;
    // The letters tell what each following number means, in the same order. In "SIZE COLUMNS XYK 5
    // 6 2.5", X takes column 5 (stored as 4), Y takes column 6 (stored as 5) and K sets sizeScale
    // to 2.5. The numbers start at field 3, after the letters.
    case K_COLUMNS: {
        sizeMode = SIZE_PER_AXIS;
        const char* letters = 2 < count && fields[2] ? fields[2] : "";
        f = 3;
        // Five letters cover one each of C, K, X, Y and Z; letters beyond the fifth are not looked
        // at.
        for (int i = 0; letters[i] && i < 5; ++i) {
            switch (letters[i]) {
            case 'C':
                sizeMode |= SIZE_COLUMN;
                if (readColumnIndex(f, SLOT_SIZE, K_SIZE, K_COLUMNS))
                    return 1;
                break;
            case 'K':
                sizeScale = static_cast<float>(getDouble(f));
                break;
            case 'X':
                // The want flags outlive the header line: resizeRecordArrays creates an axis array
                // when its flag is set, and writeKeywords lists the axis again.
                wantSizesX = true;
                if (readColumnIndex(f, SLOT_SIZE_X, K_SIZE, K_COLUMNS))
                    return 1;
                break;
            case 'Y':
                wantSizesY = true;
                if (readColumnIndex(f, SLOT_SIZE_Y, K_SIZE, K_COLUMNS))
                    return 1;
                break;
            case 'Z':
                wantSizesZ = true;
                if (readColumnIndex(f, SLOT_SIZE_Z, K_SIZE, K_COLUMNS))
                    return 1;
                break;
            default:
                std::fprintf(stderr, "Invalid SIZE dimension: %c.  Must be X, Y, or Z.\n",
                             letters[i]);
                return 1;
            }
        }
        return 0;
    }
    case K_PER_RECORD:
        sizeMode = SIZE_PER_RECORD;
        return 0;
    case K_CONSTANT:
        sizeMode = SIZE_CONSTANT;
        sizeScale = static_cast<float>(getDouble(f));
        return 0;
    default:
        std::fprintf(stderr,
                     "Invalid SIZE argument: %s.  Must be CONSTANT, COLUMN, or PER_RECORD.\n",
                     fields[1]);
        return 1;
    }
}

int GeoData::parseText(char** fields, int count) {
    const int word = keywordAt(fields, count, 1);
    if (word < 0)
        return 1;
    int f = 2;
    switch (word) {
    case K_COLUMN:
        textMode = TEXT_COLUMN;
        return readColumnIndex(f, SLOT_TEXT, K_TEXT, K_COLUMN);
    case K_PER_RECORD:
        textMode = TEXT_PER_RECORD;
        return 0;
    case K_NONE:
        textMode = 0;
        return 0;
    default:
        std::fprintf(stderr, "Invalid TEXT argument: %s.  Must be NONE, COLUMN, or PER_RECORD.\n",
                     fields[1]);
        return 1;
    }
}

// Collects a declaration in pendingData and allocates nothing yet, because the number of records,
// which sets the array sizes, may stand on a later header line. buildDataColumns turns the
// declarations into columns in the order of their lines.
int GeoData::parseData(char** fields, int count) {
    const int word = keywordAt(fields, count, 1);
    if (word < 0)
        return 1;
    DataDeclaration declaration;
    int f = 2;
    if (word == K_COLUMN) {
        declaration.kind = DATA_KIND_COLUMN;
        if (readColumnIndex(f, SLOT_DATA, K_DATA, K_COLUMN))
            return 1;
        // All DATA COLUMN lines go through the one slot SLOT_DATA, so the column must be copied
        // into the declaration before the next line overwrites it.
        declaration.column = columnOfSlot[SLOT_DATA];
    } else if (word == K_PER_RECORD) {
        declaration.kind = DATA_KIND_PER_RECORD;
    } else {
        std::fprintf(stderr, "Invalid DATA argument: %s.  Must be COLUMN or PER_RECORD.\n",
                     fields[1]);
        return 1;
    }
    if (f >= count || !fields[f]) {
        std::fprintf(stderr, "Missing name for DATA line.\n");
        return 1;
    }
    declaration.name = fields[f++];
    // The format word is optional. buildDataColumns makes a plain float column of any format it
    // has no case for.
    if (f < count && fields[f])
        declaration.format = headerKeywordIndex(fields[f]);
    pendingData.push_back(std::move(declaration));
    return 0;
}

// --- after the header ---

int GeoData::recordsTheFileCanHold() const { return linesTheFileCanHold(numRecords); }

// Measures from the stream's current position to the end of the file. The answer is -1 when that
// can't be known: no input, a failed call, or a pipe or other input that is not a regular file.
// Callers must tell -1 from 0, which means the end was reached.
long long GeoData::remainingFileBytes() const {
    FILE* in = getInput();
    struct stat status;
    if (!in || fstat(fileno(in), &status) != 0 || !S_ISREG(status.st_mode))
        return -1;
    const long at = std::ftell(in);
    if (at < 0)
        return -1;
    return static_cast<long long>(status.st_size) - at;
}

// Limits a claimed count by the bytes left, so that a header with a huge number does not cause a
// huge allocation. With 600 bytes left the limit is 600 / 6 + 1 = 101, whatever the claim; the
// added one allows for a remainder or a last line without its line end.
int GeoData::linesTheFileCanHold(int claimed) const {
    const long long remaining = remainingFileBytes();
    // With the size unknown the claim is limited to 1048576. That is a starting size and no limit
    // on reading: readNewLine grows the record arrays when more records arrive.
    if (remaining < 0)
        return std::min(claimed, 1 << 20);
    // The shortest record is "x y z\n".
    const long long most = remaining > 0 ? remaining / 6 + 1 : 0;
    // Taking the minimum in long long before the cast keeps the result within int, since claimed
    // is an int itself.
    return static_cast<int>(std::min<long long>({claimed, most, MAX_RECORDS}));
}

// Reads the line that opens record i and answers its point count. Zero tells the caller to stop;
// i, the number of records read so far, is then the count reported as kept. A failed read, a word
// other than NEW and a count that is not positive all end this way.
int GeoData::readNewLine(int i) {
    char** fields = readLine(false, false);
    if (!fields) {
        if (readFailed())
            std::fprintf(stderr, "%s\n", getLastError().c_str());
        std::fprintf(stderr, "Short file.  Truncated number of records to %d\n", i);
        return 0;
    }
    if (std::strcmp(fields[0], "NEW") != 0) {
        std::fprintf(stderr, "Expected NEW, but got %s.  Truncated number of records to %d\n",
                     fields[0], i);
        return 0;
    }
    const char* countText = getNumFields() > 1 && fields[1] ? fields[1] : "";
    // Text that does not start with a number gives 0 here and so ends the reading, while "12abc"
    // counts as 12.
    const int n = std::atoi(countText);
    if (n <= 0) {
        std::fprintf(stderr,
                     "Expected a number of points for the current record, but got a nonsense "
                     "value of %s.  Truncated number of records to %d\n",
                     countText, i);
        return 0;
    }
    // The per-record arrays were sized by what the file can hold.
    if (i >= recordCapacity) {
        resizeRecordArrays(i + 1);
        recordCapacity = i + 1;
    }
    return n;
}

// Cuts sizes, texts and the data columns down to the first n records and makes n both the count
// and the capacity. The shrink asks for the spare memory back, which counts when the arrays were
// sized for far more records than were found.
void GeoData::trimRecordArrays(int n) {
    auto trim = [n](auto& array) {
        if (static_cast<int>(array.size()) > n) {
            array.resize(static_cast<size_t>(n));
            array.shrink_to_fit();
        }
    };
    trim(sizes);
    trim(texts);
    for (DataColumn& column : dataColumns) {
        // The two storage shapes need different cuts. With one array per record, whole arrays are
        // dropped from the vector; with a single array that has an element per record, elements
        // are removed from its end, so the kept ones keep their index.
        if (column.kind == DATA_KIND_COLUMN && pickLevels >= 2) {
            trim(column.values);
        } else if (!column.values.empty()) {
            SmartArray& values = column.values[0];
            while (values.getSize() > n)
                values.removeAt(values.getSize() - 1);
        }
    }
    numRecords = recordCapacity = n;
}

// Runs after the last header line, with pickLevels already set, since both the sizes and the shape
// of the columns depend on it.
void GeoData::buildDataColumns() {
    // Records always begin with X, Y and Z, as the writer puts them: a
    // header without an XYZ or XYZ_COLUMNS line reads them there.
    if (columnOfSlot[SLOT_X] < 0 && columnOfSlot[SLOT_Y] < 0 && columnOfSlot[SLOT_Z] < 0)
        for (int axis = 0; axis < 3; ++axis)
            columnOfSlot[static_cast<size_t>(SLOT_X + axis)] = axis;
    // Sized by what the file can hold, not by what its header claims.
    recordCapacity = getInput() ? recordsTheFileCanHold() : std::min(numRecords, MAX_RECORDS);
    dataColumns.clear();
    dataNames.clear();
    for (DataDeclaration& declaration : pendingData) {
        DataColumn column;
        // The type joins the storage type with a flag for how storeDataValue has to read the
        // field. The exponential and offset flags are masked out again before the type goes to
        // allocate.
        switch (declaration.format) {
        case K_AS_STRING: column.type = SmartMemory::TYPE_STRING; break;
        case K_AS_EXPONENTIAL: column.type = DATA_EXPONENTIAL | SmartMemory::TYPE_FLOAT; break;
        case K_DIFFERENTIATE: column.type = DATA_DIFFERENTIATE | SmartMemory::TYPE_FLOAT; break;
        case K_DOUBLE_DIFFERENTIATE:
            column.type = DATA_DOUBLE_DIFFERENTIATE | SmartMemory::TYPE_FLOAT;
            break;
        case K_AS_OFFSET: column.type = DATA_OFFSET | SmartMemory::TYPE_FLOAT; break;
        default: column.type = SmartMemory::TYPE_FLOAT; break;
        }
        column.kind = declaration.kind;
        column.column = declaration.column;
        const int valueType = column.type & ~(DATA_EXPONENTIAL | DATA_OFFSET) & DATA_TYPE_MASK;
        // A set with one pick level, or a per-record column, needs one value per record, so a
        // single array holds them all. Otherwise each record gets an array of its own for its
        // points, still unallocated here because the point counts are not known yet.
        if (pickLevels == 1 || column.kind == DATA_KIND_PER_RECORD) {
            column.values.resize(1);
            column.values[0].allocate(recordCapacity, valueType, false);
        } else {
            column.values.resize(static_cast<size_t>(recordCapacity));
        }
        // Names and columns are pushed together: dataNames[i] must belong to dataColumns[i], as
        // attribute lookup, timeAttribute and writeKeywords index both with the same number.
        dataNames.push_back(std::move(declaration.name));
        dataColumns.push_back(std::move(column));
    }
    pendingData.clear();
    // The per-record arrays are made once the header is complete, whatever
    // order its lines came in.
    resizeRecordArrays(recordCapacity);
}

// Creates or resizes just the arrays the size and text modes call for. New elements get size 1 or
// an empty text; existing ones keep their values. An axis array that already holds elements is
// kept in step even if its want flag is off. A negative n counts as 0.
void GeoData::resizeRecordArrays(int n) {
    const size_t count = static_cast<size_t>(std::max(n, 0));
    if (sizeMode & (SIZE_COLUMN | SIZE_PER_RECORD))
        sizes.resize(count, 1.0f);
    if (sizeMode & SIZE_PER_AXIS) {
        if (wantSizesX || !sizesX.empty())
            sizesX.resize(count, 1.0f);
        if (wantSizesY || !sizesY.empty())
            sizesY.resize(count, 1.0f);
        if (wantSizesZ || !sizesZ.empty())
            sizesZ.resize(count, 1.0f);
    }
    if (textMode & (TEXT_COLUMN | TEXT_PER_RECORD))
        texts.resize(count);
}

// Converts one field and stores it as the given element of a column. For a single array the
// element is the record's index and record is not used; with one array per record, record picks
// the array and element the point in it. An element outside the array is ignored.
void GeoData::storeDataValue(char** fields, DataColumn& column, int record, int element,
                             int field) {
    if (column.values.empty())
        return;
    SmartArray& values =
        column.values.size() == 1 ? column.values[0] : column.values[static_cast<size_t>(record)];
    if (element < 0 || element >= values.getSize())
        return;
    const char* text = fieldOrNull(fields, field);
    values.select(element);
    if ((column.type & DATA_TYPE_MASK) == SmartMemory::TYPE_STRING) {
        // Stores a copy of the text, not a pointer into the line's fields. A missing field becomes
        // an empty string.
        values.setString(strdup(text ? text : ""), false);
        return;
    }
    if (!text)
        text = "";
    double number;
    // The text the number is read from, when the number is what it says.
    const char* written = text;
    // The base-2 logarithm is stored, so a field of 8 becomes 3 and a field of 0 becomes minus
    // infinity. This branch returns early and thus never widens the column.
    if (column.type & DATA_EXPONENTIAL) {
        // A logarithm is a derived value, kept as a float.
        values.setFloat(static_cast<float>(std::log2(fieldToDouble(text))));
        return;
    } else if (column.type & DATA_OFFSET) {
        // An offset field adds to the element before it, while a leading '=' gives an absolute
        // value. The fields "=100", "5" and "-2" are stored as 100, 105 and 103. Elements must
        // therefore be stored in rising order. Element 0 has nothing before it and is taken as
        // written.
        if (text[0] == '=') {
            written = text + 1;
            number = fieldToDouble(written);
        } else {
            number = fieldToDouble(text);
            if (element > 0) {
                // The sum is not what the field says, so floatKeeps must not judge it by the
                // digits of the text; without a text it accepts just values a float holds exactly.
                written = nullptr;
                values.select(element - 1);
                number += values.getDouble();
                values.select(element);
            }
        }
    } else {
        number = fieldToDouble(text);
    }
    // A column whose numbers a float would change (times in seconds since
    // 1970, large coordinates) is held at double precision: a save writes
    // back every number the user did not change as it was read.
    if ((column.type & DATA_TYPE_MASK) == SmartMemory::TYPE_FLOAT && !floatKeeps(number, written))
        widenColumn(column);
    // Widening walks through the arrays and leaves another element selected, so the target has to
    // be selected again before the number goes in.
    values.select(element);
    values.setDouble(number);
}

// Turns a whole column from float to double, every array of it, so that column.type and the arrays
// agree. Once it has run, the type is TYPE_DOUBLE and storeDataValue does not call it again for
// this column.
void GeoData::widenColumn(DataColumn& column) {
    column.type = (column.type & ~DATA_TYPE_MASK) | SmartMemory::TYPE_DOUBLE;
    for (SmartArray& array : column.values) {
        // Each float stands for the shortest decimal that reads back as it:
        // the number it was read from, when it held that.
        std::vector<double> decimals(static_cast<size_t>(array.getSize()));
        // The decimals are all collected before widenToDouble changes the storage. A plain
        // conversion would turn a float read from 0.1 into 0.10000000149011612; going through its
        // shortest text "0.1" gives the double 0.1.
        for (int i = 0; i < array.getSize(); ++i) {
            char text[32];
            const auto end = std::to_chars(text, text + sizeof text, array.select(i).getFloat()).ptr;
            double decimal = 0.0;
            std::from_chars(text, end, decimal);
            decimals[static_cast<size_t>(i)] = decimal;
        }
        array.widenToDouble();
        for (int i = 0; i < array.getSize(); ++i)
            array.select(i).setDouble(decimals[static_cast<size_t>(i)]);
    }
}

namespace {

// The significant digits of a plain decimal number ("-0.0012500" has
// three); a large count for anything else.
int significantDigits(const char* text) {
    // Any value above FLT_DIG would do: it makes floatKeeps reject the text.
    constexpr int unknown = 100;
    const char* p = text;
    if (*p == '-' || *p == '+')
        ++p;
    int digits = 0, pendingZeros = 0;
    bool started = false, point = false, any = false;
    for (; *p && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            if (point)
                return unknown;
            point = true;
            continue;
        }
        if (*p < '0' || *p > '9')
            return unknown;
        any = true;
        // Leading zeros are skipped, and later zeros wait in pendingZeros until a non-zero digit
        // shows that they lie inside the number. "1002500" counts 1, then two zeros and the 2,
        // then the 5, which makes five; the last two zeros stay uncounted.
        if (*p == '0') {
            if (started)
                ++pendingZeros;
            continue;
        }
        digits += started ? pendingZeros + 1 : 1;
        pendingZeros = 0;
        started = true;
    }
    if (!any)
        return unknown;
    // The exponent adds no digits but must be well formed: "1e" and "1e5x" give the unknown count.
    if (*p) {
        ++p;
        if (*p == '-' || *p == '+')
            ++p;
        if (!*p)
            return unknown;
        for (; *p; ++p)
            if (*p < '0' || *p > '9')
                return unknown;
    }
    return digits;
}

}  // namespace

// Tells whether a float can stand for the value without a save changing it. "0.1" passes through
// its one digit although the float is not exactly 0.1. 100000001 fails: the nearest float is
// 100000000 and nine digits exceed FLT_DIG. Infinities and NaN pass, while a finite value too
// large for a float does not.
bool GeoData::floatKeeps(double value, const char* text) {
    if (!std::isfinite(value))
        return true;
    const float narrow = static_cast<float>(value);
    if (!std::isfinite(narrow))
        return false;
    if (static_cast<double>(narrow) == value)
        return true;
    // A decimal of at most FLT_DIG significant digits, in the range of
    // normal floats, comes back the same from the float nearest to it.
    return text && std::fabs(value) >= FLT_MIN && std::fabs(value) <= FLT_MAX &&
           significantDigits(text) <= FLT_DIG;
}

// Compares the whole type, flags included, so exponential, offset and differentiated columns do
// not count as number columns here.
bool GeoData::isNumberColumn(const DataColumn& column) {
    return column.type == SmartMemory::TYPE_FLOAT || column.type == SmartMemory::TYPE_DOUBLE;
}

// Writes the element currently selected in values, so the caller must select it first.
void GeoData::writeNumber(FILE* out, const SmartArray& values) {
    if (values.getType() == SmartMemory::TYPE_DOUBLE)
        writeDouble(out, values.getDouble());
    else
        writeFloat(out, values.getFloat());
}

// Takes a keyword list that ends with -1 and puts all data column names in the place of K_DATA.
// The pointers to those names lead into dataNames and hold as long as its strings are left alone.
std::vector<const char*> GeoData::listAttributeNames(const int* attributeKeywords) const {
    std::vector<const char*> names;
    for (int i = 0; attributeKeywords[i] != -1; ++i) {
        if (attributeKeywords[i] == K_DATA) {
            for (const std::string& name : dataNames)
                names.push_back(name.c_str());
        } else {
            names.push_back(getKeyword(attributeKeywords[i]));
        }
    }
    return names;
}

// --- editing ---

void GeoData::insertRecord(int at) {
    if (at < 0)
        return;
    const int oldCount = numRecords;
    // An index past the end makes a gap that is filled with fresh records. With 3 records,
    // inserting at 1 gives 4; inserting at 5 gives 6, place is 3, and records 3, 4 and 5 are all
    // new.
    const int newCount = at < oldCount ? oldCount + 1 : at + 1;
    const int place = std::min(at, oldCount);
    // The class-qualified call runs this class's resize even where a subclass has its own. The
    // test may be true merely because sizes or texts is not in use; the resize then leaves that
    // array alone.
    if (newCount > recordCapacity || static_cast<int>(sizes.size()) < newCount ||
        static_cast<int>(texts.size()) < newCount)
        GeoData::resizeRecordArrays(newCount);
    // Works on an array that already has its new length, which is why the resize comes first; a
    // shorter array is skipped, as the move would run past its end.
    auto shift = [&](auto& array, auto fresh) {
        if (static_cast<int>(array.size()) < newCount)
            return;
        // Later records move up by one; the new record (and the copies
        // after it up to a gap's end) take the fresh value.
        std::move_backward(array.begin() + place, array.begin() + oldCount,
                           array.begin() + oldCount + 1);
        // For an insertion at 1 into 3 records this touches index 1 alone, since the moved records
        // occupy 2 and 3. For one at 5 it fills 3, 4 and 5.
        for (int i = place; i < newCount && (i == place || i >= oldCount + 1); ++i)
            array[static_cast<size_t>(i)] = fresh;
    };
    if (sizeMode & (SIZE_COLUMN | SIZE_PER_RECORD))
        shift(sizes, 1.0f);
    if (sizeMode & SIZE_PER_AXIS) {
        if (!sizesX.empty()) shift(sizesX, 1.0f);
        if (!sizesY.empty()) shift(sizesY, 1.0f);
        if (!sizesZ.empty()) shift(sizesZ, 1.0f);
    }
    if (textMode & (TEXT_COLUMN | TEXT_PER_RECORD))
        shift(texts, std::string());
    for (DataColumn& column : dataColumns) {
        // Tests the storage shape as well as the length: a vector of length 1 can also be a set
        // with one array per record that holds a single record, and then a new array is needed,
        // not a new element.
        if (column.values.size() == 1 && (pickLevels == 1 || column.kind == DATA_KIND_PER_RECORD)) {
            column.values[0].insertAt(at);
        } else {
            column.values.insert(column.values.begin() + place, SmartArray());
            while (static_cast<int>(column.values.size()) < newCount)
                column.values.emplace_back();
            const int valueType = column.type & ~(DATA_EXPONENTIAL | DATA_OFFSET) & DATA_TYPE_MASK;
            for (int i = place; i < newCount && (i == place || i > oldCount); ++i)
                column.values[static_cast<size_t>(i)].allocate(2, valueType, false);
        }
    }
    numRecords = newCount;
    recordCapacity = std::max(recordCapacity, newCount);
    // The selection stays with its record, which has moved up by one if the insertion came at or
    // before it.
    if (selectedLine >= 0 && at <= selectedLine)
        ++selectedLine;
}

// Closes the gap in every parallel array and ignores an index out of range. recordCapacity is left
// as it was. A selection on the removed record is cleared, and one behind it moves down by one.
void GeoData::removeRecord(int at) {
    if (at < 0 || at >= numRecords)
        return;
    auto close = [&](auto& array) {
        if (static_cast<int>(array.size()) > at)
            array.erase(array.begin() + at);
    };
    if (!sizes.empty()) close(sizes);
    if (!sizesX.empty()) close(sizesX);
    if (!sizesY.empty()) close(sizesY);
    if (!sizesZ.empty()) close(sizesZ);
    if (!texts.empty()) close(texts);
    for (DataColumn& column : dataColumns) {
        if (column.values.size() == 1 && (pickLevels == 1 || column.kind == DATA_KIND_PER_RECORD))
            column.values[0].removeAt(at);
        else if (static_cast<int>(column.values.size()) > at)
            column.values.erase(column.values.begin() + at);
    }
    if (selectedLine == at)
        selectedLine = -1;
    else if (selectedLine > at)
        --selectedLine;
    --numRecords;
}

// --- writing ---

void GeoData::writeQuoted(FILE* out, const char* text) {
    // The text is written between double quotes, so one inside it would end the word early. The
    // replacement changes the saved text, hence the message. A null text is written as an empty
    // pair of quotes.
    std::string copy = text ? text : "";
    bool changed = false;
    for (char& c : copy)
        if (c == '"') {
            c = '\'';
            changed = true;
        }
    if (changed)
        std::fprintf(stderr, "A double quote in \"%s\" is saved as a single quote.\n", copy.c_str());
    std::fprintf(out, " \"%s\"", copy.c_str());
}

// Tries 6, then 15, then 17 significant digits and keeps the first text that reads back as the
// same double; 17 are enough for any finite one. So 0.1 stays "0.1", while 1.0/3 needs all 17. The
// isfinite test keeps NaN, which equals nothing, at its first text.
void GeoData::writeDouble(FILE* out, double value, bool leadingBlank) {
    char text[40];
    std::snprintf(text, sizeof text, "%g", value);
    if (std::strtod(text, nullptr) != value && std::isfinite(value)) {
        std::snprintf(text, sizeof text, "%.15g", value);
        if (std::strtod(text, nullptr) != value)
            std::snprintf(text, sizeof text, "%.17g", value);
    }
    std::fprintf(out, leadingBlank ? " %s" : "%s", text);
}

// Nine digits identify any finite float. 16777216 prints as 1.67772e+07 with %g, which reads back
// as another number, so it is written again as 16777216.
void GeoData::writeFloat(FILE* out, float value) {
    char text[40];
    std::snprintf(text, sizeof text, "%g", value);
    if (std::strtof(text, nullptr) != value && std::isfinite(value))
        std::snprintf(text, sizeof text, "%.9g", value);
    std::fprintf(out, " %s", text);
}

// Allows half of the machine's physical memory. With 2097152 pages of 4096 bytes (8 GiB) the
// records may take 4 GiB. If the system does not tell its memory size, the answer is yes.
bool GeoData::fitsInMemory(long long n, long long bytesPerRecord) {
    const long long pages = sysconf(_SC_PHYS_PAGES);
    const long long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return true;
    return n * bytesPerRecord <= pages / 2 * pageSize;
}

// Reads argv[1] as an index from 0 to limit - 1, provided the command has at least the given
// number of words. On failure out is untouched and the interpreter's result is cleared, so that
// the caller can put its own message there.
bool GeoData::recordArgument(Tcl_Interp* interp, int argc, const char** argv, int words,
                             int limit, int& out) {
    int value;
    if (argc >= words && Tcl_GetInt(interp, argv[1], &value) == TCL_OK && value >= 0 &&
        value < limit) {
        out = value;
        return true;
    }
    Tcl_ResetResult(interp);
    return false;
}

// Writes the header and renumbers the columns on the way: X, Y and Z take 1 to 3, and nextColumn
// hands out the following numbers in the order colour, sizes, text, data. Code that writes the
// records must put its fields in that same order. The numbers need not match those of the file
// that was read.
int GeoData::writeKeywords(FILE* out) {
    std::fprintf(out, "XYZ\n");
    numColumns += 3;
    std::fprintf(out, "COLOR");
    if (colorMode & COLOR_PER_RECORD) {
        std::fprintf(out, " PER_RECORD %s",
                     (colorMode & COLOR_ATTRIBUTE) ? "ATTRIBUTE"
                     : (colorMode & COLOR_RGB)     ? "RGB_COLUMNS"
                                                   : "CODE");
    } else if (colorMode & COLOR_CONSTANT) {
        if (colorMode & COLOR_RGB)
            std::fprintf(out, " CONSTANT RGB %g %g %g", constantRGB[0], constantRGB[1],
                         constantRGB[2]);
        else
            std::fprintf(out, " CONSTANT CODE %c", colorCodeToLetter(constantColorCode));
    } else if (colorMode & COLOR_ATTRIBUTE) {
        // A colour attribute that shares a column with a coordinate is written as that column's
        // number, so the value is not saved twice. Colour by height, with both slots at 2, gives
        // "ATTRIBUTE 3".
        const int slot = columnOfSlot[SLOT_COLOR];
        int column;
        if (slot == columnOfSlot[SLOT_Z])
            column = 3;
        else if (slot == columnOfSlot[SLOT_Y])
            column = 2;
        else if (slot == columnOfSlot[SLOT_X])
            column = 1;
        else
            column = nextColumn();
        std::fprintf(out, " ATTRIBUTE %d", column);
        if (colorMode & COLOR_AS_HEIGHT)
            std::fprintf(out, " AS_HEIGHT");
    } else if (colorMode & COLOR_CODE) {
        std::fprintf(out, " CODE %d", nextColumn());
    } else if (colorMode & COLOR_RGB) {
        // Red and green are fetched in statements of their own because C++ does not fix the order
        // in which function arguments are evaluated; three calls inside the fprintf could swap the
        // columns.
        const int red = nextColumn();
        const int green = nextColumn();
        std::fprintf(out, " RGB_COLUMNS %d %d %d", red, green, nextColumn());
    } else if (colorMode & COLOR_TEXTURE) {
        if (colorMode & COLOR_COLUMNS) {
            std::fprintf(out, " TEXTURE_COLUMNS %d", nextColumn());
            if (colorMode & COLOR_TEXTURE_T)
                std::fprintf(out, " %d", nextColumn());
        } else {
            std::fprintf(out, " TEXTURE");
        }
    } else {
        std::fprintf(stderr, "Don't know how to save color information properly!\n");
        std::fprintf(out, " CONSTANT CODE P");
    }
    std::fprintf(out, "\n");

    std::fprintf(out, "SIZE");
    if (sizeMode & SIZE_PER_AXIS) {
        // Builds the letters in the order X, Y, Z, C and ends with K, for which the scale is
        // written last. parseSize takes the numbers in letter order, so the loop must write one
        // column per letter.
        std::string letters;
        if (wantSizesX || !sizesX.empty()) letters += 'X';
        if (wantSizesY || !sizesY.empty()) letters += 'Y';
        if (wantSizesZ || !sizesZ.empty()) letters += 'Z';
        if (sizeMode & SIZE_COLUMN) letters += 'C';
        std::fprintf(out, " COLUMNS %sK", letters.c_str());
        for (size_t i = 0; i < letters.size(); ++i)
            std::fprintf(out, " %d", nextColumn());
        std::fprintf(out, " %g", sizeScale);
    } else if (sizeMode & SIZE_COLUMN) {
        const int column = nextColumn();
        std::fprintf(out, " COLUMN %d %g", column, sizeScale);
    } else if (sizeMode & SIZE_PER_RECORD) {
        std::fprintf(out, " PER_RECORD");
    } else {
        if (!(sizeMode & SIZE_CONSTANT))
            std::fprintf(stderr, "Don't know how to save size information properly!\n");
        std::fprintf(out, " CONSTANT %g", sizeScale);
    }
    std::fprintf(out, "\n");

    const unsigned savedTexts = savedTextMode();
    if (savedTexts & TEXT_COLUMN)
        std::fprintf(out, "TEXT COLUMN %d\n", nextColumn());
    else if (savedTexts & TEXT_PER_RECORD)
        std::fprintf(out, "TEXT PER_RECORD\n");
    else
        std::fprintf(out, "TEXT NONE\n");

    for (size_t i = 0; i < dataColumns.size(); ++i) {
        const DataColumn& column = dataColumns[i];
        std::fprintf(out, "DATA");
        if (column.kind == DATA_KIND_COLUMN)
            std::fprintf(out, " COLUMN %d", nextColumn());
        else
            std::fprintf(out, " PER_RECORD");
        writeQuoted(out, dataNames[i].c_str());
        // Exponential and offset columns are written as AS_NUMBER as well: storeDataValue has
        // already stored the logarithms and sums, and naming the old format would apply the
        // conversion a second time on reading.
        std::fprintf(out, " %s\n",
                     (column.type & DATA_TYPE_MASK) == SmartMemory::TYPE_STRING ? "AS_STRING"
                                                                                : "AS_NUMBER");
    }
    // This line has to follow every nextColumn call, as numColumns is complete only then.
    std::fprintf(out, "N_COLUMNS %d\n", numColumns);
    return Object::writeKeywords(out);
}

// --- commands ---

int GeoData::listCommands(Tcl_Interp* interp) {
    Tcl_AppendResult(interp, "trailingSection timeAttribute ", nullptr);
    return Object::listCommands(interp);
}

// trailingSection [length]: sets the trailing section; answers it as "%f".
// timeAttribute name|offset|scale ...: the record-time column and its
// mapping; answers the setting.
int GeoData::perform(int argc, const char** argv, Tcl_Interp* interp) {
    // Without a value the command just answers the current setting; with one it sets it first and
    // answers the new one. Words not known here go on to Object.
    if (argc >= 1 && std::strcmp(argv[0], "trailingSection") == 0) {
        if (argc >= 2 && !leadingFloat(interp, argv[0], argv[1], -FLT_MAX, FLT_MAX, trailingSection))
            return TCL_ERROR;
        char reply[64];
        std::snprintf(reply, sizeof reply, "%f", trailingSection);
        Tcl_SetObjResult(interp, Tcl_NewStringObj(reply, -1));
        return TCL_OK;
    }
    if (argc >= 1 && std::strcmp(argv[0], "timeAttribute") == 0)
        return timeAttributeCommand(argc, argv, interp);
    return Object::perform(argc, argv, interp);
}

int GeoData::timeAttributeCommand(int argc, const char** argv, Tcl_Interp* interp) {
    char reply[64];
    if (argc >= 2 && std::strcmp(argv[1], "name") == 0) {
        if (argc >= 3) {
            // A word that begins with '-' clears the time column.
            if (argv[2][0] == '-') {
                timeAttribute = -1;
            } else {
                // Attribute indices count the pose attributes first and the data columns after
                // them. An index below base is a pose attribute or a name that was not found;
                // neither can supply record times, so both are refused and the old setting stays.
                const int index = getAttributeIndex(argv[2]);
                const int base = PosableStateUser::getAttributeCount();
                if (index < base || index - base >= getNumDataColumns()) {
                    Tcl_SetObjResult(interp, Tcl_NewStringObj("", 0));
                    Tcl_AppendResult(interp, "Invalid timeAttribute ", argv[2],
                                     ".  Try using listAttributes to find a valid attribute.",
                                     nullptr);
                    return TCL_ERROR;
                }
                setTimeAttribute(index);
            }
        }
        // timeAttribute is an index into the data columns, not an attribute index, and so can be
        // used on dataNames directly.
        const char* name = timeAttribute >= 0
                               ? dataNames[static_cast<size_t>(timeAttribute)].c_str()
                               : "";
        Tcl_SetObjResult(interp, Tcl_NewStringObj(name, -1));
        return TCL_OK;
    }
    if (argc >= 2 && std::strcmp(argv[1], "offset") == 0) {
        if (argc >= 3 && std::strcmp(argv[2], "now") == 0)
            timeOffset = TimeControl::getTime();
        else if (argc >= 3 && !leadingDouble(interp, "timeAttribute offset", argv[2], -DBL_MAX, DBL_MAX, timeOffset))
            return TCL_ERROR;
        std::snprintf(reply, sizeof reply, "%f", timeOffset);
        Tcl_SetObjResult(interp, Tcl_NewStringObj(reply, -1));
        return TCL_OK;
    }
    if (argc >= 2 && std::strcmp(argv[1], "scale") == 0) {
        if (argc >= 3 && !leadingDouble(interp, "timeAttribute scale", argv[2], -DBL_MAX, DBL_MAX, timeScale))
            return TCL_ERROR;
        std::snprintf(reply, sizeof reply, "%f", timeScale);
        Tcl_SetObjResult(interp, Tcl_NewStringObj(reply, -1));
        return TCL_OK;
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj("Invalid syntax.  Usage:\n"
                                              "timeAttribute name [<attribute> | -]\n"
                                              "timeAttribute offset [<startingTime> | now]\n"
                                              "timeAttribute scale [<timeScale>]\n",
                                              -1));
    return TCL_ERROR;
}

// --- the settings a scene element keeps ---

void GeoData::describeSettings(SceneElementParts& parts, bool whole) {
    // With whole set, every setting is listed; otherwise just those that differ from their
    // defaults: no time column, offset 0, scale 1, trailing section 0. The time column is saved by
    // name, so it can be found again if the order of the columns changes.
    Object::describeSettings(parts, whole);
    if (whole || timeAttribute >= 0)
        parts.attributes.emplace_back(
            "timeAttribute", timeAttribute >= 0 ? dataNames[static_cast<size_t>(timeAttribute)] : "");
    if (whole || timeOffset != 0.0)
        parts.attributes.emplace_back("timeOffset", SceneElementParts::number(timeOffset));
    if (whole || timeScale != 1.0)
        parts.attributes.emplace_back("timeScale", SceneElementParts::number(timeScale));
    if (whole || trailingSection != 0.0f)
        parts.attributes.emplace_back("trailingSection", SceneElementParts::number(trailingSection));
}

void GeoData::readSettings(kelp::Xml& xml) {
    // Needs the data columns to be known already, since the saved time column is looked up by
    // name. A setting that is absent leaves the current value alone, and so does a number that is
    // not finite.
    Object::readSettings(xml);
    std::string name;
    if (xml.getString(name, "timeAttribute")) {
        // A column the data no longer has drives nothing.
        const int index = name.empty() ? -1 : getAttributeIndex(name.c_str());
        if (index >= PosableStateUser::getAttributeCount())
            setTimeAttribute(index);
        else
            timeAttribute = -1;
    }
    double number = 0.0;
    if (xml.getDouble(number, "timeOffset") && std::isfinite(number))
        timeOffset = number;
    if (xml.getDouble(number, "timeScale") && std::isfinite(number))
        timeScale = number;
    float length = 0.0f;
    if (xml.getFloat(length, "trailingSection") && std::isfinite(length))
        trailingSection = length;
}

// --- attributes ---

int GeoData::getAttributeIndex(const char* name) {
    // Object's attributes come first, so a data column with the same name as one of them cannot be
    // reached by name. Among data columns with equal names the first one is found.
    const int base = Object::getAttributeIndex(name);
    if (base >= 0 || !name)
        return base;
    for (size_t i = 0; i < dataNames.size(); ++i)
        if (dataNames[i] == name)
            return PosableStateUser::getAttributeCount() + static_cast<int>(i);
    return -1;
}

const char* GeoData::getAttributeName(int index) {
    // The reverse of getAttributeIndex: the same count of pose attributes is subtracted to get the
    // column. An index without a name gives an empty string, not null.
    const char* base = Object::getAttributeName(index);
    if (base && base[0])
        return base;
    const int column = index - PosableStateUser::getAttributeCount();
    if (column >= 0 && column < getNumDataColumns())
        return dataNames[static_cast<size_t>(column)].c_str();
    return "";
}

// Extends the time range by the first and last finite values, each mapped to value * factor +
// offset. Values in between are not examined, so the times must run in one direction along the
// records.
void GeoData::extendTimeRangeOver(SmartArray& values, int count, double offset, double factor) {
    // The first and the last record that have a time: a logger writes NaN
    // for a gap, most often at the ends.
    int last = std::min(count, values.getSize()) - 1;
    int at = 0;
    while (at <= last && !std::isfinite(values.select(at).getDouble()))
        ++at;
    while (last > at && !std::isfinite(values.select(last).getDouble()))
        --last;
    // True when no value is finite or the array is empty; the time range is then left alone.
    if (at > last)
        return;
    // In double from the values themselves: a float mirror of seconds
    // since 1970 is a minute or two off.
    const double first = values.select(at).getDouble() * factor + offset;
    const double end = values.select(last).getDouble() * factor + offset;
    if (!std::isfinite(first) || !std::isfinite(end))
        return;
    // A negative factor or falling times reverse the two ends. The values 10 and 20 with factor -1
    // and offset 100 give 90 and 80, so 80 is passed first.
    extendTimeRange(std::min(first, end));
    extendTimeRange(std::max(first, end));
}

// Takes an attribute index as getAttributeIndex gives it and stores the column number. An index
// outside the data columns, a pose attribute included, clears the setting.
void GeoData::setTimeAttribute(int attribute) {
    const int column = attribute - PosableStateUser::getAttributeCount();
    timeAttribute = column >= 0 && column < getNumDataColumns() ? column : -1;
}

// --- pose, high resolution ---

void GeoData::posableChanged(PosableStateBase* posable, std::uint32_t mask) {
    if ((colorMode & COLOR_AS_HEIGHT) && (mask & 0x3000))
        reapplyTexture();
    Object::posableChanged(posable, mask);
}

void GeoData::resetHighRes() {
    highResProgress = 0;
    Object::resetHighRes();
}

// --- picks and information ---

bool GeoData::picked(uint16_t kind, Event* event, const uint32_t* hit, int count) {
    const int n = hit ? static_cast<int>(hit[0]) : 0;
    const uint32_t* names = n > 0 ? hit + 1 : nullptr;
    // Handlers of the selection event may delete this set.
    Watch<Object> alive(this);
    // Handles a click that selects the set. Each call that may run handlers is followed by a test
    // of alive, because touching a member after the set was deleted would be invalid.
    if (kind == PICK_CLICK && !selected) {
        selectObject(this, true);
        if (!alive)
            return true;
        if (editable) {
            // The first name is the line of a line set, the record of a
            // point set: either is chosen, and shows its point markers.
            selectedLine = n >= 1 ? static_cast<int>(names[0]) : -1;
            if (n >= 2) {
                selectedPoint = static_cast<int>(names[1]);
            } else {
                selectedPoint = -1;
                handleActive = false;
            }
        }
        info(names, n);
        if (alive)
            if (InputMediator* user = InputMediator::getUser())
                user->trigger(getObjectSelectedEventType(), EventValue(getAddress()),
                              EventValue(selectedLine));
        return true;
    }
    if (kind == PICK_PRESS && editable) {
        // A press selects whatever level was hit: the record of a point
        // set, the line and point of a line set. A press on the selected
        // set comes through the point handle, whose own name (0) leads
        // the record's names.
        const int skip = selected && n >= 1 ? 1 : 0;
        const uint32_t* own = n > skip ? names + skip : nullptr;
        const int m = n - skip;
        selectedLine = m >= 1 ? static_cast<int>(own[0]) : -1;
        if (m >= 2) {
            selectedPoint = static_cast<int>(own[1]);
        } else {
            selectedPoint = -1;
            handleActive = false;
        }
        info(own, m);
        if (!alive)
            return true;
        if (InputMediator* user = InputMediator::getUser())
            user->trigger(getObjectSelectedEventType(), EventValue(getAddress()),
                          EventValue(selectedLine));
        if (!alive)
            return true;
    }
    // Unlike a click, a press does not end here: it goes on to Object with the full hit, the
    // handle's name included.
    return Object::picked(kind, event, hit, count);
}

void GeoData::info(int argc, const char** argv) {
    std::vector<unsigned> names;
    for (int i = 0; i < argc; ++i)
        names.push_back(static_cast<unsigned>(std::strtoul(argv[i], nullptr, 10)));
    info(names.data(), static_cast<int>(names.size()));
}

void GeoData::info(const unsigned* names, int count) {
    // Rebuilds infoLines, sends them to the scene and lets Object add its part. The lines stay in
    // the member afterwards, where infoList reads them.
    infoLines.clear();
    static const char generic[] = "--- Generic Info:---\n";
    if (editable && selectedLine >= 0) {
        if (pickLevels >= 2)
            infoLines.push_back("Selected line: " + std::to_string(selectedLine));
        // A point set's chosen point is its record.
        infoLines.push_back("Selected point: " +
                            std::to_string(pickLevels >= 2 ? selectedPoint : selectedLine));
        if (!hasTexts())
            infoLines.push_back(generic);
    }
    if (hasTexts()) {
        int record = -1;
        // The first name picks the record whose text is shown. Without names a set of one record
        // shows that record's text, as there is no doubt which is meant.
        if (count > 0)
            record = static_cast<int>(names[0]);
        else if (numRecords == 1)
            record = 0;
        const std::string* text = getText(record);
        if (text && !text->empty()) {
            infoLines.push_back(*text);
            infoLines.push_back(generic);
        }
    }
    // Each line is one word of the GUI's call, so texts from files stay
    // text; a line without its own line end gets one.
    if (Scene3D* scene = Scene3D::instance()) {
        Watch<Object> alive(this);
        // The loop runs over a copy because appendObjectInfo may lead to the deletion of this set,
        // or to another info call that clears infoLines.
        const std::vector<std::string> lines = infoLines;
        for (const std::string& line : lines) {
            scene->appendObjectInfo(line, line.empty() || line.back() != '\n');
            if (!alive)
                return;
        }
    }
    std::vector<std::string> words;
    for (int i = 0; i < count; ++i)
        words.push_back(std::to_string(names[i]));
    // The pointers are taken after words is complete: a push_back can move the strings, which
    // would leave earlier c_str pointers dangling.
    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());
    Object::info(count, argv.data());
}

Tcl_Obj* GeoData::infoList() const {
    // Each line is one list word, so texts from files stay text.
    Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
    // The length is passed explicitly, so a line is taken over in full. The new list has no
    // references yet; the caller has to hand it to Tcl or release it.
    for (const std::string& line : infoLines)
        Tcl_ListObjAppendElement(nullptr, list,
                                 Tcl_NewStringObj(line.c_str(), static_cast<int>(line.size())));
    return list;
}
