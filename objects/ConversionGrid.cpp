/*
 * Parses a text section made of a header and a grid of numbers, and leaves the values by row with
 * a coordinate for each column and row. load runs readHeader, whose lines parseHeaderLine turns
 * into layout fields, then readBody, which reads or generates the coordinates and hands over to
 * readData. The steps share one file position, so they must run in that order: each takes up the
 * stream where the last left it. NaN marks a cell without a number. Failures print a message and
 * come back as 1, with the grid perhaps part filled.
 */
#include "objects/ConversionGrid.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "objects/Zelk.h"

namespace {

// parseHeaderLine compares a word's place in this table with the Keyword enum, so both must keep
// the same order, from LAYOUT at 0 to INVERTED_ROWS at 19. The null pointer ends the table.
const char* const conversionGridKeywords[] = {
    "LAYOUT",   "COLS_ROWS",  "CELLSIZE", "GRID_ORIGIN",  "SHAPE",        "VALID_DATA",        "END_HEADER",
    "FULLGRID", "PARTIAL",    "VARIABLE", "LITERAL",      "ROW_MAJOR",    "COLUMN_MAJOR",      "PER_RECORD",
    "IMPLICIT", "SECTION_DELIMITER",      "LESS_THAN",    "GREATER_THAN", "BETWEEN",           "INVERTED_ROWS",
    nullptr};

// NaN is unequal even to itself, so holes are found with std::isnan and not with ==.
const float kNoData = std::numeric_limits<float>::quiet_NaN();

// Looks at the first character alone: -5, +5 and .5 pass, while nan, inf and an empty word do not.
// strtof would accept nan and inf and make 0 of other words, which is why readCoordinateList asks
// here as well as numberOf.
bool startsLikeNumber(const std::string& token) {
    const char c = token.empty() ? '\0' : token[0];
    return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.';
}

// A finite number, else NaN.
float numberOf(const std::string& token) {
    // A number too large for a float, such as 1e50, comes back from strtof as infinity and so ends
    // up as NaN.
    const float v = std::strtof(token.c_str(), nullptr);
    return std::isfinite(v) ? v : kNoData;
}

// Gives an empty string for a missing word, so that the header cases can read its first character
// or compare it without a test of their own; strtod and strtol make 0 of it.
const char* wordAt(char** words, int count, int i) { return i < count && words[i] ? words[i] : ""; }

}  // namespace

ConversionGrid::ConversionGrid() {
    setFileType("CONVERSION_GRID", 1, 0);
    setKeywords(conversionGridKeywords);
}

ConversionGrid::~ConversionGrid() = default;

// The mode is a pair of bits that checkValidRange tests: 1 sets an upper limit, 2 a lower one, 3
// both. BETWEEN 0 100 arrives as mode 3 with rangeLow 0 and rangeHigh 100.
void ConversionGrid::setValidRange(int mode, float a, float b) {
    rangeMode = mode;
    if (mode == 1)
        rangeHigh = a;
    else if (mode == 2)
        rangeLow = a;
    else if (mode == 3) {
        rangeLow = a;
        rangeHigh = b;
    }
}

// A size of 0 means that the axis has no fixed spacing. Once both sizes are set no row carries its
// own coordinate, so perRecord is dropped, whichever of the two setters is called last.
void ConversionGrid::setCellSizeX(float size) {
    cellSizeX = size;
    if (cellSizeY != 0.0f)
        perRecord = false;
}

void ConversionGrid::setCellSizeY(float size) {
    cellSizeY = size;
    if (cellSizeX != 0.0f)
        perRecord = false;
}

int ConversionGrid::load() {
    // A lent file is moved on to its next BEGIN line and stays open for its lender; startLoad and
    // endLoad are paired for a file of the grid's own, after a failed read too.
    const bool borrowed = getInput() != nullptr;
    if (borrowed) {
        if (findBegin() != 0)
            return 1;
    } else if (startLoad() != 0) {
        return 1;
    }
    int result = readHeader();
    if (result == 0)
        result = readBody();
    if (!borrowed)
        endLoad();
    return result;
}

int ConversionGrid::readHeader() {
    std::printf("Reading %s ... \n", nativeOf(getFileName()).c_str());
    std::fflush(stdout);
    for (;;) {
        char** words = readLine(false, false);
        // The end of the file also ends the header, so END_HEADER may be missing; readBody then
        // finds out whether enough was declared.
        if (!words)
            return readFailed() ? 1 : 0;
        bool done = false;
        if (parseHeaderLine(words, getNumFields(), done) != 0)
            return 1;
        if (done)
            return 0;
    }
}

