/*
 * Reads, writes and draws text annotations kept as one default record and a list of further
 * records. readFrom fills the default record from the header, then starts a record at each record
 * word and sends the lines between through parseKeyword, which tries shared keywords before the
 * object's own. A record's mask marks which settings were given, apart from their values in flags,
 * so the writers can tell a stated setting from a default. Drawing selects the shown record first,
 * then draws in an interactive or a high-resolution pass.
 */
#include "objects/AnnotationText.h"

#include <cstring>

#include "engine/base/ProgramWide.h"
#include "engine/scene/Persistence.h"

namespace {

struct FontRow {
    const char* word;
    int captionLine;
    int labelHeight;
};

// GLUT bitmap fonts 2 to 8.
constexpr int firstFont = 2;
// A row's place is its font number less firstFont, so reordering rows changes what stored numbers
// mean: HELVETICA_12, row 5, is font 7.
const FontRow fonts[] = {
    {"STANDARD_9_BY_15", 20, 15}, {"STANDARD_8_BY_13", 18, 13}, {"TIMES_ROMAN_10", 15, 10},
    {"TIMES_ROMAN_24", 29, 24},   {"HELVETICA_10", 15, 10},     {"HELVETICA_12", 17, 12},
    {"HELVETICA_18", 23, 18},
};
constexpr int fontCount = sizeof fonts / sizeof fonts[0];

const FontRow* fontRow(int font) {
    return font >= firstFont && font < firstFont + fontCount ? &fonts[font - firstFont] : nullptr;
}

// A null first word matches nothing, so callers can pass a missing field untested.
bool same(const char* a, const char* b) { return a && std::strcmp(a, b) == 0; }

void robustnessError(const char* word) {
    std::fprintf(stderr, "Invalid robustness value: %s.  Should be\n", word ? word : "");
    std::fprintf(stderr, "one of TRANSIENT, FRAGILE, ROBUST, DEFAULT, or OFF.\n");
}

// An optional robustness word into one field of the flag word: DEFAULT
// makes it ROBUST without a presence bit. 1 after a bad word.
int readRobustness(const char* word, std::uint32_t field, AnnotationRecord& record) {
    if (!word)
        return 0;
    const int code = AnnotationText::parseRobustness(word);
    if (code == -1) {
        robustnessError(word);
        return 1;
    }
    // The old bits must go first because the new ones are or-ed in: TRANSIENT over ROBUST would
    // otherwise stay ROBUST.
    record.flags &= ~field;
    if (code == -2) {
        record.flags |= field;
        record.mask &= ~field;
    } else {
        // The code holds its two-bit value at both field positions and the field picks one:
        // FRAGILE, 0x8800, leaves 0x8000 for the line.
        record.flags |= static_cast<std::uint32_t>(code) & field;
        record.mask |= field;
    }
    return 0;
}

}  // namespace

int AnnotationText::parseFont(const char* word) {
    for (int i = 0; i < fontCount; ++i)
        if (same(word, fonts[i].word))
            return firstFont + i;
    return 0;
}

const char* AnnotationText::fontKeyword(int font) {
    const FontRow* row = fontRow(font);
    return row ? row->word : "HELVETICA_10";
}

int AnnotationText::captionLineHeight(int font) {
    const FontRow* row = fontRow(font);
    return row ? row->captionLine : 0;
}

int AnnotationText::labelHeight(int font) {
    const FontRow* row = fontRow(font);
    return row ? row->labelHeight : -1;
}

// Repeats a two-bit value at bits 10 and 14, so one code serves both the style and the line field;
// ROBUST is 3 at both, 0xCC00. DEFAULT gives -2, an unknown or null word -1.
int AnnotationText::parseRobustness(const char* word) {
    if (same(word, "TRANSIENT"))
        return 0x4400;
    if (same(word, "FRAGILE"))
        return 0x8800;
    if (same(word, "ROBUST"))
        return 0xCC00;
    if (same(word, "OFF"))
        return 0;
    if (same(word, "DEFAULT"))
        return -2;
    return -1;
}

// Shifts the field down to an index into words, whose order must match the codes of
// parseRobustness: 0x8000 in the line field gives 2, FRAGILE.
const char* AnnotationText::robustnessKeyword(std::uint32_t flags, std::uint32_t field) {
    const std::uint32_t code = field == LINE_ROBUSTNESS ? (flags & field) >> 14 : (flags & field) >> 10;
    static const char* const words[] = {"OFF", "TRANSIENT", "FRAGILE", "ROBUST"};
    return words[code & 3];
}

