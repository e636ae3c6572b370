// The common base of the tabular data sets (points, lines, triangles): the
// keyword header they share (the column map, colour, size, text and named
// data columns), the per-record size and text arrays, the data columns as
// named attributes, the pick selection and its information text, and the
// trailing time window's settings. Subclasses read their records, draw
// and write them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <tcl.h>

#include "engine/scene/Object.h"
#include "utilities/LargeArrayAllocator.h"
#include "utilities/SmartArray.h"

struct Event;

// Entries 0 to 35 of every data-set keyword table.
#define GEODATA_SHARED_KEYWORDS                                                               \
    "PROJECT", "LOCAL_ORIGIN", "REVERSED_XY", "DEGRADATION", "ON", "OFF", "N_RECORDS",        \
        "N_COLUMNS", "XYZ", "XYZ_COLUMNS", "COLOR", "SIZE", "TEXT", "DATA", "AS_NUMBER",      \
        "AS_STRING", "AS_EXPONENTIAL", "AS_OFFSET", "DIFFERENTIATE", "DOUBLE_DIFFERENTIATE",  \
        "NEW", "ATTRIBUTE", "AS_HEIGHT", "RGB_COLUMNS", "CODE", "TEXTURE", "TEXTURE_COLUMNS", \
        "RGB", "COLUMN", "COLUMNS", "PER_RECORD", "CONSTANT", "NONE", "FRAGILE", "TRANSIENT", \
        "NTH"

class GeoData : public Object {
public:
    enum Keyword {
        K_PROJECT, K_LOCAL_ORIGIN, K_REVERSED_XY, K_DEGRADATION, K_ON, K_OFF, K_N_RECORDS,
        K_N_COLUMNS, K_XYZ, K_XYZ_COLUMNS, K_COLOR, K_SIZE, K_TEXT, K_DATA, K_AS_NUMBER,
        K_AS_STRING, K_AS_EXPONENTIAL, K_AS_OFFSET, K_DIFFERENTIATE, K_DOUBLE_DIFFERENTIATE,
        K_NEW, K_ATTRIBUTE, K_AS_HEIGHT, K_RGB_COLUMNS, K_CODE, K_TEXTURE, K_TEXTURE_COLUMNS,
        K_RGB, K_COLUMN, K_COLUMNS, K_PER_RECORD, K_CONSTANT, K_NONE, K_FRAGILE, K_TRANSIENT,
        K_NTH, SHARED_KEYWORD_COUNT
    };
    enum ColumnSlot {
        SLOT_X, SLOT_Y, SLOT_Z, SLOT_RED, SLOT_GREEN, SLOT_BLUE, SLOT_COLOR, SLOT_SIZE,
        SLOT_SIZE_X, SLOT_SIZE_Y, SLOT_SIZE_Z, SLOT_TEXT, SLOT_TEXTURE_S, SLOT_TEXTURE_T,
        SLOT_DATA, FIRST_SUBCLASS_SLOT
    };
    enum ColorMode : unsigned {
        COLOR_COLUMNS = 0x1, COLOR_PER_RECORD = 0x2, COLOR_CONSTANT = 0x4,
        COLOR_ATTRIBUTE = 0x10, COLOR_RGB = 0x20, COLOR_CODE = 0x40, COLOR_TEXTURE = 0x80,
        COLOR_CLUT = 0x100, COLOR_RGB_OWNED = 0x200, COLOR_TEXTURE_T = 0x400,
        COLOR_AS_HEIGHT = 0x1000
    };
    enum SizeMode : unsigned { SIZE_COLUMN = 1, SIZE_PER_RECORD = 2, SIZE_CONSTANT = 4, SIZE_PER_AXIS = 8 };
    enum TextMode : unsigned { TEXT_COLUMN = 1, TEXT_PER_RECORD = 2, TEXT_NOT_OWNED = 4 };
    enum DataKind { DATA_KIND_COLUMN = 1, DATA_KIND_PER_RECORD = 2 };
    enum DataFlag {
        DATA_EXPONENTIAL = 0x1000, DATA_OFFSET = 0x2000, DATA_DIFFERENTIATE = 0x4000,
        DATA_DOUBLE_DIFFERENTIATE = 0x8000
    };
    static constexpr int DATA_TYPE_MASK = 0xfff;

    // A per-record array: a set of millions of records gets whole huge
    // pages for it.
    template <typename T>
    using RecordArray = std::vector<T, LargeArrayAllocator<T>>;

    struct DataColumn {
        // One array of numRecords elements, or (a line set's COLUMN data)
        // one array per record.
        std::vector<SmartArray> values;
        int kind = DATA_KIND_COLUMN;
        int column = -1;
        int type = 2;
    };

