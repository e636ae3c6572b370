// A grid of values on geographic coordinates, read from the CONVERSION_GRID
// text section that follows a ZELK file's PROJECT line, for a conversion
// method to resample into a projected terrain tile. The header says how the
// data section is laid out (row or column order, listed or generated
// coordinates, full or partial rows, per-row coordinates, x-y-value
// triples, a valid range); the data section holds the coordinate lists and
// the values up to a delimiter word.
#pragma once

#include <cstdio>
#include <string>

#include "engine/pose/GeographicGrid.h"
#include "engine/scene/Persistence.h"

class ConversionGrid : public Persistence, public GeographicGrid {
public:
    enum Keyword {
        LAYOUT = 0,
        COLS_ROWS,
        CELLSIZE,
        GRID_ORIGIN,
        SHAPE,
        VALID_DATA,
        END_HEADER,
        FULLGRID,
        PARTIAL,
        VARIABLE,
        LITERAL,
        ROW_MAJOR,
        COLUMN_MAJOR,
        PER_RECORD,
        IMPLICIT,
        SECTION_DELIMITER,
        LESS_THAN,
        GREATER_THAN,
        BETWEEN,
        INVERTED_ROWS
    };
    // Longest word of the data section.
    static constexpr size_t MAX_TOKEN = 1023;

    ConversionGrid();
    ~ConversionGrid() override;

    // Reads the section: from its own file, or, with a file lent through
    // attachFile, from the next BEGIN line on. 0, or 1 with a message.
    virtual int load();
    virtual int readHeader();
    virtual int readBody();

    // Before loading.
    void setCols(int n) { cols = n; }
    void setRows(int n) { rows = n; }
    void setSectionDelimiter(const std::string& word) { sectionDelimiter = word; }
    // 1 LESS_THAN a, 2 GREATER_THAN a, 3 BETWEEN a and b.
    void setValidRange(int mode, float a, float b);
    void setRowMajor(bool on) { rowMajor = on; }
    void setCellSizeX(float size);
    void setCellSizeY(float size);
    void setPerRecord(bool on) { perRecord = on; }

    void reportProgress(double percent) override { updateProgress(percent); }

    bool isRegular() const { return regular; }
    bool isRowMajor() const { return rowMajor; }
    bool isPerRecord() const { return perRecord; }
    bool isImplicit() const { return implicit; }
    bool hasInvertedRows() const { return invertedRows; }
    int getShape() const { return shape; }
    int getRangeMode() const { return rangeMode; }
    const std::string& getSectionDelimiter() const { return sectionDelimiter; }

private:
    int parseHeaderLine(char** words, int count, bool& done);
    int readXCoordinates();
    int readYCoordinates();
    int readData();
    // count > 0: exactly that many numbers; else numbers up to the
    // delimiter. 0, or 1 with a message.
    int readCoordinateList(int& count, std::vector<float>& list);
    // `what` names the count ("columns", "rows") in the message of a
    // count the file cannot hold.
    int makeRegularCoordinates(int n, float origin, float step, std::vector<float>& list, const char* what);
    // Whether count rows or columns can be in the bytes left (a byte each
    // at the least); false with a message naming the file.
    bool fitsInFile(int count, const char* what) const;
    // The next word of the data section; false at the end of the file or
    // on a word too long (then `tooLong` is set).
    bool nextToken(std::string& token);
    // The numbers left on the current line, the position kept.
    int countNumbersOnLine();
    long long bytesLeft() const;
    void checkValidRange();
    // Whether the first count coordinates ascend strictly; false with a
    // message naming the axis's list and the file.
    bool ascending(const std::vector<float>& list, int count, const char* axis) const;

    float originX = 0.0f, originY = 0.0f;
    bool originGiven = false;
    bool rowMajor = true;
    bool perRecord = false;
    bool implicit = false;
    bool invertedRows = false;
    bool regular = false;
    int rangeMode = 0;
    float rangeLow = 0.0f, rangeHigh = 0.0f;
    int shape = FULLGRID;
    std::string sectionDelimiter = "END";
    bool tokenTooLong = false;
};
