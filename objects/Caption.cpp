#include "objects/Caption.h"

#include <GL/gl.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/ProgramWide.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/view/TimeControl.h"
#include "engine/view/ToglWindow.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"

namespace {

// Keyword indices of the caption's table.
enum CaptionKeyword {
    TEXT_KEY = 6, FONT_KEY, COLOR_KEY, CAPTION_KEY, LINE_KEY, BACKGROUND_KEY, LOCATION_KEY,
    ROBUST_KEY = 21, N_RECORDS_KEY = 23, NEW_KEY = 24,
};

const char* const captionKeywords[] = {
    "PROJECT", "LOCAL_ORIGIN", "REVERSED_XY", "DEGRADATION", "ON", "OFF",
    "TEXT", "FONT", "COLOR", "CAPTION", "LINE", "BACKGROUND", "LOCATION",
    "ALWAYS", "AUTO", "DEFAULT", "SHADOW", "BOX", "OUTLINED_BOX",
    "TRANSIENT", "FRAGILE", "ROBUST", "OFF", "N_RECORDS", "NEW",
    "STANDARD_9_BY_15", "STANDARD_8_BY_13", "TIMES_ROMAN_10", "TIMES_ROMAN_24",
    "HELVETICA_10", "HELVETICA_12", "HELVETICA_18", nullptr,
};

constexpr std::uint32_t LOCATION_BIT = 0x10;
constexpr double defaultDuration = 10.0;

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    if (lines.empty())
        lines.emplace_back();
    return lines;
}

}  // namespace

CaptionRecord::CaptionRecord() {
    font = 8;
    robustness = ROBUST_KEY;
    // Lower left, until a LOCATION line places the block.
    location[0] = -0.9f;
    location[1] = -0.9f;
}

Caption::Caption() : Object(true, PICK_CLICK | PICK_FORCED_SELECTION) {
    setFileType("CAPTION", 1, 0);
    setKeywords(captionKeywords);
}

Caption::~Caption() = default;

void Caption::registerType() {
    if (!typeInfo)
        typeInfo = ObjectTypeRegistry::registerType("Caption", "cap", &Caption::create,
                                                    ObjectTypeRegistry::standardMenu);
}

Object* Caption::create() { return new Caption; }

// --- reading ---

int Caption::readFrom(FILE* in) {
    records.clear();
    declaredRecords = 0;
    reading = &defaults;
    inRecords = false;
    if (const int header = Object::readFrom(in))
        return header;
    inRecords = true;
    for (;;) {
        char** words = readLine(false, true);
        if (!words)
            break;
        if (std::strcmp(words[0], "NEW") == 0) {
            // Past the declared count the rest of the file is not read.
            if (static_cast<int>(records.size()) >= declaredRecords)
                break;
            records.emplace_back();
            CaptionRecord& record = records.back();
            reading = &record;
            int next = 1;
            record.start = scanDouble(next);
            record.end = getNumFields() > 2 ? scanDouble(next) : record.start + defaultDuration;
            if (getNumFields() > 3) {
                char* text = takeField(3);
                record.text = text ? text : "";
                delete[] text;
                record.mask |= AnnotationText::TEXT_BIT;
                layoutText(record);
            }
            continue;
        }
        if (const int answer = parseKeyword(keywordIndex(words[0], false), words); answer > 0)
            return answer;
    }
    if (readFailed())
        return 1;
    windowStart = windowEnd = 0.0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i == 0 || records[i].start < windowStart)
            windowStart = records[i].start;
        if (i == 0 || records[i].end > windowEnd)
            windowEnd = records[i].end;
    }
    return 0;
}

