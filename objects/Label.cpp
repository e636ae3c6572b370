/*
 * Reads, writes and draws a text label whose content depends on the view's scale. The defaults
 * come first, followed by records that each carry a scale threshold and may override text, font,
 * colours or interest point. selectRecord compares the view scale with the thresholds and leaves
 * its choice in shown; drawRecord draws that record, taking from the defaults what it does not set
 * itself. layoutText has to have measured the text before drawing, as the stored width and height
 * centre the text and size its box.
 */
#include "objects/Label.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/base/ProgramWide.h"
#include "engine/events/CategoryNodes.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"
#include "engine/scene/AddressLookup.h"
#include "engine/scene/ObjectSuccession.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/view/ToglWindow.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "objects/Zelk.h"
#include "utilities/DottedAddress.h"

namespace {

// Positions in labelKeywords, counted from 0: PRIORITY is entry 10, INTEREST 13 and SURFACE 14.
// Adding or removing a word in the table shifts them, so both must change together.
enum LabelKeyword { PRIORITY_KEY = 10, INTEREST_KEY = 13, SURFACE_KEY, SCALE_KEY = 23, ROBUST_KEY = 26 };

const char* const labelKeywords[] = {
    "PROJECT", "LOCAL_ORIGIN", "REVERSED_XY", "DEGRADATION", "ON", "OFF",
    "TEXT", "FONT", "COLOR", "LABEL", "PRIORITY", "LINE", "BACKGROUND", "INTEREST", "SURFACE",
    "ALWAYS", "AUTO", "DEFAULT", "SHADOW", "BOX", "OUTLINED_BOX", "POINT", "REGION", "SCALE",
    "TRANSIENT", "FRAGILE", "ROBUST", "OFF", "N_RECORDS", "NEW_SCALE",
    "STANDARD_9_BY_15", "STANDARD_8_BY_13", "TIMES_ROMAN_10", "TIMES_ROMAN_24",
    "HELVETICA_10", "HELVETICA_12", "HELVETICA_18", nullptr,
};

// Mask bits for what a record sets itself. The two interest bits also serve in flags, where they
// tell POINT from REGION.
constexpr std::uint32_t PRIORITY_BIT = 0x10;
constexpr std::uint32_t SURFACE_BIT = 0x20;
constexpr std::uint32_t INTEREST_BITS = 0xC0;
constexpr std::uint32_t POINT_KIND = 0x40;
constexpr std::uint32_t REGION_KIND = 0x80;

// Folds zero, negative and NaN values into -1, which selectRecordAt treats as no limit.
float threshold(double value) { return value > 0.0 ? static_cast<float>(value) : -1.0f; }

double viewScale(Window3D* window) {
    PosableStateBase* pose = window ? window->getPoseState() : nullptr;
    // Without a window or pose the scale counts as 1, so a record can still be chosen.
    return pose ? pose->getScale(PoseMask::CURRENT | PoseMask::SCALE) : 1.0;
}

}  // namespace

LabelRecord::LabelRecord() {
    font = 6;
    // Holds a keyword's table position, here 26 for ROBUST, not a bit.
    robustness = ROBUST_KEY;
}

Label::Label() : AnnotationTextOf("LABEL", labelKeywords, "NEW_SCALE", "LABEL") {}

Label::~Label() = default;

void Label::followSuccessors(const ObjectSuccession& succession) {
    AnnotationTextOf<LabelRecord>::followSuccessors(succession);
    // The defaults are kept apart from the records, so their surface needs its own step. A surface
    // without a successor is left as it is.
    if (Object* next = succession.successorOf(defaults.surface.get()))
        defaults.surface = next;
    for (LabelRecord& record : records)
        if (Object* next = succession.successorOf(record.surface.get()))
            record.surface = next;
}

void Label::registerType() {
    if (!typeInfo)
        typeInfo = ObjectTypeRegistry::registerType("Label", "label", &Label::create,
                                                    ObjectTypeRegistry::standardMenu);
}

Object* Label::create() { return new Label; }

// --- reading ---

AnnotationRecord& Label::startRecord() {
    LabelRecord& record = records.emplace_back();
    // Field 0 is the keyword itself, so the threshold is field 1.
    record.threshold = threshold(getDoubleAt(1));
    return record;
}

