// What captions and labels share: the text record's common part, the
// bitmap fonts, the robustness codes of the flag word, the keyword lines
// both read and write alike (TEXT, FONT, COLOR, LINE, BACKGROUND, the
// robustness word, N_RECORDS), the reading of records up to the declared
// count, their writing, and the passes that draw the record shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

#include "engine/scene/Object.h"

class Persistence;
class Window3D;

// One shown text and how it looks. A set presence bit says the record
// sets that attribute itself; a clear one takes the default record's.
struct AnnotationRecord {
    std::string text;
    int font = 0;
    int width = 0;
    int height = 0;
    unsigned char color[4] = {255, 255, 255, 255};
    unsigned char background[4] = {0, 0, 0, 0};
    std::uint32_t flags = 0xEE00;
    std::uint32_t mask = 0;
    // A keyword index of the owner's table.
    int robustness = 0;

    bool has(std::uint32_t bits) const { return (mask & bits) != 0; }
};

class AnnotationText : public Object {
public:
    // Flag word and presence bits.
    static constexpr std::uint32_t initialFlags = 0xEE00;
    static constexpr std::uint32_t TEXT_BIT = 0x1;
    static constexpr std::uint32_t FONT_BIT = 0x2;
    static constexpr std::uint32_t COLOR_BIT = 0x4;
    static constexpr std::uint32_t BACKGROUND_COLOR_BIT = 0x8;
    static constexpr std::uint32_t STYLE_BITS = 0x300;
    static constexpr std::uint32_t STYLE_ROBUSTNESS = 0xC00;
    static constexpr std::uint32_t LINE_BITS = 0x3000;
    static constexpr std::uint32_t LINE_ROBUSTNESS = 0xC000;
    static constexpr std::uint32_t ROBUSTNESS_BIT = 0x10000;
    static constexpr std::uint32_t SHADOW = 0x100;
    static constexpr std::uint32_t BOX = 0x200;
    static constexpr std::uint32_t OUTLINED_BOX = 0x300;
    // The passes' selection masks.
    static constexpr std::uint32_t INTERACTIVE_PASS = 0x4400;
    static constexpr std::uint32_t HIGH_RES_PASS = 0x8800;

    // The GLUT bitmap font of a FONT word, 0 for none.
    static int parseFont(const char* word);
    // Any id outside 2..8 gives HELVETICA_10.
    static const char* fontKeyword(int font);
    // The caption's line height of a font, 0 for an unknown one.
    static int captionLineHeight(int font);
    // The label's height of a font, -1 for an unknown one.
    static int labelHeight(int font);

    // 0x4400, 0x8800, 0xCC00 or 0 for TRANSIENT, FRAGILE, ROBUST, OFF; -2
    // for DEFAULT; -1 otherwise.
    static int parseRobustness(const char* word);
    // The word of the two-bit code in the field (0xC000 or 0xC00).
    static const char* robustnessKeyword(std::uint32_t flags, std::uint32_t field);

    // Handles a TEXT, FONT, COLOR, LINE or BACKGROUND line for the record;
    // `file` holds the split line. 0 done (layout then wanted for TEXT and
    // FONT: layoutWanted set), 1 an error (reported), -1 not one of these.
    static int parseCommonLine(Persistence& file, AnnotationRecord& record, bool& layoutWanted);
    // FONT, COLOR, LINE and BACKGROUND lines of the record, each when set.
    static void writeFont(FILE* out, const AnnotationRecord& record);
    static void writeColor(FILE* out, const AnnotationRecord& record);
    static void writeLineAndBackground(FILE* out, const AnnotationRecord& record);

    // Effective flag word of a record over the default one.
    static std::uint32_t effectiveFlags(const AnnotationRecord& own, const AnnotationRecord& fallback) {
        return (fallback.flags & ~own.mask) | (own.flags & own.mask);
    }

    // The header (through the base), then the records, each started by the
    // type's record word, up to the N_RECORDS count; past it the rest of
    // the file is not read.
    int readFrom(FILE* in) override;
    int parseKeyword(int index, char** fields) override;
    // Fails (the old file stays) when a text holds a double quote, which
    // no quoted form reads back. Numbers are written so that they read
    // back to the same value.
    int writeKeywords(FILE* out) override;
    void Draw(float detail, Window3D* window) override;
    int DrawHighRes(int eye, Window3D* window) override;
    // Chooses the record shown in the window (none: nothing drawn).
    virtual void selectRecord(Window3D* window) = 0;

protected:
    // tag: the BEGIN word; recordWord starts a record; robustnessWord sets
    // the whole text's robustness.
    AnnotationText(const char* tag, const char* const* keywords, const char* recordWord,
                   const char* robustnessWord);

    // The default record, then those read, in order.
    virtual AnnotationRecord& defaultRecord() = 0;
    virtual std::size_t recordCount() const = 0;
    bool holdsOwnData() const override { return recordCount() > 0; }
    virtual AnnotationRecord& recordAt(std::size_t i) = 0;
    virtual void clearRecords() = 0;
    // Adds the record the current line starts and answers it.
    virtual AnnotationRecord& startRecord() = 0;
    // After the last record was read.
    virtual void finishReading() {}
    // The type's own keyword line: 0 done, 1 an error (reported), -1 not
    // one of its own.
    virtual int parseOwnKeyword(int index, char** fields) = 0;
    virtual void layoutText(AnnotationRecord& record) = 0;
    // Lines before the default record's.
    virtual void writeHeader(FILE* out) {}
    // The line that starts a record; true when it holds the record's text.
    virtual bool writeRecordStart(FILE* out, const AnnotationRecord& record) = 0;
    // The type's own lines of a record.
    virtual void writeOwnKeywords(FILE* out, const AnnotationRecord& record) = 0;
    // Draws the record shown; `other` draws it as a record not chosen (the
    // editable view of every record).
    virtual void drawRecord(Window3D* window, std::uint32_t pass, bool other) = 0;
    // Before every record is drawn in the editable view.
    virtual void beginAllRecords() {}

    // The record shown (null: none) and the one lines apply to while reading.
    AnnotationRecord* shown = nullptr;
    AnnotationRecord* reading = nullptr;

private:
    void writeRecord(FILE* out, const AnnotationRecord& record, bool withText);
    void drawAllRecords(Window3D* window, std::uint32_t pass);
    // What the refining pass draws of the record shown.
    void drawRefined(Window3D* window);
    // The robustness code that decides the whole text: -1 unknown.
    int wholeRobustness();

    const char* recordWord;
    const char* robustnessWord;
    // N_RECORDS: the table grows up to it as records arrive.
    int declaredRecords = 0;
    bool inRecords = false;
};

// The records of one kind of text: its default record and those read, in
// file order (a deque, so that a record stays where it is as others come).
template <class Record>
class AnnotationTextOf : public AnnotationText {
public:
    const Record* getCurrentRecord() const { return static_cast<const Record*>(shown); }
    const Record& getDefaultRecord() const { return defaults; }
    std::size_t getRecordCount() const { return records.size(); }
    const Record& getRecord(std::size_t i) const { return records[i]; }

protected:
    using AnnotationText::AnnotationText;

    AnnotationRecord& defaultRecord() override { return defaults; }
    std::size_t recordCount() const override { return records.size(); }
    AnnotationRecord& recordAt(std::size_t i) override { return records[i]; }
    void clearRecords() override { records.clear(); }

    Record defaults;
    std::deque<Record> records;
};