int Caption::parseKeyword(int index, char** fields) {
    CaptionRecord& record = *reading;
    bool layoutWanted = false;
    switch (index) {
    case PROJECT:
    case REVERSED_XY:
        if (inRecords)
            return 0;
        std::fprintf(stderr, "%s is not yet supported by Caption.\n", fields[0]);
        return 1;
    case TEXT_KEY:
    case FONT_KEY:
    case COLOR_KEY:
    case LINE_KEY:
    case BACKGROUND_KEY: {
        const int answer = AnnotationText::parseCommonLine(*this, record, layoutWanted);
        if (answer == 0 && layoutWanted)
            layoutText(record);
        return answer;
    }
    case CAPTION_KEY: {
        const char* word = getNumFields() > 1 ? fields[1] : nullptr;
        const int found = keywordIndex(word, false);
        // A word of no table would be written back as nothing.
        if (found < 0 || found == Persistence::NUMBER_INDEX) {
            std::fprintf(stderr, "Invalid robustness value: %s.  Should be\n", word ? word : "");
            std::fprintf(stderr, "one of TRANSIENT, FRAGILE, ROBUST, DEFAULT, or OFF.\n");
            return 1;
        }
        record.robustness = found;
        record.mask |= AnnotationText::ROBUSTNESS_BIT;
        return 0;
    }
    case LOCATION_KEY: {
        const auto field = [&](int i) { return i < getNumFields() && fields[i] ? std::atof(fields[i]) : 0.0; };
        record.location[0] = static_cast<float>(field(1));
        record.location[1] = static_cast<float>(field(2));
        record.mask |= LOCATION_BIT;
        return 0;
    }
    case N_RECORDS_KEY: {
        if (reading != &defaults || !records.empty()) {
            std::fprintf(stderr, "N_RECORDS keyword not allowed after LOCAL_ORIGIN line.\n");
            return 1;
        }
        const int count = getIntAt(1);
        declaredRecords = count > 0 ? count : 0;
        return 0;
    }
    default:
        if (inRecords)
            return 0;
        return Object::parseKeyword(index, fields);
    }
}

// --- writing ---

void Caption::writeRecordKeywords(FILE* out, const CaptionRecord& record) {
    if (record.has(AnnotationText::ROBUSTNESS_BIT))
        if (const char* word = getKeyword(record.robustness))
            std::fprintf(out, "%s %s\n", "CAPTION", word);
    AnnotationText::writeFont(out, record);
    AnnotationText::writeColor(out, record);
    AnnotationText::writeLineAndBackground(out, record);
    if (record.has(LOCATION_BIT))
        std::fprintf(out, "%s %g %g\n", "LOCATION", record.location[0], record.location[1]);
}

int Caption::writeKeywords(FILE* out) {
    // A text holding a double quote has no quoted form the reader takes
    // back: the save fails and the old file stays.
    bool quotable = defaults.text.find('"') == std::string::npos;
    for (const CaptionRecord& record : records)
        quotable = quotable && record.text.find('"') == std::string::npos;
    if (!quotable) {
        std::fprintf(stderr, "Can't save %s: a text holds a double quote.\n", getName().c_str());
        return 1;
    }
    std::fprintf(out, "%s %d\n", "N_RECORDS", static_cast<int>(records.size()));
    if (defaults.has(AnnotationText::TEXT_BIT))
        std::fprintf(out, "%s \"%s\"\n", "TEXT", defaults.text.c_str());
    writeRecordKeywords(out, defaults);
    Object::writeKeywords(out);
    for (const CaptionRecord& record : records) {
        if (record.has(AnnotationText::TEXT_BIT))
            std::fprintf(out, "%s %g %g \"%s\"\n", "NEW", record.start, record.end, record.text.c_str());
        else
            std::fprintf(out, "%s %g %g\n", "NEW", record.start, record.end);
        writeRecordKeywords(out, record);
    }
    return 0;
}

// --- choosing and laying out ---

void Caption::selectRecord(Window3D*) { selectRecordAt(TimeControl::getTime()); }

void Caption::selectRecordAt(double t) {
    shown = nullptr;
    if (!(windowStart <= t && t <= windowEnd))
        return;
    const auto visit = [&](CaptionRecord& record) {
        if (record.start > t)
            return false;
        shown = &record;
        if (record.end >= t)
            return false;
        shown = &defaults;
        return true;
    };
    if (!visit(defaults))
        return;
    for (CaptionRecord& record : records)
        if (!visit(record))
            return;
}

void Caption::layoutText(CaptionRecord& record) {
    const std::string& text = record.has(AnnotationText::TEXT_BIT) ? record.text : defaults.text;
    const int font = record.has(AnnotationText::FONT_BIT) ? record.font : defaults.font;
    if (text.empty()) {
        record.width = record.height = 0;
        return;
    }
    const std::vector<std::string> lines = splitLines(text);
    record.width = 0;
    for (const std::string& line : lines) {
        const int width = 2 * ToglWindow::getBitmapStringWidth(line.c_str(), font);
        if (width > record.width)
            record.width = width;
    }
    record.lineCount = static_cast<int>(lines.size());
    record.lineHeight = AnnotationText::captionLineHeight(font);
    record.spacing = 0.8f * static_cast<float>(record.lineHeight);
    record.height = static_cast<int>(static_cast<float>(record.lineHeight * record.lineCount) +
                                     static_cast<float>(record.lineCount - 1) * record.spacing);
}

int Caption::wholeRobustness() const {
    int index = ROBUST_KEY;
    if (shown && shown->has(AnnotationText::ROBUSTNESS_BIT))
        index = shown->robustness;
    else if (defaults.has(AnnotationText::ROBUSTNESS_BIT))
        index = defaults.robustness;
    return AnnotationText::parseRobustness(getKeyword(index));
}