int ConversionGrid::parseHeaderLine(char** words, int count, bool& done) {
    int index = keywordIndex(words[0], true);
    // A line that starts with a number is taken as a LAYOUT line: the order is still looked for in
    // its second word.
    if (index == NUMBER_INDEX)
        index = LAYOUT;
    switch (index) {
    case LAYOUT: {
        const char* order = wordAt(words, count, 1);
        if (std::strcmp(order, "COLUMN_MAJOR") == 0) {
            rowMajor = false;
        } else if (std::strcmp(order, "LITERAL") == 0) {
            // LITERAL forgets counts given earlier: with -1, readCoordinateList reads up to the
            // delimiter and readData takes rows until the data end.
            rowMajor = true;
            perRecord = false;
            rows = cols = -1;
        } else {
            rowMajor = true;
        }
        if (wordAt(words, count, 2)[0] == 'I')
            invertedRows = true;
        return 0;
    }
    case COLS_ROWS: {
        const long c = std::strtol(wordAt(words, count, 1), nullptr, 10);
        const long r = std::strtol(wordAt(words, count, 2), nullptr, 10);
        // The product is formed just for two positive counts. A count of 0 or less passes here and
        // leaves the number to be found in the data, which makeRegularCoordinates does not accept.
        if (c > long(Zelk::MAX_CELLS) || r > long(Zelk::MAX_CELLS) ||
            (c > 0 && r > 0 && size_t(c) * size_t(r) > Zelk::MAX_CELLS)) {
            std::fprintf(stderr, "COLS_ROWS %ld %ld: more than %zu cells\n", c, r, Zelk::MAX_CELLS);
            return 1;
        }
        cols = static_cast<int>(c);
        rows = static_cast<int>(r);
        return 0;
    }
    case CELLSIZE: {
        const char* first = wordAt(words, count, 1);
        if (first[0] == 'I') {
            cellSizeX = cellSizeY = 0.0f;
            implicit = true;
            return 0;
        }
        const char* second = wordAt(words, count, 2);
        // A size of 0, which a missing word gives too, sends readXCoordinates or readYCoordinates
        // to a list in the data section. CELLSIZE 10 VARIABLE PER_RECORD gives generated columns
        // 10 apart and a y at the head of each row.
        const bool variableX = first[0] == 'V', variableY = second[0] == 'V';
        cellSizeX = variableX ? 0.0f : static_cast<float>(std::strtod(first, nullptr));
        cellSizeY = variableY ? 0.0f : static_cast<float>(std::strtod(second, nullptr));
        if (!std::isfinite(cellSizeX) || !std::isfinite(cellSizeY)) {
            std::fprintf(stderr, "CELLSIZE %s %s is not finite\n", first, second);
            return 1;
        }
        if ((variableX || variableY) && std::strcmp(wordAt(words, count, 3), "PER_RECORD") == 0)
            perRecord = true;
        return 0;
    }
    case GRID_ORIGIN:
        originX = static_cast<float>(std::strtod(wordAt(words, count, 1), nullptr));
        originY = static_cast<float>(std::strtod(wordAt(words, count, 2), nullptr));
        if (!std::isfinite(originX) || !std::isfinite(originY)) {
            std::fprintf(stderr, "GRID_ORIGIN %s %s is not finite\n", wordAt(words, count, 1),
                         wordAt(words, count, 2));
            return 1;
        }
        originGiven = true;
        return 0;
    case SHAPE:
        shape = keywordIndex(wordAt(words, count, 1), false);
        return 0;
    case VALID_DATA: {
        const char* how = wordAt(words, count, 1);
        const float a = static_cast<float>(std::strtod(wordAt(words, count, 2), nullptr));
        const float b = static_cast<float>(std::strtod(wordAt(words, count, 3), nullptr));
        if (std::strcmp(how, "LESS_THAN") == 0) {
            setValidRange(1, a, 0.0f);
        } else if (std::strcmp(how, "GREATER_THAN") == 0) {
            setValidRange(2, a, 0.0f);
        } else if (std::strcmp(how, "BETWEEN") == 0) {
            setValidRange(3, a, b);
        } else {
            std::fprintf(stderr, "Invalid range specifier: %s.\n", how);
            std::fprintf(stderr, "Must be LESS_THAN, GREATER_THAN, or BETWEEN.");
            return 1;
        }
        return 0;
    }
    case END_HEADER:
        done = true;
        return 0;
    case SECTION_DELIMITER: {
        const char* word = wordAt(words, count, 1);
        // nextToken gives neither an empty word nor one longer than MAX_TOKEN, so such a delimiter
        // could not be met in the data.
        if (!word[0] || std::strlen(word) > MAX_TOKEN) {
            std::fprintf(stderr, "SECTION_DELIMITER needs a word of at most %zu characters\n", MAX_TOKEN);
            return 1;
        }
        sectionDelimiter = word;
        return 0;
    }
    default:
        // These words are values that belong after another keyword; a line starting with one is
        // passed over. SECTION_DELIMITER lies in the range too but has its own case above.
        if (index >= FULLGRID && index <= INVERTED_ROWS)
            return 0;
        std::fprintf(stderr, "Invalid keyword %s\n", words[0]);
        return 1;
    }
}