    // Named colours: a letter in the file, an index in memory.
    static constexpr int COLOR_CODE_COUNT = 12;
    static const float colorCodeTable[COLOR_CODE_COUNT][3];
    static int letterToColorCode(char letter);
    static char colorCodeToLetter(int code);
    // -1 when no code has exactly that colour.
    static int rgbToColorCode(float r, float g, float b);
    // The unit normal of (p0, p1, p2), z differences scaled.
    static void triangleNormal(const double* p0, const double* p1, const double* p2,
                               double* normal, float zScale);

    // Most records a set holds. A header may claim more: what the file
    // holds beyond this bound is cut as from a short file.
    static constexpr int MAX_RECORDS = 0x7ffffff0 / 4;
    // Most vertices one draw call hands the GL driver: a larger set goes in
    // pieces of this many, so that no call asks the driver for memory in
    // proportion to the whole set.
    static constexpr int DRAW_BATCH_VERTICES = 65536;

    GeoData(int slotCount, const char* tag, const char* const* keywords, int version, int revision);
    ~GeoData() override;

    const char* className() const override { return "GeoData"; }

    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    int listCommands(Tcl_Interp* interp) override;
    void posableChanged(PosableStateBase* posable, std::uint32_t mask) override;
    // The shared settings, then timeAttribute (the column's name),
    // timeOffset, timeScale and trailingSection.
    void describeSettings(SceneElementParts& parts, bool whole) override;
    void readSettings(kelp::Xml& xml) override;
    int getAttributeIndex(const char* name) override;
    const char* getAttributeName(int index) override;
    int writeKeywords(FILE* out) override;
    void resetHighRes() override;
    // Pick names as numbers.
    void info(int argc, const char** argv) override;
    int parseKeyword(int index, char** fields) override;

    // A click selects the set and names the picked record (or line and
    // point); a press on an editable set takes its line and point and goes
    // on to the object's own reaction, as does every other pick. The hit
    // is the count of the names the record pushed below the object's own,
    // then those names (as the pick interactor offers them).
    bool picked(uint16_t kind, Event* event, const uint32_t* hit, int count) override;
    // The information lines for the pick names, each sent to the GUI's
    // panel as one word, then the object's own information.
    void info(const unsigned* names, int count);
    // The information text the last info call gathered, as a Tcl list of
    // its lines (a new object with reference count 0).
    Tcl_Obj* infoList() const;
    const std::vector<std::string>& getInfoLines() const { return infoLines; }

    int readColumnIndex(int& field, int slot, int keyword, int subKeyword);
    // After the header: takes X, Y and Z from the first three columns when
    // the header named none, turns the DATA lines into columns and
    // allocates the per-record arrays (capacity records, never more than
    // the file can hold).
    void buildDataColumns();
    void storeDataValue(char** fields, DataColumn& column, int record, int element, int field);
    // The column becomes a Double one: every number it holds as the
    // decimal its float stands for.
    static void widenColumn(DataColumn& column);
    // The attribute names for keyframe interpolation: the keyword names,
    // the data-column names in place of DATA.
    std::vector<const char*> listAttributeNames(const int* attributeKeywords) const;
    void insertRecord(int at);
    void removeRecord(int at);

    void setTimeAttribute(int attribute);
    // Extends the time range by what a keyframed animation driven by a
    // number column covers: the first and the last of its count values
    // that are finite, as read, each times the factor plus the offset, the
    // smaller first (a negative factor, a column that runs backwards).
    // Nothing for a column without a finite value or a range that is not
    // finite.
    void extendTimeRangeOver(SmartArray& values, int count, double offset, double factor);
    void setTimeOffset(double offset) { timeOffset = offset; }
    void setTimeScale(double scale) { timeScale = scale; }
    void setTrailingSection(float length) { trailingSection = length; }

    // The pick pass draws with this set.
    void setDrawingForPick(bool on) { drawingForPick = on; }

    // --- read access ---
    int getNumRecords() const { return numRecords; }
    bool holdsOwnData() const override { return numRecords > 0; }
    int getNumColumns() const { return numColumns; }
    int getColumnOfSlot(int slot) const;
    unsigned getColorMode() const { return colorMode; }
    unsigned getSizeMode() const { return sizeMode; }
    unsigned getTextMode() const { return textMode; }
    float getSizeScale() const { return sizeScale; }
    int getConstantColorCode() const { return constantColorCode; }
    const float* getConstantRGB() const { return constantRGB; }
    int getNumDataColumns() const { return static_cast<int>(dataColumns.size()); }
    const DataColumn& getDataColumn(int i) const { return dataColumns[static_cast<size_t>(i)]; }
    DataColumn& getDataColumn(int i) { return dataColumns[static_cast<size_t>(i)]; }
    const std::string& getDataName(int i) const { return dataNames[static_cast<size_t>(i)]; }
    bool hasTexts() const { return (textMode & (TEXT_COLUMN | TEXT_PER_RECORD)) != 0; }
    const std::string* getText(int record) const;
    float getSize(int record) const { return sizes[static_cast<size_t>(record)]; }
    bool hasSizes() const { return !sizes.empty(); }
    int getSelectedLine() const { return selectedLine; }
    int getSelectedPoint() const { return selectedPoint; }
    void setSelectedLine(int line) { selectedLine = line; }
    int getTimeAttribute() const { return timeAttribute; }
    float getTrailingSection() const { return trailingSection; }
    double getTimeOffset() const { return timeOffset; }
    double getTimeScale() const { return timeScale; }
    int getPickLevels() const { return pickLevels; }
    int getVisibleFirst() const { return visibleFirst; }
    int getVisibleLast() const { return visibleLast; }

protected:
    struct DataDeclaration {
        std::string name;
        int column = -1;
        int kind = DATA_KIND_COLUMN;
        int format = K_AS_NUMBER;
    };

