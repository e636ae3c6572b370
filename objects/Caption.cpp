/*
 * Reads, writes, selects and draws blocks of text that are shown during spans of time. Reading
 * starts a record at a NEW line, adds its keywords, and ends by working out the overall span of
 * the records. Selection leaves the record to show in shown, which drawing then uses. A record's
 * mask tells which properties it sets itself; the others are taken from the default record, both
 * in layout and in drawing. Layout must be done before drawing, since the box and the line
 * positions come from the sizes it stores.
 */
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
enum CaptionKeyword { LOCATION_KEY = 12, ROBUST_KEY = 21 };

// The order matters, because keywords are known by their place in this table: counting from 0,
// LOCATION is 12 and ROBUST 21, as in the enum above. An entry inserted before them shifts both.
// The null pointer ends the table.
const char* const captionKeywords[] = {
    "PROJECT", "LOCAL_ORIGIN", "REVERSED_XY", "DEGRADATION", "ON", "OFF",
    "TEXT", "FONT", "COLOR", "CAPTION", "LINE", "BACKGROUND", "LOCATION",
    "ALWAYS", "AUTO", "DEFAULT", "SHADOW", "BOX", "OUTLINED_BOX",
    "TRANSIENT", "FRAGILE", "ROBUST", "OFF", "N_RECORDS", "NEW",
    "STANDARD_9_BY_15", "STANDARD_8_BY_13", "TIMES_ROMAN_10", "TIMES_ROMAN_24",
    "HELVETICA_10", "HELVETICA_12", "HELVETICA_18", nullptr,
};

// Marks a record that has its own location. It shares the mask with the bits of AnnotationText and
// must stay distinct from them.
constexpr std::uint32_t LOCATION_BIT = 0x10;
constexpr double defaultDuration = 10.0;

// Gives at least one line, an empty one for empty text. A closing newline adds no further line,
// while a blank line in the middle is kept.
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

Caption::Caption() : AnnotationTextOf("CAPTION", captionKeywords, "NEW", "CAPTION") {}

Caption::~Caption() = default;

void Caption::registerType() {
    if (!typeInfo)
        typeInfo = ObjectTypeRegistry::registerType("Caption", "cap", &Caption::create,
                                                    ObjectTypeRegistry::standardMenu);
}

Object* Caption::create() { return new Caption; }

// --- reading ---

AnnotationRecord& Caption::startRecord() {
    // Fields count from the keyword at 0, so more than two fields means an end time is present.
    // With a start of 5 and no end, the record lasts until 15.
    CaptionRecord& record = records.emplace_back();
    int next = 1;
    record.start = scanDouble(next);
    record.end = getNumFields() > 2 ? scanDouble(next) : record.start + defaultDuration;
    if (getNumFields() > 3) {
        char* text = takeField(3);
        record.text = text ? text : "";
        delete[] text;
        // The bit has to be set before the layout, which would otherwise measure the default
        // record's text.
        record.mask |= AnnotationText::TEXT_BIT;
        layoutText(record);
    }
    return record;
}

// The span runs from the earliest start to the latest end, gaps included: records 0 to 10 and 30
// to 45 give 0 to 45. With no records both ends are 0.
void Caption::finishReading() {
    windowStart = windowEnd = 0.0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i == 0 || records[i].start < windowStart)
            windowStart = records[i].start;
        if (i == 0 || records[i].end > windowEnd)
            windowEnd = records[i].end;
    }
}

// Returns -1 for a keyword that is not handled here and 0 once the location is stored. A missing
// coordinate is read as 0.
int Caption::parseOwnKeyword(int index, char** fields) {
    if (index != LOCATION_KEY)
        return -1;
    auto& record = static_cast<CaptionRecord&>(*reading);
    const auto field = [&](int i) { return i < getNumFields() && fields[i] ? std::atof(fields[i]) : 0.0; };
    record.location[0] = static_cast<float>(field(1));
    record.location[1] = static_cast<float>(field(2));
    record.mask |= LOCATION_BIT;
    return 0;
}