int Label::parseOwnKeyword(int index, char** fields) {
    // The record being read may be the defaults. The result is 0 for a line taken, 1 after an
    // error message and -1 for a keyword not handled here.
    auto& record = static_cast<LabelRecord&>(*reading);
    const int count = getNumFields();
    // Null for a missing field, so a bare INTEREST line ends in the error message instead of
    // reading past the fields.
    const auto word = [&](int i) -> const char* { return i < count ? fields[i] : nullptr; };
    switch (index) {
    case PRIORITY_KEY:
        record.priority = getIntAt(1);
        record.mask |= PRIORITY_BIT;
        return 0;
    case INTEREST_KEY: {
        int next = 2;
        std::uint32_t kind = 0;
        if (word(1) && std::strcmp(word(1), "POINT") == 0) {
            kind = POINT_KIND;
        } else if (word(1) && std::strcmp(word(1), "REGION") == 0) {
            kind = REGION_KIND;
        } else {
            std::fprintf(stderr, "Invalid INTEREST specification.  Should be\n");
            std::fprintf(stderr, "either POINT or REGION.\n");
            return 1;
        }
        getDoubleXYZ(record.point, next, false);
        if (kind == REGION_KIND)
            getDoubleXYZ(record.corner, next, false);
        // Both kind bits are cleared first, so a POINT given after a REGION leaves 0x40 and not
        // 0xC0. The mask takes both bits whichever kind was named.
        record.flags = (record.flags & ~INTEREST_BITS) | kind;
        record.mask |= INTEREST_BITS;
        return 0;
    }
    case SURFACE_KEY: {
        const char* name = word(1) ? word(1) : "";
        Addressable* item = nullptr;
        if (lookupAddress(nullptr, name, CategoryNodes::posableObject(), item, DottedAddress::root(),
                          false) != 0 ||
            !item) {
            std::fprintf(stderr, "Invalid address: %s\n", name);
            return 1;
        }
        // The address leads to a pose; the surface is the object that uses the pose, and it has to
        // be a Zelk.
        auto* posable = dynamic_cast<PosableStateBase*>(item);
        auto* grid = posable ? dynamic_cast<Zelk*>(posable->getUser()) : nullptr;
        if (!grid) {
            std::fprintf(stderr, "Invalid SURFACE: %s.\n", name);
            return 1;
        }
        record.surface = Watch<Object>(grid);
        record.mask |= SURFACE_BIT;
        return 0;
    }
    case SCALE_KEY:
        // Accepted while the defaults are being read and no record has been started, because the
        // maximum belongs to the whole label.
        if (&record != &defaults || !records.empty()) {
            std::fprintf(stderr, "SCALE keyword not allowed after LOCAL_ORIGIN line.\n");
            return 1;
        }
        defaults.threshold = threshold(getDoubleAt(1));
        // The second number is optional; without it maximumScale keeps its value.
        if (count > 2)
            maximumScale = threshold(getDoubleAt(2));
        return 0;
    default:
        return -1;
    }
}

// --- writing ---

void Label::writeHeader(FILE* out) {
    // A limit that is not set is written as -1, which threshold turns back into -1 on reading.
    std::fprintf(out, "%s %s %s\n", "SCALE", SceneElementParts::number(defaults.threshold).c_str(),
                 SceneElementParts::number(maximumScale).c_str());
}

bool Label::writeRecordStart(FILE* out, const AnnotationRecord& base) {
    const auto& record = static_cast<const LabelRecord&>(base);
    std::fprintf(out, "%s %s\n", "NEW_SCALE", SceneElementParts::number(record.threshold).c_str());
    return false;
}