// Answers 0 when the line was taken, 1 after a bad value and -1 when the keyword is not a shared
// one. layoutWanted is set by TEXT and FONT but never cleared, so the caller starts it false.
int AnnotationText::parseCommonLine(Persistence& file, AnnotationRecord& record, bool& layoutWanted) {
    char** words = file.getFields();
    const int count = file.getNumFields();
    if (!words || count < 1)
        return -1;
    const char* keyword = words[0];
    const auto word = [&](int i) -> const char* { return i < count ? words[i] : nullptr; };
    if (same(keyword, "TEXT")) {
        // The taken string belongs to this code, so it is copied and then freed. A missing field
        // gives an empty text that still counts as set.
        char* taken = file.takeField(1);
        record.text = taken ? taken : "";
        delete[] taken;
        record.mask |= TEXT_BIT;
        layoutWanted = true;
        return 0;
    }
    if (same(keyword, "FONT")) {
        const int font = parseFont(word(1));
        if (font == 0) {
            std::fprintf(stderr, "Invalid FONT: %s.\n", word(1) ? word(1) : "");
            std::fprintf(stderr, "Should be one of STANDARD_9_BY_15, STANDARD_8_BY_13, TIMES_ROMAN_10,\n");
            std::fprintf(stderr, "TIMES_ROMAN_24, HELVETICA_10, HELVETICA_12, or HELVETICA_18\n");
            return 1;
        }
        record.font = font;
        record.mask |= FONT_BIT;
        layoutWanted = true;
        return 0;
    }
    if (same(keyword, "COLOR")) {
        int next = 1;
        file.getColorFraction(record.color, next);
        record.mask |= COLOR_BIT;
        return 0;
    }
    if (same(keyword, "LINE")) {
        const char* mode = word(1);
        std::uint32_t bits = 0;
        if (same(mode, "ALWAYS"))
            bits = 0x1000;
        else if (same(mode, "AUTO") || same(mode, "DEFAULT"))
            bits = 0x2000;
        else if (same(mode, "OFF"))
            bits = 0x3000;
        else {
            std::fprintf(stderr, "Invalid LINE specification.  Should be\n");
            std::fprintf(stderr, "one of ALWAYS, AUTO, DEFAULT, or OFF.\n");
            return 1;
        }
        // DEFAULT stores the same bits as AUTO, 0x2000; only the presence bits, cleared below, let
        // the writer tell them apart.
        record.flags = (record.flags & ~LINE_BITS) | bits;
        if (same(mode, "DEFAULT"))
            record.mask &= ~LINE_BITS;
        else
            record.mask |= LINE_BITS;
        return readRobustness(word(2), LINE_ROBUSTNESS, record);
    }
    if (same(keyword, "BACKGROUND")) {
        int next = 1;
        // The optional colour shifts the later words: in BACKGROUND COLOR r g b a BOX ROBUST the
        // style is field 6 and its robustness field 7, without the colour fields 1 and 2.
        if (same(word(1), "COLOR")) {
            next = 2;
            file.getColorFraction(record.background, next);
            // The colour takes four fields, whatever they hold.
            next = 6;
            record.mask |= BACKGROUND_COLOR_BIT;
        }
        const char* style = word(next);
        if (!style)
            return 0;
        std::uint32_t bits = 0;
        if (same(style, "DEFAULT") || same(style, "BOX"))
            bits = BOX;
        else if (same(style, "SHADOW"))
            bits = SHADOW;
        else if (same(style, "OUTLINED_BOX"))
            bits = OUTLINED_BOX;
        else if (!same(style, "OFF")) {
            std::fprintf(stderr, "Invalid BACKGROUND specification.  Should be\n");
            std::fprintf(stderr, "one of SHADOW, BOX, OUTLINED_BOX, DEFAULT, or OFF.\n");
            return 1;
        }
        // OFF is zero style bits marked present, while DEFAULT is the BOX bits marked absent, so
        // the two stay distinct when written.
        record.flags = (record.flags & ~STYLE_BITS) | bits;
        if (same(style, "DEFAULT"))
            record.mask &= ~STYLE_BITS;
        else
            record.mask |= STYLE_BITS;
        return readRobustness(word(next + 1), STYLE_ROBUSTNESS, record);
    }
    return -1;
}

void AnnotationText::writeFont(FILE* out, const AnnotationRecord& record) {
    if (record.has(FONT_BIT))
        std::fprintf(out, "%s %s\n", "FONT", fontKeyword(record.font));
}

void AnnotationText::writeColor(FILE* out, const AnnotationRecord& record) {
    if (!record.has(COLOR_BIT))
        return;
    std::fprintf(out, "%s", "COLOR");
    Persistence::writeColorFraction(out, record.color, false);
    std::fprintf(out, "\n");
}