// --- drawing ---

void Caption::drawRecord(Window3D* window, std::uint32_t pass, bool other) {
    if (!shown || !window || !window->getViewManager())
        return;
    const CaptionRecord& record = *shown;
    const std::uint32_t flags = AnnotationText::effectiveFlags(record, defaults);
    const bool backgroundOn = (pass & AnnotationText::STYLE_ROBUSTNESS & flags) != 0;
    const std::uint32_t style = flags & AnnotationText::STYLE_BITS;
    const bool shadow = backgroundOn && style == AnnotationText::SHADOW;
    const bool box = backgroundOn && style == AnnotationText::BOX;
    const bool outlined = backgroundOn && style == AnnotationText::OUTLINED_BOX;
    const bool picking = isDrawingForPick();

    const int* viewport = window->getViewManager()->getViewport(true);
    if (!viewport)
        return;
    const float w = static_cast<float>(viewport[2] > 0 ? viewport[2] : 1);
    const float h = static_cast<float>(viewport[3] > 0 ? viewport[3] : 1);
    glShadeModel(GL_FLAT);
    glNormal3f(0.0f, 0.0f, 1.0f);

    const CaptionRecord& laid = record.has(AnnotationText::TEXT_BIT) ? record : defaults;
    const int font = record.has(AnnotationText::FONT_BIT) ? record.font : defaults.font;
    const unsigned char* color = record.has(AnnotationText::COLOR_BIT) ? record.color : defaults.color;
    glColor4ubv(color);
    const float* at = record.has(LOCATION_BIT) ? record.location : defaults.location;
    const float x = at[0];
    const float y = at[1];
    const float step = (static_cast<float>(laid.lineHeight) + laid.spacing) / h;

    if (!other && !picking && !laid.text.empty()) {
        const std::vector<std::string> lines = splitLines(laid.text);
        int k = static_cast<int>(lines.size()) - 1;
        for (const std::string& line : lines)
            ToglWindow::drawScreenString(x, y + static_cast<float>(k--) * step, line.c_str(),
                                         shadow ? 1 : 0, font);
    }
    if (!(outlined || box || other || picking))
        return;
    glLineWidth(1.0f);
    const float mx = 10.0f / w;
    const float my = 10.0f / h;
    const float bw = static_cast<float>(laid.width) / w;
    const float bh = static_cast<float>(laid.height) / h;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    const float corners[4][2] = {
        {x + bw + mx, y + bh + my}, {x - mx, y + bh + my}, {x - mx, y - my}, {x + bw + mx, y - my}};
    if ((outlined || isEditable()) && (outlined || other)) {
        glBegin(GL_LINE_LOOP);
        for (const auto& c : corners)
            glVertex3f(c[0], c[1], -1.0f);
        glEnd();
    }
    const unsigned char* background =
        record.has(AnnotationText::BACKGROUND_COLOR_BIT) ? record.background : defaults.background;
    if (background[3] > 0 || picking) {
        if (background[3] > 0)
            glColor4ubv(background);
        glBegin(GL_QUADS);
        for (const auto& c : corners)
            glVertex3f(c[0], c[1], -1.0f);
        glEnd();
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void Caption::drawAllRecords(Window3D* window, std::uint32_t pass) {
    CaptionRecord* current = shown;
    shown = &defaults;
    drawRecord(window, pass, &defaults != current);
    for (CaptionRecord& record : records) {
        shown = &record;
        drawRecord(window, pass, &record != current);
    }
    shown = current;
}

void Caption::Draw(float, Window3D* window) {
    selectRecord(window);
    if (shown) {
        const int code = wholeRobustness();
        if (code != 0 && code != static_cast<int>(AnnotationText::HIGH_RES_PASS)) {
            if (isEditable())
                drawAllRecords(window, AnnotationText::INTERACTIVE_PASS);
            else
                drawRecord(window, AnnotationText::INTERACTIVE_PASS, false);
        }
    }
    resetHighRes();
}

int Caption::DrawHighRes(int eye, Window3D* window) {
    if (highResDone)
        return highResDone;
    selectRecord(window);
    if (shown) {
        const int code = wholeRobustness();
        if (isEditable())
            drawAllRecords(window, AnnotationText::HIGH_RES_PASS);
        else if (code != 0 && code != static_cast<int>(AnnotationText::INTERACTIVE_PASS))
            drawRecord(window, AnnotationText::HIGH_RES_PASS, false);
    }
    if (!shown || eye == dominantEye || eye == 2)
        highResDone = 1;
    return highResDone;
}