    // The text mode a save writes; a subclass that keeps texts otherwise
    // than its header named them writes them as it keeps them.
    virtual unsigned savedTextMode() const { return textMode; }
    // Sizes every per-record array that the modes use to n records
    // (records past the old count get size 1.0 and no text). Subclasses
    // add their own arrays.
    virtual void resizeRecordArrays(int n);
    // How many records the file can still hold: its remaining bytes over
    // the shortest record ("x y z\n"); the declared count when unknown.
    int recordsTheFileCanHold() const;
    // The NEW line that starts record i of a line or triangle set: its
    // point count, or 0 when the record section ends there (the end of the
    // file, another word, a count below 1; each said on the error stream).
    // The per-record arrays grow to hold record i.
    int readNewLine(int i);
    // Drops what the per-record arrays hold beyond the n records read.
    void trimRecordArrays(int n);
    // The same bound for any claimed count of lines ("x y z\n" each).
    int linesTheFileCanHold(int claimed) const;
    // Bytes of the input file after the read position; -1 when unknown
    // (no input, not a regular file).
    long long remainingFileBytes() const;
    // " \"text\"": the file format has no escape for a double quote inside
    // a literal, so one is written as a single quote (with a warning)
    // rather than ending the literal and breaking the file.
    static void writeQuoted(FILE* out, const char* text);
    // Numbers are written as "%g" when that reads back the same, else with
    // the digits they need: a save never loses precision.
    static void writeDouble(FILE* out, double value, bool leadingBlank = true);
    static void writeFloat(FILE* out, float value);
    // The selected element of a number column: a Double one as a double.
    static void writeNumber(FILE* out, const SmartArray& values);
    // Whether a float holds the number so that a save writes it back the
    // same (text: the field it was read from, null when it was computed).
    static bool floatKeeps(double value, const char* text);
    // A column of plain numbers, Float or Double.
    static bool isNumberColumn(const DataColumn& column);
    // Whether n records of the given size fit in half the machine's memory:
    // counts from scripts never ask for more.
    static bool fitsInMemory(long long n, long long bytesPerRecord);
    // The record that word 1 of a record sub-command names, when the command
    // has at least `words` words and the record exists; a failure leaves no
    // message, as the record sub-commands answer their errors.
    static bool recordArgument(Tcl_Interp* interp, int argc, const char** argv, int words,
                               int limit, int& out);
    // Field f of the current line, null when the line has fewer fields.
    char* fieldOrNull(char** fields, int f) const;

    float constantRGB[3] = {1.0f, 1.0f, 1.0f};
    int constantColorCode = 11;
    std::vector<DataDeclaration> pendingData;
    std::vector<DataColumn> dataColumns;
    std::vector<std::string> dataNames;
    int slotCount;
    int numRecords = 0;
    int recordCapacity = 0;
    int numColumns = 0;
    std::vector<int> columnOfSlot;
    RecordArray<float> sizes;
    float sizeScale = 1.0f;
    RecordArray<float> sizesX, sizesY, sizesZ;
    std::vector<std::string> texts;
    // Whether the header asked for the arrays; they are made when it ends.
    bool wantSizesX = false, wantSizesY = false, wantSizesZ = false;
    unsigned colorMode = COLOR_CONSTANT | COLOR_CODE;
    unsigned sizeMode = 0;
    unsigned textMode = 0;
    int highResProgress = 0;
    int selectedLine = -1;
    int selectedPoint = -1;
    int pickLevels = 1;
    float trailingSection = 0.0f;
    int visibleFirst = 0;
    int visibleLast = 0;
    int timeAttribute = -1;
    double timeOffset = 0.0;
    double timeScale = 1.0;
    std::vector<std::string> infoLines;

private:
    int parseColor(char** fields, int count);
    int parseSize(char** fields, int count);
    int parseText(char** fields, int count);
    int parseData(char** fields, int count);
    int keywordAt(char** fields, int count, int f) const;
    int timeAttributeCommand(int argc, const char** argv, Tcl_Interp* interp);
    // The next free column while the header is written.
    int nextColumn() { return ++numColumns; }
};