// --- writing ---

bool Caption::writeRecordStart(FILE* out, const AnnotationRecord& base) {
    const auto& record = static_cast<const CaptionRecord&>(base);
    const std::string times = SceneElementParts::number(record.start) + " " + SceneElementParts::number(record.end);
    if (!record.has(AnnotationText::TEXT_BIT)) {
        std::fprintf(out, "%s %s\n", "NEW", times.c_str());
        return false;
    }
    std::fprintf(out, "%s %s \"%s\"\n", "NEW", times.c_str(), record.text.c_str());
    return true;
}

void Caption::writeOwnKeywords(FILE* out, const AnnotationRecord& base) {
    // Only a location the record set itself is written, so that one without it still follows the
    // default after being read back.
    const auto& record = static_cast<const CaptionRecord&>(base);
    if (record.has(LOCATION_BIT))
        std::fprintf(out, "%s %s %s\n", "LOCATION", SceneElementParts::number(record.location[0]).c_str(),
                     SceneElementParts::number(record.location[1]).c_str());
}

// --- choosing and laying out ---

void Caption::selectRecord(Window3D*) { selectRecordAt(TimeControl::getTime()); }

// Walks the default record and then the others, which must be in order of start time, because the
// first one starting after t ends the search. With records 0 to 10 and 30 to 45 and a default of 0
// to 0, t = 20 passes the first, stops at the second and leaves the default shown. Ends are
// inclusive, so where two windows touch the earlier record wins. Outside the overall span shown
// stays null.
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

void Caption::layoutText(AnnotationRecord& base) {
    auto& record = static_cast<CaptionRecord&>(base);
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
    // Spacing lies only between lines: three lines of height 10 with spacing 8 give 30 + 16 = 46.
    record.height = static_cast<int>(static_cast<float>(record.lineHeight * record.lineCount) +
                                     static_cast<float>(record.lineCount - 1) * record.spacing);
}

// --- drawing ---

void Caption::drawRecord(Window3D* window, std::uint32_t pass, bool other) {
    if (!shown || !window || !window->getViewManager())
        return;
    const auto& record = static_cast<const CaptionRecord&>(*shown);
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

    // Text and measured sizes are taken from the same record, so the box fits the text drawn.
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
        // The location is the lower left of the block, so the first line goes highest: with three
        // lines, y = -0.9 and a step of 0.03, they stand at -0.84, -0.87 and -0.9.
        int k = static_cast<int>(lines.size()) - 1;
        for (const std::string& line : lines)
            ToglWindow::drawScreenString(x, y + static_cast<float>(k--) * step, line.c_str(),
                                         shadow ? 1 : 0, font);
    }
    if (!(outlined || box || other || picking))
        return;
    glLineWidth(1.0f);
    // A margin of 5 pixels on either side, in device coordinates.
    const float mx = 10.0f / w;
    const float my = 10.0f / h;
    const float bw = static_cast<float>(laid.width) / w;
    const float bh = static_cast<float>(laid.height) / h;
    // With both matrices at identity the corners are device coordinates as they stand, and z = -1
    // lies on the near plane.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    const float corners[4][2] = {
        {x + bw + mx, y + bh + my}, {x - mx, y + bh + my}, {x - mx, y - my}, {x + bw + mx, y - my}};
    // Amounts to an outline for the outlined style, or for an editable caption when other is set.
    if ((outlined || isEditable()) && (outlined || other)) {
        glBegin(GL_LINE_LOOP);
        for (const auto& c : corners)
            glVertex3f(c[0], c[1], -1.0f);
        glEnd();
    }
    const unsigned char* background =
        record.has(AnnotationText::BACKGROUND_COLOR_BIT) ? record.background : defaults.background;
    // Picking fills the block even when the background is fully transparent, as the text itself is
    // not drawn in that pass.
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