void Label::writeOwnKeywords(FILE* out, const AnnotationRecord& base) {
    const auto& record = static_cast<const LabelRecord&>(base);
    if (record.has(PRIORITY_BIT))
        std::fprintf(out, "%s %d\n", "PRIORITY", record.priority);
    // Quoted: the reader upper-cases a bare word, and addresses keep case.
    if (record.has(SURFACE_BIT))
        if (Object* surface = record.surface.get())
            if (DottedAddress* node = surface->getAddress())
                std::fprintf(out, "%s \"%s\"\n", "SURFACE", node->getFullName().c_str());
    if (record.has(INTEREST_BITS)) {
        // The mask holds both interest bits for either kind, so the kind has to come from flags.
        const bool region = (record.flags & REGION_KIND) != 0;
        std::fprintf(out, "%s %s %s", "INTEREST", region ? "REGION" : "POINT",
                     SceneElementParts::triple(record.point).c_str());
        if (region)
            std::fprintf(out, " %s", SceneElementParts::triple(record.corner).c_str());
        std::fprintf(out, "\n");
    }
}

// --- choosing and laying out ---

void Label::selectRecordAt(double scale) {
    // Shows the last entry reached before the first threshold above the scale. With the defaults
    // at 10 and records at 20 and 50, a scale of 30 passes 10 and 20, stops at 50 and shows the
    // record at 20. The search stops at the first failure, so thresholds have to rise through the
    // records. Above a positive maximumScale nothing is shown.
    shown = nullptr;
    if (maximumScale > 0.0f && scale > maximumScale)
        return;
    const auto visit = [&](LabelRecord& record) {
        if (record.threshold <= 0.0f || !(record.threshold > scale)) {
            shown = &record;
            return true;
        }
        return false;
    };
    // A defaults threshold above the scale hides the whole label, whatever the records hold.
    if (!visit(defaults))
        return;
    for (LabelRecord& record : records)
        if (!visit(record))
            return;
}

void Label::selectRecord(Window3D* window) { selectRecordAt(viewScale(window)); }

void Label::layoutText(AnnotationRecord& base) {
    auto& record = static_cast<LabelRecord&>(base);
    const std::string& text = record.has(AnnotationText::TEXT_BIT) ? record.text : defaults.text;
    const int font = record.has(AnnotationText::FONT_BIT) ? record.font : defaults.font;
    // Empty text gets a zero size without the font being asked.
    if (text.empty()) {
        record.width = record.height = 0;
        return;
    }
    record.width = ToglWindow::getBitmapStringWidth(text.c_str(), font);
    const int height = AnnotationText::labelHeight(font);
    // A negative height is not stored; the earlier one stays.
    if (height >= 0)
        record.height = height;
}

// --- drawing ---