int ConversionGrid::readBody() {
    if (implicit) {
        if (cols <= 0 || rows <= 0) {
            std::fprintf(stderr,
                         "Missing CELLSIZE data.  CELLSIZE must be present when using CELLSIZE IMPLICIT\n");
            return 1;
        }
        if (shape != FULLGRID) {
            std::fprintf(stderr, "SHAPE must be FULLGRID when using CELLSIZE IMPLICIT\n");
            return 1;
        }
        // Filled from the data; both sizes were checked against the cap
        // and are held to the bytes here.
        if (!fitsInFile(cols, "columns") || !fitsInFile(rows, "rows"))
            return 1;
        xCoordinates.assign(cols, kNoData);
        yCoordinates.assign(rows, kNoData);
        return readData();
    }
    if (!rowMajor && perRecord) {
        // Per-record coordinates of columns would name no row.
        std::fprintf(stderr, "LAYOUT COLUMN_MAJOR cannot be read with PER_RECORD coordinates\n");
        return 1;
    }
    // The lists are read off one stream in the order of the layout, x first for rows and y first
    // for columns, so the calls cannot change places. With perRecord the y values stand in the
    // rows and readData collects them.
    if (rowMajor) {
        if (readXCoordinates() != 0)
            return 1;
        if (!perRecord && readYCoordinates() != 0)
            return 1;
    } else {
        if (readYCoordinates() != 0 || readXCoordinates() != 0)
            return 1;
    }
    return readData();
}

int ConversionGrid::readXCoordinates() {
    if (cellSizeX == 0.0f)
        return readCoordinateList(cols, xCoordinates);
    return makeRegularCoordinates(cols, originX, cellSizeX, xCoordinates, "columns");
}

int ConversionGrid::readYCoordinates() {
    if (cellSizeY == 0.0f)
        return readCoordinateList(rows, yCoordinates);
    return makeRegularCoordinates(rows, originY, cellSizeY, yCoordinates, "rows");
}

bool ConversionGrid::fitsInFile(int count, const char* what) const {
    // Rows and coordinates are made for every declared row and column,
    // full or partial: a count past the bytes left is refused before any
    // is made. A bound on what a file's claim can make us allocate, so a
    // valid but sparse partial grid that wide is refused too.
    const long long left = bytesLeft();
    // An unknown length, -1, lets the count pass. With 10 bytes left, 11 columns pass and 12 are
    // refused.
    if (left < 0 || (long long)count <= left + 1)
        return true;
    std::fprintf(stderr, "%d %s cannot be in the %lld bytes left of %s\n", count, what, left,
                 leafOf(getFileName()).c_str());
    return false;
}