void AnnotationText::writeLineAndBackground(FILE* out, const AnnotationRecord& record) {
    if (record.has(LINE_BITS | LINE_ROBUSTNESS)) {
        // The reader finds the robustness by its place after the mode, so a mode is written even
        // when only the robustness was given: LINE DEFAULT FRAGILE.
        const char* mode = "DEFAULT";
        if (record.has(LINE_BITS)) {
            switch (record.flags & LINE_BITS) {
            case 0x1000: mode = "ALWAYS"; break;
            case 0x2000: mode = "AUTO"; break;
            case 0x3000: mode = "OFF"; break;
            default: break;
            }
        }
        std::fprintf(out, "%s %s", "LINE", mode);
        if (record.has(LINE_ROBUSTNESS))
            std::fprintf(out, " %s", robustnessKeyword(record.flags, LINE_ROBUSTNESS));
        std::fprintf(out, "\n");
    }
    if (record.has(BACKGROUND_COLOR_BIT | STYLE_BITS | STYLE_ROBUSTNESS)) {
        std::fprintf(out, "%s", "BACKGROUND");
        if (record.has(BACKGROUND_COLOR_BIT)) {
            std::fprintf(out, " %s", "COLOR");
            Persistence::writeColorFraction(out, record.background, true);
        }
        const char* style = "DEFAULT";
        if (record.has(STYLE_BITS)) {
            switch (record.flags & STYLE_BITS) {
            case 0: style = "OFF"; break;
            case SHADOW: style = "SHADOW"; break;
            case BOX: style = "BOX"; break;
            default: style = "OUTLINED_BOX"; break;
            }
        }
        std::fprintf(out, " %s", style);
        if (record.has(STYLE_ROBUSTNESS))
            std::fprintf(out, " %s", robustnessKeyword(record.flags, STYLE_ROBUSTNESS));
        std::fprintf(out, "\n");
    }
}

// --- the shared object ---

AnnotationText::AnnotationText(const char* tag, const char* const* keywords, const char* recordWord,
                               const char* robustnessWord)
    : Object(true, PICK_CLICK | PICK_FORCED_SELECTION),
      recordWord(recordWord),
      robustnessWord(robustnessWord) {
    // recordWord and robustnessWord are kept as pointers and compared during reading, so the
    // caller's strings must outlive the object.
    setFileType(tag, 1, 0);
    setKeywords(keywords);
}

// Drops the old records before reading, so a failed read does not bring them back. A nonzero
// header answer is passed on, and finishReading runs only after a good read.
int AnnotationText::readFrom(FILE* in) {
    clearRecords();
    declaredRecords = 0;
    reading = &defaultRecord();
    inRecords = false;
    if (const int header = Object::readFrom(in))
        return header;
    inRecords = true;
    for (;;) {
        char** words = readLine(false, true);
        if (!words)
            break;
        if (std::strcmp(words[0], recordWord) == 0) {
            // N_RECORDS caps the records: with 2 declared, a third record word ends the reading
            // there, and with none declared the first one does.
            if (recordCount() >= static_cast<std::size_t>(declaredRecords))
                break;
            reading = &startRecord();
            continue;
        }
        if (const int answer = parseKeyword(keywordIndex(words[0], false), words); answer > 0)
            return answer;
    }
    if (readFailed())
        return 1;
    finishReading();
    return 0;
}

// A negative answer from one group of keywords passes the line on to the next. Shared keywords
// come before parseOwnKeyword, so an object cannot redefine them.
int AnnotationText::parseKeyword(int index, char** fields) {
    AnnotationRecord& record = reading ? *reading : defaultRecord();
    const char* keyword = fields[0];
    const char* first = getNumFields() > 1 ? fields[1] : nullptr;
    if (index == PROJECT || index == REVERSED_XY) {
        if (inRecords)
            return 0;
        std::fprintf(stderr, "%s is not yet supported by %s.\n", keyword, className());
        return 1;
    }
    bool layoutWanted = false;
    if (const int common = parseCommonLine(*this, record, layoutWanted); common >= 0) {
        // Laid out only after the record holds the new text or font, and not after a refused line.
        if (common == 0 && layoutWanted)
            layoutText(record);
        return common;
    }
    if (same(keyword, robustnessWord)) {
        const int found = keywordIndex(first, false);
        // A word of no table would be written back as nothing.
        if (found < 0 || found == Persistence::NUMBER_INDEX) {
            robustnessError(first);
            return 1;
        }
        record.robustness = found;
        record.mask |= ROBUSTNESS_BIT;
        return 0;
    }
    if (same(keyword, "N_RECORDS")) {
        if (&record != &defaultRecord() || recordCount() > 0) {
            std::fprintf(stderr, "N_RECORDS keyword not allowed after LOCAL_ORIGIN line.\n");
            return 1;
        }
        const int count = getIntAt(1);
        // A negative count becomes 0, since readFrom compares it as std::size_t, where -1 would be
        // a huge limit.
        declaredRecords = count > 0 ? count : 0;
        return 0;
    }
    if (const int own = parseOwnKeyword(index, fields); own >= 0)
        return own;
    if (inRecords)
        return 0;
    return Object::parseKeyword(index, fields);
}