void Label::drawRecord(Window3D* window, std::uint32_t pass, bool other) {
    if (!shown)
        return;
    const auto& record = static_cast<const LabelRecord&>(*shown);
    const std::uint32_t flags = AnnotationText::effectiveFlags(record, defaults);
    // The background style counts in this pass if the pass and the label's flags share a
    // robustness bit.
    const bool backgroundOn = (pass & AnnotationText::STYLE_ROBUSTNESS & flags) != 0;
    const std::uint32_t style = flags & AnnotationText::STYLE_BITS;
    const bool shadow = backgroundOn && style == AnnotationText::SHADOW;
    const bool box = backgroundOn && style == AnnotationText::BOX;
    const bool outlined = backgroundOn && style == AnnotationText::OUTLINED_BOX;
    const bool picking = isDrawingForPick();

    const double scale = viewScale(window);
    double zoom = 1.0;
    // The test for 0 keeps the division valid; the zoom is capped at 1, so it does not enlarge the
    // box.
    if (isEditable() && record.threshold != 0.0f)
        zoom = std::min(1.0, scale / record.threshold);
    glShadeModel(GL_FLAT);
    glNormal3f(0.0f, 0.0f, 1.0f);
    const std::string& text = record.has(AnnotationText::TEXT_BIT) ? record.text : defaults.text;
    const int font = record.has(AnnotationText::FONT_BIT) ? record.font : defaults.font;
    glColor4ubv(record.has(AnnotationText::COLOR_BIT) ? record.color : defaults.color);

    // An offset from the label's position, left at zero unless the interest is a point.
    double anchor[3] = {0.0, 0.0, 0.0};
    if (flags & POINT_KIND) {
        const double* point = record.has(INTEREST_BITS) ? record.point : defaults.point;
        std::copy(point, point + 3, anchor);
    }
    // A record with neither text nor font of its own looks the same as the defaults, so their
    // measured size is used.
    const LabelRecord& laid =
        record.has(AnnotationText::TEXT_BIT | AnnotationText::FONT_BIT) ? record : defaults;
    // Half the size to the left and below centres the text on the anchor: 60 by 14 pixels starts
    // at (-30, -7).
    double hx = -(laid.width / 2);
    double hy = -(laid.height / 2);
    // When picking, the filled box further down stands in for the text.
    if (!other && !picking)
        ToglWindow::drawString(static_cast<float>(anchor[0]), static_cast<float>(anchor[1]),
                               static_cast<float>(anchor[2]), text.c_str(), shadow ? 1 : 0, font,
                               static_cast<int>(hx), static_cast<int>(hy), false);
    if (!(outlined || box || other || picking))
        return;
    ViewManager* view = window ? window->getViewManager() : nullptr;
    if (!view)
        return;
    const int* viewport = view->getViewport(true);
    if (!viewport)
        return;
    const double w = viewport[2];
    const double h = viewport[3];
    glLineWidth(1.0f);
    // Widens the box around the text: -30 and -7 become -33.5 and -10.5.
    hx -= 3.5;
    hy -= 3.5;
    double world[3];
    copyPosition(world);
    // The box is drawn in window pixels, so its anchor is first worked out in world coordinates
    // and then projected.
    for (int i = 0; i < 3; ++i)
        world[i] += anchor[i];
    double screen[3] = {0, 0, 0};
    view->worldToScreen(world, screen);
    const double sx = screen[0];
    // Turns a row counted from the top into one counted from the bottom, as glOrtho below expects,
    // and lowers it by 3 pixels: row 100 of 600 gives 497.
    const double y = h - screen[1] - 3.0;
    // Just behind the text in depth, so that the text wins; a fixed step
    // would pass the far plane for a text far off, where window depth
    // crowds toward 1: half the room left behind the text at most.
    const double behind = screen[2] + std::min(0.005, 0.5 * (1.0 - screen[2]));
    // Inverts the depth mapping of the glOrtho call below, where z lands at depth (1 - z) / 2.
    // Text at depth 0.9 gives behind = 0.905 and z = -0.81, which lands at 0.905 again.
    const double z = 1.0 - 2.0 * behind;
    // From here to the pops at the end, one unit is one pixel. Both matrices are pushed, so a
    // return added in between would leave them on their stacks.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, w, 0.0, h, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    if (outlined || isEditable()) {
        // Half a pixel comes off each side: -33.5 and -10.5 become -33 and -10, a margin of 3
        // around the text.
        hx += 0.5;
        hy += 0.5;
        if (isEditable()) {
            hx *= zoom;
            hy *= zoom;
            // Joins the anchor stored by the previous editable draw to this one. The first time
            // there is none, so no line is drawn; both ends use the present z.
            if (previousValid) {
                glBegin(GL_LINES);
                glVertex3d(sx, y, z);
                glVertex3d(previousAnchor[0], previousAnchor[1], z);
                glEnd();
            }
            previousAnchor[0] = sx;
            previousAnchor[1] = y;
            previousAnchor[2] = z;
            previousValid = true;
        }
    }
    // hx and hy are negative offsets, so their absolute values are the half width and half height
    // of the box. The corners run around it in order, as the line loop and the quad both need.
    const double ax = std::fabs(hx);
    const double ay = std::fabs(hy);
    const double corners[4][2] = {{sx + ax, y + ay}, {sx - ax, y + ay}, {sx - ax, y - ay}, {sx + ax, y - ay}};
    if (outlined || other) {
        glBegin(GL_LINE_LOOP);
        for (const auto& c : corners)
            glVertex3d(c[0], c[1], z);
        glEnd();
    }
    const unsigned char* background =
        record.has(AnnotationText::BACKGROUND_COLOR_BIT) ? record.background : defaults.background;
    // A fully transparent background is not filled, except when picking, where the quad gives the
    // pick an area to hit.
    if (background[3] > 0 || picking) {
        if (background[3] > 0)
            glColor4ubv(background);
        glBegin(GL_QUADS);
        for (const auto& c : corners)
            glVertex3d(c[0], c[1], z);
        glEnd();
    }
    // Pops in both modes and leaves GL_MODELVIEW current, as it was set after the pushes.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}