long long ConversionGrid::bytesLeft() const {
    FILE* in = getInput();
    struct stat info;
    const long here = in ? std::ftell(in) : -1;
    // A pipe or other stream that is not a regular file has no size to compare with; on -1 the
    // callers leave out their checks.
    if (here < 0 || fstat(fileno(in), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return static_cast<long long>(info.st_size) - here;
}

bool ConversionGrid::nextToken(std::string& token) {
    FILE* in = getInput();
    token.clear();
    if (!in)
        return false;
    int c;
    do
        c = std::getc(in);
    while (c != EOF && std::isspace(c));
    while (c != EOF && !std::isspace(c)) {
        // The bound stops data without white space from growing the word without end. The flag
        // tells this failure from the end of the file, which returns false as well.
        if (token.size() == MAX_TOKEN) {
            tokenTooLong = true;
            std::fprintf(stderr, "A word of more than %zu characters in the data of %s\n", MAX_TOKEN,
                         leafOf(getFileName()).c_str());
            return false;
        }
        token.push_back(static_cast<char>(c));
        c = std::getc(in);
    }
    if (c != EOF)
        std::ungetc(c, in);
    return !token.empty();
}

// Counts up to the newline and then seeks back, so that readData meets the same numbers again: 3 4
// x 5 gives 3. A stream that cannot tell its position gives 0, which readData refuses.
int ConversionGrid::countNumbersOnLine() {
    FILE* in = getInput();
    const long here = in ? std::ftell(in) : -1;
    if (here < 0)
        return 0;
    int count = 0;
    bool inWord = false;
    std::string word;
    for (int c = std::getc(in); c != EOF && c != '\n'; c = std::getc(in)) {
        if (std::isspace(c)) {
            if (inWord && startsLikeNumber(word))
                ++count;
            inWord = false;
            word.clear();
        } else {
            inWord = true;
            // startsLikeNumber needs no more than the start of a word, so the rest is dropped
            // however long it is.
            if (word.size() < 2)
                word.push_back(static_cast<char>(c));
        }
    }
    if (inWord && startsLikeNumber(word))
        ++count;
    std::fseek(in, here, SEEK_SET);
    return count;
}

// A positive count must be met exactly and no delimiter is looked for: with a count of 3, 1 2 END
// fails. Otherwise count is set to the numbers found, which is how readData learns cols or rows. A
// word that is no finite number fails both forms.
int ConversionGrid::readCoordinateList(int& count, std::vector<float>& list) {
    std::string token;
    list.clear();
    if (count > 0) {
        // A declared count is checked against what the file can hold.
        const long long left = bytesLeft();
        if (left >= 0 && (long long)count > left) {
            std::fprintf(stderr, "Unexpected end of file.\n");
            return 1;
        }
        list.reserve(count);
        for (int i = 0; i < count; ++i) {
            if (!nextToken(token)) {
                std::fprintf(stderr, "Unexpected end of file.\n");
                return 1;
            }
            const float v = numberOf(token);
            if (!startsLikeNumber(token) || std::isnan(v)) {
                std::fprintf(stderr, "Unexpected token: %s\n", token.c_str());
                return 1;
            }
            list.push_back(v);
        }
        return 0;
    }
    for (;;) {
        if (!nextToken(token)) {
            std::fprintf(stderr, "Unexpected end of file.\n");
            return 1;
        }
        // Tested before the number check, so a delimiter that looks like a number, such as -999,
        // still ends the list.
        if (token == sectionDelimiter)
            break;
        const float v = numberOf(token);
        if (!startsLikeNumber(token) || std::isnan(v)) {
            std::fprintf(stderr, "Unexpected token: %s\n", token.c_str());
            return 1;
        }
        // Bounds a list without a declared count, before its size is turned into an int.
        if (list.size() >= Zelk::MAX_CELLS) {
            std::fprintf(stderr, "More than %zu coordinates\n", Zelk::MAX_CELLS);
            return 1;
        }
        list.push_back(v);
    }
    count = static_cast<int>(list.size());
    return 0;
}

int ConversionGrid::makeRegularCoordinates(int n, float origin, float step, std::vector<float>& list,
                                           const char* what) {
    // Needs the count, the step and the origin. Each place is computed from the origin and not
    // from its neighbour, so rounding does not add up: origin 10 and step 0.5 give 10, 10.5, 11.
    if (n > 0 && step > 0.0f && originGiven) {
        if (!fitsInFile(n, what))
            return 1;
        list.resize(n);
        for (int k = 0; k < n; ++k)
            list[k] = origin + k * step;
        regular = true;
        return 0;
    }
    std::fprintf(stderr, "Error generating regularly spaced ConversionGrid coordinates:\n");
    if (n <= 0)
        std::fprintf(stderr, "Bad or missing data in COLS_ROWS declaration.\n");
    if (step == 0.0f)
        std::fprintf(stderr, "Missing CELLSIZE data.\n");
    if (!originGiven)
        std::fprintf(stderr, "Missing GRID_ORIGIN data.\n");
    return 1;
}

int ConversionGrid::readData() {
    // Column-major data are read as rows of columns, then transposed.
    if (!rowMajor) {
        // From here rows counts the records and cols the values in each. COLS_ROWS 3 2 in column
        // order becomes 3 records of 2 values; the swap after the transposition turns counts and
        // sizes back.
        std::swap(rows, cols);
        std::swap(cellSizeX, cellSizeY);
    }
    if (rows <= 0 && cols <= 0)
        cols = countNumbersOnLine();
    if (cols <= 0) {
        std::fprintf(stderr, "No columns to read in the data of %s\n", leafOf(getFileName()).c_str());
        return 1;
    }
    const bool partial = shape == PARTIAL;
    if (!fitsInFile(cols, "columns"))
        return 1;
    // Without a declared row count the data end at the delimiter or the end of the file, and
    // progress is reckoned against a nominal 100 rows.
    const bool declared = rows > 0;
    const int progressRows = declared ? rows : 100;
    values.clear();
    // True when no y list was read, as with perRecord: yCoordinates then grows with each row.
    const bool listY = yCoordinates.empty();
    // The limits start crossed and stay so when no value is found, which the test of minimum
    // against maximum near the end relies on.
    minimum = 1.0e8f;
    maximum = -1.0e8f;
    showProgress();

    std::string token;
    // column equal to rowEnd means that the row is full, so the first word starts row 0.
    int row = -1, column = cols, rowEnd = cols, rowFirst = 0;
    bool warned = false;
    bool pending = false;  // the token is read already
    for (;;) {
        if (!pending && !nextToken(token)) {
            if (tokenTooLong)
                return 1;
            // Too few rows give a warning; the grid goes on with those found.
            if (declared && row + 1 < rows)
                std::fprintf(stderr, "Short file (expected %d rows, but found %d)\n", rows, row + 1);
            break;
        }
        pending = false;
        if (token == sectionDelimiter)
            break;
        if (column >= rowEnd) {
            // With a declared count the data end after the last row, delimiter or not.
            if (declared && row + 1 >= rows)
                break;
            // row is still the previous index, -1 at the start, so row + 2 is the number of rows
            // once this one is added.
            if ((size_t(row) + 2) * size_t(cols) > Zelk::MAX_CELLS) {
                std::fprintf(stderr, "Can't allocate conversion grid!\n");
                return 1;
            }
            ++row;
            updateProgress(double(row) * 47.0 / progressRows);
            // The row starts as holes, so cells outside a partial range or past the end of the
            // data need no further step.
            values.emplace_back(size_t(cols), kNoData);
            column = 0;
            rowEnd = cols;
            if (perRecord) {
                // The word that opened the row is its y; the next is the first value or, in a
                // partial grid, the start column.
                if (listY || size_t(row) >= yCoordinates.size())
                    yCoordinates.resize(row + 1, kNoData);
                yCoordinates[row] = numberOf(token);
                if (!nextToken(token))
                    continue;
            }
            if (partial) {
                // The pair is a half-open range: in a grid of 10 columns, 3 6 fills columns 3, 4
                // and 5, and 8 20 is cut to 8 and 9.
                const long start = std::strtol(token.c_str(), nullptr, 10);
                std::string endWord;
                if (!nextToken(endWord))
                    continue;
                const long end = std::strtol(endWord.c_str(), nullptr, 10);
                // Within the row: a range outside it holds nothing.
                column = static_cast<int>(std::clamp(start, 0L, long(cols)));
                rowEnd = static_cast<int>(std::clamp(end, long(column), long(cols)));
                rowFirst = column;
                if (!nextToken(token))
                    continue;
                // An empty range such as 5 5 takes no value, so the word just read already opens
                // the next row and is kept for the next pass.
                if (column >= rowEnd) {
                    pending = true;
                    continue;
                }
            } else {
                rowFirst = 0;
            }
        }
        // Each cell is a triple: 10 50 7 at the first cell sets xCoordinates[0] to 10,
        // yCoordinates[0] to 50 and the value to 7. Row 0 fixes the x of a column; where a later
        // row differs, the first x stays.
        if (implicit) {
            const float x = numberOf(token);
            if (size_t(column) >= xCoordinates.size())
                xCoordinates.resize(column + 1, kNoData);
            if (row == 0) {
                xCoordinates[column] = x;
            } else if (x != xCoordinates[column] && !warned) {
                warned = true;
                std::fprintf(stderr, "Warning!  New x-coordinate of %g given at %g, %g\n", x, xCoordinates[column],
                             size_t(row) < yCoordinates.size() ? yCoordinates[row] : 0.0f);
                std::fprintf(stderr, "Supressing further such warnings...\n");
            }
            if (!nextToken(token))
                continue;
            // The row's y comes from its first cell; that of later cells is read and dropped.
            if (column == rowFirst) {
                if (size_t(row) >= yCoordinates.size())
                    yCoordinates.resize(row + 1, kNoData);
                yCoordinates[row] = numberOf(token);
            }
            if (!nextToken(token))
                continue;
        }
        // A word that is no number, other than the delimiter, marks a hole and still takes up its
        // cell.
        float v = kNoData;
        if (startsLikeNumber(token))
            v = numberOf(token);
        values[row][column] = v;
        if (!std::isnan(v)) {
            minimum = std::min(minimum, v);
            maximum = std::max(maximum, v);
        }
        ++column;
    }
    // A read that fails in mid-row goes back to the top of the loop, which may read on after a
    // word too long; the flag, still set, fails the load here.
    if (tokenTooLong)
        return 1;
    rows = row + 1;

    if (!rowMajor) {
        std::fprintf(stderr, "Transposing...\n");
        updateProgress(48, "Transposing...");
        std::vector<std::vector<float>> turned(size_t(cols), std::vector<float>(size_t(rows), kNoData));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                turned[c][r] = values[r][c];
        values.swap(turned);
        std::swap(rows, cols);
        std::swap(cellSizeX, cellSizeY);
    }
    // Listed y values turn together with their rows, so 30, 20, 10 becomes 10, 20, 30, as the
    // ascending test below demands. Generated ones ascend already and stay while the values turn.
    // The middle row of an odd count keeps its place.
    if (invertedRows) {
        updateProgress(49, "Inverting...");
        for (int i = 0; i < rows / 2; ++i) {
            std::swap(values[i], values[rows - 1 - i]);
            if (!regular && size_t(rows) <= yCoordinates.size())
                std::swap(yCoordinates[i], yCoordinates[rows - 1 - i]);
        }
    }
    // May clear values, so it must come before the test for a grid without any.
    if (rangeMode != 0)
        checkValidRange();
    // Every row and column needs its coordinate for the conversion.
    if (xCoordinates.size() < size_t(cols) || yCoordinates.size() < size_t(rows)) {
        std::fprintf(stderr, "The data of %s give %d x %d values but %zu x %zu coordinates\n",
                     leafOf(getFileName()).c_str(), rows, cols, yCoordinates.size(), xCoordinates.size());
        return 1;
    }
    // A grid without a single value would make an empty tile with a box
    // upside down.
    if (minimum > maximum) {
        std::fprintf(stderr, "Nothing to convert in %s: no value is left%s\n", leafOf(getFileName()).c_str(),
                     rangeMode != 0 ? " inside VALID_DATA" : "");
        return 1;
    }
    // The conversion looks cells up between neighbouring coordinates: out
    // of order they would fill cells from the wrong places.
    if (!ascending(xCoordinates, cols, "x") || !ascending(yCoordinates, rows, "y"))
        return 1;
    std::fprintf(stderr, "Dimensions: %d x %d\n", rows, cols);
    std::fprintf(stderr, "Range: [%g, %g]\n", minimum, maximum);
    std::printf("\nDone loading.\n");
    return 0;
}

bool ConversionGrid::ascending(const std::vector<float>& list, int count, const char* axis) const {
    // Places not given (no number) are left to the conversion.
    float previous = kNoData;
    for (int i = 0; i < count; ++i) {
        const float v = list[size_t(i)];
        if (std::isnan(v))
            continue;
        // Equal neighbours are refused too. previous keeps the last place given: 10, none, 12
        // passes and 10, none, 10 does not.
        if (!std::isnan(previous) && !(v > previous)) {
            std::fprintf(stderr, "The %s coordinates of %s do not ascend: %g after %g\n", axis,
                         leafOf(getFileName()).c_str(), v, previous);
            return false;
        }
        previous = v;
    }
    return true;
}

// The limits themselves count as outside: BETWEEN 0 100 drops 0 and 100 and keeps 99.5. The
// smallest and largest value are gathered anew, since those readData found may be among the
// dropped.
void ConversionGrid::checkValidRange() {
    std::fprintf(stderr, "Checking valid data bounds...\n");
    minimum = 1.0e8f;
    maximum = -1.0e8f;
    updateProgress(50, "Checking valid data bounds...");
    for (std::vector<float>& row : values)
        for (float& v : row) {
            if (std::isnan(v))
                continue;
            if (((rangeMode & 1) && v >= rangeHigh) || ((rangeMode & 2) && v <= rangeLow)) {
                v = kNoData;
                continue;
            }
            minimum = std::min(minimum, v);
            maximum = std::max(maximum, v);
        }
}