void AnnotationText::writeRecord(FILE* out, const AnnotationRecord& record, bool withText) {
    if (withText && record.has(TEXT_BIT))
        std::fprintf(out, "%s \"%s\"\n", "TEXT", record.text.c_str());
    if (record.has(ROBUSTNESS_BIT))
        if (const char* word = getKeyword(record.robustness))
            std::fprintf(out, "%s %s\n", robustnessWord, word);
    writeFont(out, record);
    writeColor(out, record);
    writeLineAndBackground(out, record);
    writeOwnKeywords(out, record);
}

int AnnotationText::writeKeywords(FILE* out) {
    // Texts are written between double quotes with no escaping, so a quote inside would end one
    // early. Checking them all before the first output keeps a refusal from leaving half the
    // keywords written.
    bool quotable = defaultRecord().text.find('"') == std::string::npos;
    for (std::size_t i = 0; i < recordCount(); ++i)
        quotable = quotable && recordAt(i).text.find('"') == std::string::npos;
    if (!quotable) {
        std::fprintf(stderr, "Can't save %s: a text holds a double quote.\n", getName().c_str());
        return 1;
    }
    // The count must precede the records, as parseKeyword refuses it later, and the default record
    // must too, because lines after a record word fill that record.
    std::fprintf(out, "%s %d\n", "N_RECORDS", static_cast<int>(recordCount()));
    writeHeader(out);
    writeRecord(out, defaultRecord(), true);
    Object::writeKeywords(out);
    for (std::size_t i = 0; i < recordCount(); ++i) {
        const AnnotationRecord& record = recordAt(i);
        // writeRecordStart runs before writeRecord, so its output comes first; when it returns
        // true the TEXT line is left out.
        writeRecord(out, record, !writeRecordStart(out, record));
    }
    return 0;
}

// The shown record's own word wins over the default record's. The answer can also be -1 or -2,
// which callers treat as neither off nor tied to one pass.
int AnnotationText::wholeRobustness() {
    int index = defaultRecord().robustness;
    if (shown && shown->has(ROBUSTNESS_BIT))
        index = shown->robustness;
    return parseRobustness(getKeyword(index));
}

// drawRecord is given no record, so shown is pointed at each in turn and put back at the end. The
// last argument is true for records other than the one selected before.
void AnnotationText::drawAllRecords(Window3D* window, std::uint32_t pass) {
    AnnotationRecord* current = shown;
    beginAllRecords();
    shown = &defaultRecord();
    drawRecord(window, pass, shown != current);
    for (std::size_t i = 0; i < recordCount(); ++i) {
        shown = &recordAt(i);
        drawRecord(window, pass, shown != current);
    }
    shown = current;
}

void AnnotationText::Draw(float, Window3D* window) {
    selectRecord(window);
    if (drawsRefinedForm()) {
        drawRefined(window);
    } else if (shown) {
        const int code = wholeRobustness();
        // OFF, code 0, draws nothing here, and a code equal to the high-resolution pass is left to
        // drawRefined.
        if (code != 0 && code != static_cast<int>(HIGH_RES_PASS)) {
            if (isEditable())
                drawAllRecords(window, INTERACTIVE_PASS);
            else
                drawRecord(window, INTERACTIVE_PASS, false);
        }
    }
    resetHighRes();
}

void AnnotationText::drawRefined(Window3D* window) {
    if (!shown)
        return;
    const int code = wholeRobustness();
    if (isEditable())
        drawAllRecords(window, HIGH_RES_PASS);
    else if (code != 0 && code != static_cast<int>(INTERACTIVE_PASS))
        drawRecord(window, HIGH_RES_PASS, false);
}

int AnnotationText::DrawHighRes(int eye, Window3D* window) {
    if (highResDone)
        return highResDone;
    selectRecord(window);
    drawRefined(window);
    // The dominant eye or eye 2 completes the work, and later calls return early while the mark
    // stands. Another eye draws but leaves it open; with nothing shown there is nothing to wait
    // for.
    if (!shown || eye == dominantEye || eye == 2)
        highResDone = 1;
    return highResDone;
}
