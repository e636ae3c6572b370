/*
 * Draws and runs two kinds of OpenGL window over a colour table: an editor with colour sliders and
 * a zoomable bar, and a key with labelled ticks. Events come in through HandleInput and Tcl words
 * through Command; both change the table or the display settings, then post a redisplay that
 * Display serves. The current entry is shared state held as a pointer plus its height, so that it
 * can be found again after the table drops it. Table rebuilds run with the main window made
 * current, and the window's own context is restored afterwards.
 */
#include "textures/ClutEditor.h"

#include "engine/base/ProgramWide.h"
#include "engine/base/ScriptNumber.h"
#include "engine/base/TclWordList.h"
#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/Scene3D.h"

// Togl's X headers define macros named like the event bits (Button1,
// ...): the bits are taken first.
namespace {
constexpr int kButtonRelease = EventCode::Up;
constexpr int kButton1 = EventCode::Button1;
constexpr int kButtonPress = EventCode::Down;
constexpr int kButtons = EventCode::ButtonMask;
}

#include <GL/gl.h>
#include <tcl.h>
#include <togl.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Whether the sub-commands were registered (by whichever instance
// initialised first).
bool subcommandsRegistered = false;

// Init registers these words, while Command has its own list of the words it answers. A new
// sub-command has to be put in both places, and needs a branch in Command as well.
const char* const editorSubcommands[] = {
    "inittexture",   "loadtexture",     "savetexture",    "deletetexture",   "defaulttexture",
    "usedeftexture", "usecustomtexture", "displaytexture", "editclut",        "addclutelement",
    "setclutelement", "deleteclutelement", "modifyclutextents", "createclutrange", "clearclut",
    "keydisplay",    "clutelement"};

// These are the X keysym numbers of the arrow keys, compared with the key code that a key event
// carries.
constexpr int kKeyLeft = 0xFF51, kKeyUp = 0xFF52, kKeyRight = 0xFF53, kKeyDown = 0xFF54;

// Text beyond 511 characters is cut off, since vsnprintf writes at most the size of the buffer
// including its terminator. The format need not be a literal: several callers build one with a
// first call and print with a second.
std::string formatted(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Decimals of the labels for a range: 0 from 100 up, 1 from 10, 2 from 1 ...
int labelDecimals(float range) {
    // A range of 50 passes 100 and stops at 10, giving 1; a range of 5 also passes 10 and stops at
    // 1, giving 2. The cap of 12 ends the loop for a range of 0 or below, which p would not reach.
    int k = 0;
    for (double p = 100.0; p > range && k < 12; p /= 10.0)
        ++k;
    return k;
}

// The label format of a range and units; every format prints one double.
std::string labelFormat(float range, int units) {
    // Written as a negation so that a NaN range also ends here, together with 0 and negative
    // ranges, and gets the plain format.
    if (!(range > 0.0f))
        return units == 2 ? "%f ft" : units == 1 ? "%f m" : "%f";
    int k = labelDecimals(range);
    // Feet are shown with one decimal at most, whatever the range: a range of 5 would give two
    // decimals in metres but yields "%.1f ft" here. The doubled percent signs survive the first
    // formatting and become the format for the second.
    if (units == 2)
        return formatted("%%.%df ft", k > 1 ? 1 : k);
    std::string format = formatted("%%.%df", k);
    if (units == 1)
        format += " m";
    return format;
}

// Coordinates are window pixels with the origin at the bottom left, as set up by the projection in
// Reshape. The same holds for the other drawing helpers.
void fillRect(float x0, float y0, float x1, float y1) {
    glBegin(GL_QUADS);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glEnd();
}

void frameRect(float x0, float y0, float x1, float y1) {
    glBegin(GL_LINE_LOOP);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glEnd();
}

void line(float x0, float y0, float x1, float y1) {
    glBegin(GL_LINES);
    glVertex2f(x0, y0);
    glVertex2f(x1, y1);
    glEnd();
}

// A small arrow head pointing left (dir -1) or right (1) around (cx, cy).
void arrowGlyph(float cx, float cy, float size, int dir) {
    glBegin(GL_LINE_LOOP);
    glVertex2f(cx + dir * size, cy);
    glVertex2f(cx - dir * size, cy + size);
    glVertex2f(cx - dir * size, cy - size);
    glEnd();
}

// Both ends count as inside, so a press exactly on the border of a slider or button still hits it.
bool inside(float v, float low, float high) { return v >= low && v <= high; }

// Fractions are cut off, not rounded: 127.5 becomes 127. Values outside the byte range stick to 0
// or 255, which keeps a drag past the end of a slider from wrapping round.
int clampByte(double v) { return v < 0 ? 0 : v > 255 ? 255 : int(v); }

}  // namespace

// Without a given table the editor makes one of its own and keeps it in ownTable, which is also
// the last resort of getTable. The table has to be stored before refreshExtents and setCurrent
// run, because both read it from the member.
ClutEditor::ClutEditor(const std::string& name, Tcl_Interp* tcl, Clut* given, bool key)
    : ToglWindow(name), isKey(key), interp(tcl) {
    if (!given) {
        ownTable = new Clut;
        ownTable->Init();
        given = ownTable;
    }
    table = given;
    const float range = given->getRange();
    // The zoom bar starts on the middle fifth of the table: extents of 0 to 100 give a zoom from
    // 40 to 60.
    zoomMin = given->getMin() + 0.4f * range;
    zoomMax = given->getMax() - 0.4f * range;
    refreshExtents();
    setCurrent(given->findEntryAtOrAbove(0.0));
    if (current)
        rgbToHsv(current->rgba, hue, saturation, value);
    // The GUI records the paths; it builds the window (and the widget)
    // when it is first shown.
    // A program without the GUI (a test, a script of its own) offers no
    // procedure: the window then waits for a widget nobody makes.
    const char* procedure = isKey ? "colorkey" : "cluteditor";
    Tcl_CmdInfo info;
    // Looking the procedure up first avoids raising a background error in a program that does not
    // define it. The lookup is skipped when there is no interpreter.
    if (interp && Tcl_GetCommandInfo(interp, procedure, &info))
        evalWordListInBackground(interp, {procedure, isKey ? ".key" : ".cluted"});
    awaitWidget(widgetPath());
}

// Only ownTable is deleted. A table that was passed in or chosen later through takeTable is merely
// referred to and belongs to someone else.
ClutEditor::~ClutEditor() { delete ownTable; }

// Gives the table to work on, replacing a lost one as a side effect. The order is the table
// referred to, then the current texture of the scene if that is a colour table, then ownTable. The
// result can still be null, so callers test it or rely on a caller that did.
Clut* ClutEditor::getTable() {
    if (Clut* shown = table.get())
        return shown;
    // The table is gone (its scene went): the scene's default takes over.
    Scene3D* home = scene.get() ? scene.get() : Scene3D::instance();
    // The current texture of a scene may be of another kind, in which case the cast gives null and
    // ownTable is tried next.
    Clut* fallback = home ? dynamic_cast<Clut*>(home->getCurrentTexture()) : nullptr;
    if (!fallback)
        fallback = ownTable;
    if (fallback) {
        table = fallback;
        // The old pointer refers to an entry of the lost table. Clearing it makes getCurrent
        // search the new table, using the height that is still remembered.
        current = nullptr;
    }
    return fallback;
}

// Use this rather than reading the member after anything that may have removed entries. It returns
// null when there is no table or the table is empty, and otherwise keeps the present entry if the
// table still has it.
ClutEntry* ClutEditor::getCurrent() {
    Clut* shown = getTable();
    if (!shown)
        return current = nullptr;
    // The table may have dropped the entry (cleared, reset, reloaded, or
    // edited through the other window): look it up again by its height.
    if (!current || shown->indexOf(current) < 0)
        setCurrent(shown->count() > 0 ? shown->findEntryAtOrAbove(currentHeight) : nullptr);
    return current;
}

// Also refreshes the two heights derived from the entry, so it is called again with the same entry
// after its value or its neighbours change. With a null entry the old currentHeight stays as it
// was, and getCurrent uses it for its next search.
void ClutEditor::setCurrent(ClutEntry* entry) {
    current = entry;
    Clut* shown = table.get();
    if (!entry || !shown)
        return;
    currentHeight = float(entry->value);
    const int index = shown->indexOf(entry);
    // The distance down to the next lower entry: with entries at 10 and 25, selecting 25 gives 15.
    // The first entry has no lower neighbour and gets -1.
    heightBelow = index > 0 ? float(entry->value - shown->entryAt(index - 1)->value) : -1.0f;
}

// The extents are copies and go stale when the table is edited. Display overwrites them for a
// stepped key, so code that needs the extents of the table itself calls this first.
void ClutEditor::refreshExtents() {
    if (Clut* shown = getTable()) {
        tableMin = shown->getMin();
        tableMax = shown->getMax();
        tableRange = shown->getRange();
    }
}

// Switches the editor to another table, which must not be null. The selection, the colour sliders
// and the bounds of the key all start afresh from it.
void ClutEditor::takeTable(Clut* newTable) {
    table = newTable;
    setCurrent(newTable->findEntryAtOrAbove(0.0));
    if (current)
        rgbToHsv(current->rgba, hue, saturation, value);
    keyMin = newTable->getMin();
    keyMax = newTable->getMax();
    keyStep = 10.0f;
    // Finds the largest power of ten, from 10 down, that fits in the extents: a range of 0.5 goes
    // from 10 to 1 to 0.1. With a range of 0 no step fits and the count of 64 ends the loop; by
    // then the float has underflowed to 0, a case drawKey handles on its own.
    for (int i = 0; i < 64 && keyMax - keyMin < keyStep; ++i)
        keyStep /= 10.0f;
    // Phase 0 means that the step is a power of ten, which is what the loop above leaves. The
    // arrow keys rely on this to choose their next factor.
    stepPhase = 0;
    refreshExtents();
    quietCall({".cluted.elementheight", "configure", "-text",
               formatted("Height: %f", double(currentHeight))});
}

// Runs a command whose outcome does not matter, such as setting a label in a window that may not
// exist. Saving and restoring the interpreter state keeps its result or error from replacing that
// of the command being served.
void ClutEditor::quietCall(const std::vector<std::string>& words) {
    if (!interp)
        return;
    Tcl_InterpState saved = Tcl_SaveInterpState(interp, TCL_OK);
    evalWordList(interp, words);
    Tcl_RestoreInterpState(interp, saved);
}

// Takes the path of the main widget from the global Tcl variable mainWindow and does nothing if
// that is unset or empty. Pair it with makeOwnCurrent, or later GL calls of this window would go
// to the other context.
void ClutEditor::makeMainCurrent() {
    if (!interp)
        return;
    const char* path = Tcl_GetVar(interp, "mainWindow", TCL_GLOBAL_ONLY);
    if (path && *path)
        quietCall({path, "makecurrent"});
}

void ClutEditor::makeOwnCurrent() {
    if (togl)
        quietCall({widgetPath(), "makecurrent"});
}

// Only asks Togl for a redisplay, so several changes in a row can be shown by one run of Display.
void ClutEditor::redraw() {
    if (togl)
        Togl_PostRedisplay(togl);
}

// For edits that move, add or remove entries: the extents are copied again before the table is
// built. It does not look up the current entry, and it leaves posting the redisplay to the caller.
void ClutEditor::rebuild() {
    refreshExtents();
    makeMainCurrent();
    if (Clut* shown = getTable())
        shown->build();
    makeOwnCurrent();
}

// For edits of a colour. Pass false when the bytes of the entry were changed directly, so that
// hue, saturation and value are worked out from them. Pass true when the bytes came from those
// three: converting back would lose them, since at value 0 the bytes are all 0 and would read as
// saturation 0 and hue -1.
void ClutEditor::colourUpdate(bool fromHsv) {
    ClutEntry* entry = getCurrent();
    if (entry && !fromHsv)
        rgbToHsv(entry->rgba, hue, saturation, value);
    makeMainCurrent();
    if (Clut* shown = getTable())
        shown->build();
    // New colours in the same extents: the windows' refined pictures are
    // stale all the same.
    if (InputMediator* internal = InputMediator::getInternal())
        internal->trigger(sceneChangedEvent());
    if (mainTogl)
        Togl_PostRedisplay(mainTogl);
    makeOwnCurrent();
    redraw();
}

// --- colour conversions ---

void ClutEditor::rgbToHsv(const unsigned char* rgb, float& h, float& s, float& v) {
    const float r = rgb[0] / 255.0f, g = rgb[1] / 255.0f, b = rgb[2] / 255.0f;
    const float maximum = std::fmax(r, std::fmax(g, b));
    const float minimum = std::fmin(r, std::fmin(g, b));
    v = maximum;
    s = maximum > 0.0f ? (maximum - minimum) / maximum : 0.0f;
    // Greys, black included, have no hue and are marked with -1. Returning here also avoids
    // dividing by a delta of 0 below.
    if (s == 0.0f) {
        h = -1.0f;
        return;
    }
    const float delta = maximum - minimum;
    if (r == maximum)
        h = (g - b) / delta;
    else if (g == maximum)
        h = 2.0f + (b - r) / delta;
    else
        h = 4.0f + (r - g) / delta;
    h *= 60.0f;
    // Only the red case can go negative, when blue exceeds green: bytes 255, 0, 128 give about
    // -30.1, which becomes 329.9.
    if (h < 0.0f)
        h += 360.0f;
}

// Writes three bytes and leaves alpha alone. A hue of 30 with saturation and value 1 falls in
// sector 0 with f at 0.5, so t is 0.5 and the bytes are 255, 127, 0.
void ClutEditor::hsvToRgb(float h, float s, float v, unsigned char* rgb) {
    // With saturation 0 the bytes are written only if the hue is -1; any other hue leaves them
    // untouched. Callers therefore set the hue to -1 when saturation reaches 0, or fill the bytes
    // beforehand.
    if (s == 0.0f) {
        if (h == -1.0f)
            rgb[0] = rgb[1] = rgb[2] = (unsigned char)clampByte(v * 255.0f);
        return;
    }
    // The top of the hue field yields exactly 360, the same colour as 0. Without this step it
    // would land in sector 6 and be treated as the last sector.
    if (h == 360.0f)
        h = 0.0f;
    h /= 60.0f;
    const float sector = std::floor(h);
    const float f = h - sector;
    const float p = v * (1.0f - s), q = v * (1.0f - s * f), t = v * (1.0f - s * (1.0f - f));
    float r, g, b;
    switch (int(sector)) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    default: r = v; g = p; b = q; break;
    }
    rgb[0] = (unsigned char)clampByte(r * 255.0f);
    rgb[1] = (unsigned char)clampByte(g * 255.0f);
    rgb[2] = (unsigned char)clampByte(b * 255.0f);
}

// --- window operations ---

void ClutEditor::Init(int argc, char** argv) {
    ToglWindow::Init(argc, argv);
    // The flag is shared by every instance in the process, so a second window of either kind does
    // not register the words again.
    if (!subcommandsRegistered) {
        for (const char* name : editorSubcommands)
            registerSubcommand(name);
        subcommandsRegistered = true;
    }
}

// Makes one GL unit one pixel, with the origin at the bottom left. The drawing code and the
// flipped mouse coordinates in HandleInput both depend on this.
void ClutEditor::Reshape(int newX, int newY, int newWidth, int newHeight) {
    ToglWindow::Reshape(newX, newY, newWidth, newHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Turns a pixel row of the full bar into a height. The bar shows a tenth of the range beyond each
// extent: with a table from 0 to 100 and a window 600 high, row 0 is -10, row 300 is 50 and row
// 600 is 110. The window height must not be 0.
float ClutEditor::fullBarValue(float row) const {
    return tableMin - 0.1f * tableRange + 1.2f * tableRange * row / float(height);
}

// Order matters here: the table and the entry are settled first, then the extents are copied, then
// the labels are written, and only then may a key replace the extents with its own bounds. The
// labels thus show the extents of the table.
void ClutEditor::Display() {
    if (!togl)
        return;
    makeToglCurrent(togl);
    glDrawBuffer(GL_BACK);
    glClearColor(background, background, background, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    Clut* shown = getTable();
    getCurrent();
    refreshExtents();
    quietCall({".cluted.elementheight", "configure", "-text",
               formatted("Height: %f", double(currentHeight))});
    quietCall({".cluted.clutmaxcurrent", "configure", "-text", formatted("Max: %f", double(tableMax))});
    quietCall({".cluted.clutmincurrent", "configure", "-text", formatted("Min: %f", double(tableMin))});
    if (shown && width > 0 && height > 0) {
        const float barWidth = isKey ? float(width) - buffer : 0.1f * float(width);
        // A negative midtics means that ticks are placed by keyStep between keyMin and keyMax, so
        // the bar is drawn over those bounds instead. The replacement lasts until the next
        // refreshExtents.
        if (isKey && midtics < 0.0f) {
            tableMin = keyMin;
            tableMax = keyMax;
            tableRange = keyMax - keyMin;
        }
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_1D);
        // One strip per pixel row, coloured by the table at the height of that row. The mapping
        // has to match fullBarValue, or presses would pick other heights than the ones drawn.
        for (int y = 0; y < height; ++y) {
            const double v = (tableMin - 0.1 * tableRange) + double(y) / height * 1.2 * tableRange;
            glColor4ub(shown->componentAt(v, 0), shown->componentAt(v, 1), shown->componentAt(v, 2),
                       shown->componentAt(v, 3));
            fillRect(0.0f, float(y), barWidth, float(y + 1));
        }
        if (isKey)
            drawKey();
        else
            drawEditor();
    }
    Togl_SwapBuffers(togl);
}

// Called from Display, which has made sure that there is a table and that the window has a size.
// Positions are fractions of the window, and pressAt and dragTo repeat the same numbers for hit
// testing, so a control that is moved here has to be moved there too.
void ClutEditor::drawEditor() {
    Clut* shown = getTable();
    const float W = float(width), H = float(height);
    const std::string format = labelFormat(tableRange, units);
    const int k = labelDecimals(tableRange);
    // The inverse of fullBarValue: with extents of 0 to 100 and a height of 600, the value 50
    // comes back as row 300. A table whose range is 0 puts everything at row 0 instead of dividing
    // by it.
    auto barRow = [&](float v) {
        return tableRange != 0.0f ? (v - tableMin + 0.1f * tableRange) / (1.2f * tableRange) * H
                                  : 0.0f;
    };
    // Zoom connectors and the zoom bar.
    glColor3ub(200, 200, 200);
    line(0.1f * W, barRow(zoomMin), 0.2f * W, 0.0f);
    line(0.1f * W, barRow(zoomMax), 0.2f * W, H);
    for (int y = 0; y < height; ++y) {
        const double v = zoomMin + double(zoomMax - zoomMin) * y / H;
        glColor4ub(shown->componentAt(v, 0), shown->componentAt(v, 1), shown->componentAt(v, 2),
                   shown->componentAt(v, 3));
        fillRect(0.2f * W, float(y), 0.3f * W, float(y + 1));
    }
    const int font = int(clutEditorFont);
    glColor3f(1, 1, 1);
    drawString(0.3f * W, 0.0f, 0.0f, formatted(format.c_str(), double(zoomMin)).c_str(), 0, font, 0,
               0, false);
    drawString(0.3f * W, H - 10.0f, 0.0f, formatted(format.c_str(), double(zoomMax)).c_str(), 0,
               font, 0, 0, false);
    ClutEntry* entry = getCurrent();
    // An empty table still shows its bars and zoom labels; the controls below need an entry to act
    // on.
    if (!entry)
        return;
    const int index = shown->indexOf(entry);
    const bool last = index == shown->count() - 1, first = index == 0;
    // Current colour swatch and its band.
    glColor4ubv(entry->rgba);
    fillRect(0.4f * W, 0.1f * H, 0.6f * W, 0.3f * H);
    glColor3f(1, 1, 1);
    frameRect(0.4f * W, 0.1f * H, 0.6f * W, 0.3f * H);
    // Shows the span the entry covers, upper end first. With entries at 10, 25 and 40 the range is
    // 30, so k is 1 and selecting 25 prints "[25.0, 10.0]". The last entry is open upwards and the
    // first downwards; a single entry is both.
    std::string band = last ? std::string("(INF, ")
                            : formatted(formatted("[%%.%df, ", k).c_str(), double(currentHeight));
    band += first ? std::string("-INF)")
                  : formatted(formatted("%%.%df]", k).c_str(), double(currentHeight - heightBelow));
    drawString(0.4f * W, 0.07f * H, 0.0f, band.c_str(), 0, font, 0, 0, false);
    // A press on the full bar sets both zoom ends to the same value until the mouse moves, so the
    // division needs this guard.
    const float zoomRow = zoomMax != zoomMin ? (currentHeight - zoomMin) / (zoomMax - zoomMin) * H : 0;
    line(0.3f * W, zoomRow, 0.4f * W, 0.3f * H);
    // Component swatches and sliders.
    const float columns[3][2] = {{0.4f, 0.45f}, {0.475f, 0.525f}, {0.55f, 0.6f}};
    for (int c = 0; c < 3; ++c) {
        const float x0 = columns[c][0] * W, x1 = columns[c][1] * W;
        // The small box shows this component by itself at its present strength, with the other two
        // at 0.
        unsigned char alone[3] = {0, 0, 0};
        alone[c] = entry->rgba[c];
        glColor3ubv(alone);
        fillRect(x0, 0.35f * H, x1, 0.4f * H);
        glBegin(GL_QUADS);
        glColor3ub(0, 0, 0);
        glVertex2f(x0, 0.45f * H);
        glVertex2f(x1, 0.45f * H);
        unsigned char pure[3] = {0, 0, 0};
        pure[c] = 255;
        glColor3ubv(pure);
        glVertex2f(x1, 0.95f * H);
        glVertex2f(x0, 0.95f * H);
        glEnd();
        glColor3f(1, 1, 1);
        frameRect(x0, 0.35f * H, x1, 0.4f * H);
        frameRect(x0, 0.45f * H, x1, 0.95f * H);
        // Byte 0 puts the marker at 0.45 of the height and byte 255 at 0.95. pressAt and dragTo
        // apply the reverse of this formula.
        const float at = (entry->rgba[c] / 255.0f * 0.5f + 0.45f) * H;
        const float tw = 0.0125f * W, th = 0.0125f * H;
        glBegin(GL_TRIANGLES);
        glVertex2f(x0, at);
        glVertex2f(x0 - tw, at + th);
        glVertex2f(x0 - tw, at - th);
        glVertex2f(x1, at);
        glVertex2f(x1 + tw, at + th);
        glVertex2f(x1 + tw, at - th);
        glEnd();
    }
    // Pick-up, swap and put-down buttons; the stored colour.
    glColor3f(1, 1, 1);
    // The size follows the shorter side of the window, so the arrow heads stay inside their boxes
    // when the window is stretched one way. From the bottom, the boxes store the colour, swap it
    // and put it back.
    const float bx0 = 0.625f * W, bx1 = 0.675f * W, size = 0.01f * (W < H ? W : H);
    frameRect(bx0, 0.1f * H, bx1, 0.15f * H);
    arrowGlyph(0.65f * W, 0.125f * H, size, 1);
    frameRect(bx0, 0.175f * H, bx1, 0.225f * H);
    arrowGlyph(0.65f * W, 0.19f * H, size, 1);
    arrowGlyph(0.65f * W, 0.21f * H, size, -1);
    frameRect(bx0, 0.25f * H, bx1, 0.3f * H);
    arrowGlyph(0.65f * W, 0.275f * H, size, -1);
    glColor3ubv(storedColour);
    fillRect(0.7f * W, 0.1f * H, 0.9f * W, 0.3f * H);
    glColor3f(1, 1, 1);
    frameRect(0.7f * W, 0.1f * H, 0.9f * W, 0.3f * H);
    // Hue and saturation field: one row per pixel from hue 0 to 360.
    const float fieldBottom = 0.45f * H, fieldTop = 0.95f * H;
    const float grey = value;
    // Each row runs from grey at the left, saturation 0, to the pure hue at the right, saturation
    // 1. GL blends between the two, so only the ends are computed. The present value is used for
    // both, which darkens the whole field along with the entry.
    for (int y = int(fieldBottom); y < int(fieldTop); ++y) {
        const float h = (float(y) - fieldBottom) * 360.0f / (fieldTop - fieldBottom);
        unsigned char full[3] = {0, 0, 0};
        hsvToRgb(h >= 360.0f ? 0.0f : h, 1.0f, value, full);
        glBegin(GL_QUADS);
        glColor3f(grey, grey, grey);
        glVertex2f(0.65f * W, float(y));
        glColor3ubv(full);
        glVertex2f(0.85f * W, float(y));
        glVertex2f(0.85f * W, float(y + 1));
        glColor3f(grey, grey, grey);
        glVertex2f(0.65f * W, float(y + 1));
        glEnd();
    }
    glColor3f(1, 1, 1);
    // A grey has hue -1, for which the cross is drawn at the bottom of the field.
    const float crossY = (0.45f + 0.5f * (hue < 0 ? 0.0f : hue) / 360.0f) * H;
    line(0.625f * W, crossY, 0.875f * W, crossY);
    const float crossX = (0.65f + 0.2f * saturation) * W;
    line(crossX, 0.425f * H, crossX, 0.975f * H);
    // Value slider at the current hue and saturation.
    unsigned char top[3] = {entry->rgba[0], entry->rgba[1], entry->rgba[2]};
    hsvToRgb(hue, saturation, 1.0f, top);
    glBegin(GL_QUADS);
    glColor3ub(0, 0, 0);
    glVertex2f(0.9f * W, fieldBottom);
    glVertex2f(0.95f * W, fieldBottom);
    glColor3ubv(top);
    glVertex2f(0.95f * W, fieldTop);
    glVertex2f(0.9f * W, fieldTop);
    glEnd();
    glColor3f(1, 1, 1);
    frameRect(0.9f * W, fieldBottom, 0.95f * W, fieldTop);
    const float at = (value * 0.5f + 0.45f) * H, tw = 0.0125f * W, th = 0.0125f * H;
    glBegin(GL_TRIANGLES);
    glVertex2f(0.9f * W, at);
    glVertex2f(0.9f * W - tw, at + th);
    glVertex2f(0.9f * W - tw, at - th);
    glVertex2f(0.95f * W, at);
    glVertex2f(0.95f * W + tw, at + th);
    glVertex2f(0.95f * W + tw, at - th);
    glEnd();
}

// The tick is converted to feet for units 2, but the range is not, so the number of decimals
// follows the unconverted range. With a range of 50, a tick of 10 reads "32.8 ft". The sign is
// dropped: -5 and 5 get the same label.
std::string ClutEditor::tickLabel(double tick, float range, int units) {
    const double shown = std::fabs(tick) * (units == 2 ? 3.28084 : 1.0);
    return formatted(labelFormat(range, units).c_str(), shown);
}

// Puts the ticks and labels beside the bar that Display has just drawn, using the extents Display
// left in the members. A range that is not positive gets no ticks, since their rows are found by
// dividing by it.
void ClutEditor::drawKey() {
    Clut* shown = getTable();
    if (!(tableRange > 0.0f))
        return;
    const float H = float(height);
    const float barWidth = float(width) - buffer;
    glColor3f(foreground, foreground, foreground);
    auto tick = [&](double v) {
        // With align on, a tick moves to the entry at or above its height, and its label changes
        // with it. Several ticks can then fall on the same entry.
        if (align) {
            if (ClutEntry* entry = shown->findEntryAtOrAbove(v))
                v = entry->value;
        }
        const float y = float((v + 0.1 * tableRange - tableMin) * H / (1.2 * tableRange));
        line(0.0f, y, barWidth + 4.0f, y);
        drawString(barWidth + 7.0f, y - 4.0f, 0.0f, tickLabel(v, tableRange, units).c_str(), 0,
                   int(clutEditorFont), 0, 0, false);
    };
    if (midtics < 0.0f) {
        // At most a tick a pixel row.
        if (!(keyStep > 0.0f)) {
            // A step of 0, left by takeTable for a table without range, would not advance the loop
            // below.
            tick(keyMin);
            return;
        }
        int drawn = 0;
        // The count bounds the work when the step is tiny compared with the bounds, and also ends
        // the loop if v is so large that adding the step no longer changes it.
        for (double v = keyMin; v <= keyMax && drawn <= height; v += keyStep, ++drawn)
            tick(v);
    } else {
        // midtics counts the ticks between the two ends: 3 gives 4 intervals and ticks at 0, 25,
        // 50, 75 and 100 for a table from 0 to 100. With 0 only the two ends are marked.
        const int n = int(midtics) + 1;
        for (int i = 0; i <= n && i <= height; ++i)
            tick(tableMin + double(i) * tableRange / n);
    }
}

// --- input ---

int ClutEditor::HandleInput(int type, Event* event) {
    if ((type & EventCode::User) || !event)
        return 0;
    Clut* shown = getTable();
    if (type & EventCode::KeyDown) {
        const int key = event->data.asInt();
        switch (key) {
        // adjustMax selects which bound of the key the Up and Down arrows move: Up lowers the
        // chosen bound by one step and Down raises it.
        case '+': adjustMax = 1; break;
        case '-': adjustMax = 0; break;
        case '/': align = !align; break;
        case 'f': units = units == 2 ? 0 : 2; break;
        case 'm': units = units == 1 ? 0 : 1; break;
        case 'u': units = units != 0 ? 0 : 1; break;
        case kKeyLeft:
        case kKeyRight:
            if (midtics >= 0.0f) {
                // The first press of Left or Right only switches from counted to stepped ticks,
                // without changing the step. The key takes its bounds from the table if it has no
                // usable ones yet.
                midtics = -1.0f;
                if (!(keyMin < keyMax) && shown) {
                    keyMin = shown->getMin();
                    keyMax = shown->getMax();
                    keyStep = 10.0f;
                    for (int i = 0; i < 64 && keyMax - keyMin < keyStep; ++i)
                        keyStep /= 10.0f;
                    stepPhase = 0;
                }
            } else if (key == kKeyLeft) {
                // Left makes the step coarser and Right finer, in a series of 1, 5, 10: from 10,
                // Left gives 50 then 100, and Right gives 5 then 1. The phase tells whether the
                // step is at a power of ten or at a five, so turning back halfway undoes the last
                // change.
                keyStep *= (stepPhase % 2) ? 2.0f : 5.0f;
                stepPhase = !stepPhase;
            } else {
                keyStep /= (stepPhase % 2) ? 5.0f : 2.0f;
                stepPhase = !stepPhase;
            }
            break;
        case kKeyUp:
            (adjustMax != 0 ? keyMax : keyMin) -= keyStep;
            break;
        case kKeyDown:
            (adjustMax != 0 ? keyMax : keyMin) += keyStep;
            break;
        default:
            if (key >= '0' && key <= '9')
                midtics = float(key - '0');
            break;
        }
        // Keeps the bounds in order after any key: with bounds of 0 and 10 and a step of 10,
        // lowering the upper one gives 0, and it is set back to 10. The lower bound stays where
        // the user put it.
        if (!(keyMax > keyMin))
            keyMax = keyMin + keyStep;
        redraw();
        return 1;
    }
    // Before the widget has a size there is nothing to press.
    if (!togl || width <= 0 || height <= 0)
        return 0;
    // Event rows count from the top of the window, while the drawing counts from the bottom.
    const float px = float(event->x), py = float(height - event->y);
    // A release ends whatever drag is on, wherever the pointer is, so no control goes on following
    // the mouse.
    if ((type & kButton1) && (type & kButtonRelease)) {
        draggingZoom = draggingRed = draggingGreen = draggingBlue = draggingHueSat =
            draggingValue = 0;
        return 1;
    }
    if ((type & kButton1) && (type & kButtonPress)) {
        pressAt(px, py);
        return 1;
    }
    // The flags set by pressAt decide whether a drag is on, not the button bits; motion with no
    // drag under way falls through as unused.
    if ((type & EventCode::Motion) && !(type & kButtons) &&
        (draggingZoom || draggingRed || draggingGreen || draggingBlue || draggingHueSat ||
         draggingValue)) {
        dragTo(px, py);
        return 1;
    }
    return 0;
}

// Finds the control under the pointer, applies the press at once and sets the flag that lets
// dragTo carry on. The caller has checked that the window has a size, as both coordinates are
// divided by it.
void ClutEditor::pressAt(float px, float py) {
    const float W = float(width), H = float(height);
    const float fx = px / W, fy = py / H;
    // fullBarValue reads the copied extents, which may be out of date or hold the bounds of a key.
    refreshExtents();
    ClutEntry* entry = getCurrent();
    Clut* shown = getTable();
    if (fx > 0.0f && fx < 0.1f) {
        draggingZoom = 1;
        // The zoom begins as an empty span at the pressed row. The anchor stays there while dragTo
        // moves the other end.
        zoomAnchor = zoomEnd = int(py);
        zoomMin = zoomMax = fullBarValue(py);
        redraw();
        return;
    }
    if (inside(fx, 0.2f, 0.3f) && shown) {
        // Row 0 is zoomMin and the full height is zoomMax: with a zoom from 40 to 60, a press
        // halfway up looks for the entry at or above 50.
        const float v = zoomMin + (zoomMax - zoomMin) * py / H;
        setCurrent(shown->findEntryAtOrAbove(v));
        if (current)
            rgbToHsv(current->rgba, hue, saturation, value);
        redraw();
        return;
    }
    if (!entry)
        return;
    const float columns[3][2] = {{0.4f, 0.45f}, {0.475f, 0.525f}, {0.55f, 0.6f}};
    if (inside(fy, 0.45f, 0.95f)) {
        for (int c = 0; c < 3; ++c) {
            if (!inside(fx, columns[c][0], columns[c][1]))
                continue;
            // With a window 400 high the slider starts at row 180 and is 200 long, so a press at
            // row 280 gives 127.5 and the byte 127.
            entry->rgba[c] = (unsigned char)clampByte(std::trunc((py - 0.45f * H) * 255.0f / (0.5f * H)));
            (c == 0 ? draggingRed : c == 1 ? draggingGreen : draggingBlue) = 1;
            colourUpdate(false);
            return;
        }
        if (inside(fx, 0.65f, 0.85f)) {
            hue = (py - 0.45f * H) * 360.0f / (0.5f * H);
            saturation = (px - 0.65f * W) / (0.2f * W);
            // At the left edge the colour is grey. The hue must be -1 there, or hsvToRgb would
            // leave the old bytes in place.
            if (saturation == 0.0f)
                hue = -1.0f;
            hsvToRgb(hue, saturation, value, entry->rgba);
            draggingHueSat = 1;
            colourUpdate(true);
            return;
        }
        if (inside(fx, 0.9f, 0.95f)) {
            value = (py - 0.45f * H) / (0.5f * H);
            hsvToRgb(hue, saturation, value, entry->rgba);
            draggingValue = 1;
            colourUpdate(true);
            return;
        }
    }
    if (inside(fx, 0.625f, 0.675f)) {
        if (inside(fy, 0.1f, 0.15f)) {
            // Only the stored colour changes, so a redisplay is enough; the other two buttons
            // change the entry and rebuild the table. All three copy the three colour bytes and
            // leave the alpha of the entry alone.
            std::memcpy(storedColour, entry->rgba, 3);
            redraw();
        } else if (inside(fy, 0.175f, 0.225f)) {
            unsigned char swap[3];
            std::memcpy(swap, entry->rgba, 3);
            std::memcpy(entry->rgba, storedColour, 3);
            std::memcpy(storedColour, swap, 3);
            colourUpdate(false);
        } else if (inside(fy, 0.25f, 0.3f)) {
            std::memcpy(entry->rgba, storedColour, 3);
            colourUpdate(false);
        }
    }
}

// Goes on with the control that pressAt flagged, even when the pointer has left its area, so
// values are limited here instead of being tested for a hit.
void ClutEditor::dragTo(float px, float py) {
    const float W = float(width), H = float(height);
    if (draggingZoom) {
        zoomEnd = int(py);
        // The user may drag up or down from the anchor; sorting the two rows keeps zoomMin at or
        // below zoomMax for a table with a positive range.
        const float low = float(zoomAnchor < zoomEnd ? zoomAnchor : zoomEnd);
        const float high = float(zoomAnchor < zoomEnd ? zoomEnd : zoomAnchor);
        zoomMin = fullBarValue(low);
        zoomMax = fullBarValue(high);
        redraw();
        return;
    }
    // Looked up anew on each move, since a script or the other window may have removed the entry
    // after the press.
    ClutEntry* entry = getCurrent();
    if (!entry)
        return;
    if (draggingRed || draggingGreen || draggingBlue) {
        const int c = draggingRed ? 0 : draggingGreen ? 1 : 2;
        entry->rgba[c] = (unsigned char)clampByte(std::trunc((py - 0.45f * H) * 255.0f / (0.5f * H)));
        colourUpdate(false);
    } else if (draggingHueSat) {
        hue = (py - 0.45f * H) * 360.0f / (0.5f * H);
        // Leaving the field at either end gives hue 0, which is red at the top as well as at the
        // bottom. The negated test also catches NaN.
        if (!(hue >= 0.0f && hue < 360.0f))
            hue = 0.0f;
        saturation = std::fmin(1.0f, std::fmax(0.0f, (px - 0.65f * W) / (0.2f * W)));
        if (saturation == 0.0f)
            hue = -1.0f;
        hsvToRgb(hue, saturation, value, entry->rgba);
        colourUpdate(true);
    } else if (draggingValue) {
        value = std::fmin(1.0f, std::fmax(0.0f, (py - 0.45f * H) / (0.5f * H)));
        hsvToRgb(hue, saturation, value, entry->rgba);
        colourUpdate(true);
    }
}

// --- sub-commands ---

namespace {

// Sets the message as the result and returns TCL_ERROR, so a caller can report and leave in one
// return statement.
int usageError(Tcl_Interp* interp, const std::string& text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), -1));
    return TCL_ERROR;
}

// Largest size of an entry's value or a key bound: the table and the key
// keep their extents in floats, whose difference must stay finite.
constexpr double kLargestValue = 1e38;
// Largest key tick count and label room: a window is never taller or
// wider than this many pixels.
constexpr int kLargestPixels = 32767;

// A value an entry or a key bound may take.
bool valueWord(Tcl_Interp* tcl, const std::string& what, const char* word, double& out) {
    return scriptDouble(tcl, what.c_str(), word, -kLargestValue, kLargestValue, out);
}

// Texture and object ids.
bool idWord(Tcl_Interp* tcl, const std::string& what, const char* word, int& out) {
    return scriptInt(tcl, what.c_str(), word, 0, 2147483647L, out);
}

}  // namespace

// Checks run before changes: first the number of words, then the numbers, and only then the
// action. A word that is not handled here goes to the base class. Scene commands without a scene
// mostly do nothing and return TCL_OK, while editclut fails.
int ClutEditor::Command(int argc, const char** argv) {
    Tcl_Interp* tcl = getInterp();
    interp = tcl;
    const char* word = argc > 1 ? argv[1] : "";
    const std::string widget = argc > 0 ? argv[0] : widgetPath();
    KeepAlive keep(this);
    // The words each sub-command needs, counting the widget and itself.
    struct Need {
        const char* name;
        int words;
        const char* usage;
    };
    // The counts are minimums, so extra words pass. Sub-commands that need no argument are listed
    // in the test below instead.
    static const Need needs[] = {
        {"loadtexture", 3, "loadtexture file"},
        {"savetexture", 4, "savetexture file textureId"},
        {"deletetexture", 3, "deletetexture textureId"},
        {"defaulttexture", 3, "defaulttexture textureId"},
        {"usedeftexture", 3, "usedeftexture objectId"},
        {"usecustomtexture", 4, "usecustomtexture objectId textureId"},
        {"displaytexture", 6, "displaytexture textureId min max canvas"},
        {"editclut", 3, "editclut textureId"},
        {"addclutelement", 3, "addclutelement value"},
        {"setclutelement", 3, "setclutelement value"},
        {"modifyclutextents", 4, "modifyclutextents upper lower"},
        {"createclutrange", 5, "createclutrange upper lower step"},
    };
    bool ours = std::strcmp(word, "inittexture") == 0 || std::strcmp(word, "deleteclutelement") == 0 ||
                std::strcmp(word, "clearclut") == 0 || std::strcmp(word, "keydisplay") == 0 ||
                std::strcmp(word, "clutelement") == 0;
    // A match that is too short ends with the usage text, which makes the fixed argv positions
    // further down valid for the listed words.
    for (const Need& need : needs) {
        if (std::strcmp(word, need.name) != 0)
            continue;
        ours = true;
        if (argc < need.words)
            return usageError(tcl, "wrong # args: should be \"" + widget + " " + need.usage + "\"");
    }
    if (!ours)
        return ToglWindow::Command(argc, argv);
    Tcl_ResetResult(tcl);
    Scene3D* home = scene.get();
    if (std::strcmp(word, "keydisplay") == 0)
        return keyDisplay(argc, argv);
    if (std::strcmp(word, "clutelement") == 0)
        return clutElement(argc, argv);

    // The numbers each sub-command takes, checked before anything changes.
    const std::string what = word;
    int id = 0, secondId = 0;
    double numbers[3] = {0.0, 0.0, 0.0};
    const bool takesId = std::strcmp(word, "deletetexture") == 0 || std::strcmp(word, "defaulttexture") == 0 ||
                         std::strcmp(word, "usedeftexture") == 0 || std::strcmp(word, "usecustomtexture") == 0 ||
                         std::strcmp(word, "displaytexture") == 0 || std::strcmp(word, "editclut") == 0;
    if (takesId && !idWord(tcl, what, argv[2], id))
        return TCL_ERROR;
    if (std::strcmp(word, "savetexture") == 0 && !idWord(tcl, what, argv[3], id))
        return TCL_ERROR;
    if (std::strcmp(word, "usecustomtexture") == 0 && !idWord(tcl, what, argv[3], secondId))
        return TCL_ERROR;
    // The values: displaytexture's after its id, the others' from the
    // first argument on.
    const int firstValue = std::strcmp(word, "displaytexture") == 0 ? 3 : 2;
    // clearclut takes two bounds or none, so its values are read only when there are exactly four
    // words. With three words nothing is read here and its branch rejects the call.
    const int valueCount = std::strcmp(word, "displaytexture") == 0 || std::strcmp(word, "modifyclutextents") == 0 ||
                                   (std::strcmp(word, "clearclut") == 0 && argc == 4)
                               ? 2
                           : std::strcmp(word, "createclutrange") == 0 ? 3
                           : std::strcmp(word, "addclutelement") == 0 || std::strcmp(word, "setclutelement") == 0
                               ? 1
                               : 0;
    for (int i = 0; i < valueCount; ++i)
        if (!valueWord(tcl, what, argv[firstValue + i], numbers[i]))
            return TCL_ERROR;

    if (std::strcmp(word, "inittexture") == 0) {
        if (home)
            home->InitTexture(tcl);
    } else if (std::strcmp(word, "loadtexture") == 0) {
        if (home && argv[2][0]) {
            // What is not added says why, in the dialog's status line.
            const std::string file = argv[2];
            // Two outcomes count as failure: no texture at all, for which the problem is reported,
            // and a texture that was in the list before, for which its id and name are given.
            const Scene3D::TextureListing listing = home->listTextureFile(file);
            if (!listing.texture)
                return usageError(tcl, "loadtexture: " + file + " was not added: " +
                                           (listing.problem.empty() ? "no kind of texture reads it"
                                                                    : listing.problem));
            if (!listing.added)
                return usageError(tcl, "loadtexture: " + file + " was not added: it is listed already, as " +
                                           std::to_string(listing.texture->getId()) + " - " +
                                           listing.texture->getName());
        }
    } else if (std::strcmp(word, "savetexture") == 0) {
        if (home && !home->GetTexture(id))
            return usageError(tcl, "savetexture: no texture has the id " + std::to_string(id));
        if (home && home->SaveTexture(argv[2], id) != 0) {
            // The reason the file could not be written, or that this kind
            // of texture (an image) is never written.
            const TextureMap* texture = home->GetTexture(id);
            const std::string reason = texture && !texture->getSaveError().empty()
                                           ? texture->getSaveError()
                                           : std::string("this kind of texture is not saved");
            return usageError(tcl, std::string("savetexture: cannot write ") + argv[2] + ": " +
                                       reason);
        }
    } else if (std::strcmp(word, "deletetexture") == 0) {
        if (home)
            home->DeleteTexture(id);
    } else if (std::strcmp(word, "defaulttexture") == 0) {
        if (home)
            home->SetDefaultTexture(id);
    } else if (std::strcmp(word, "usedeftexture") == 0) {
        if (home)
            home->UseDefaultTexture(id);
    } else if (std::strcmp(word, "usecustomtexture") == 0) {
        if (home)
            home->UseCustomTexture(id, secondId);
    } else if (std::strcmp(word, "displaytexture") == 0) {
        if (home)
            home->DisplayTexture(tcl, id, float(numbers[0]), float(numbers[1]), argv[5]);
    } else if (std::strcmp(word, "editclut") == 0) {
        TextureMap* texture = home ? home->GetTexture(id) : nullptr;
        // Only a colour table can be edited; any other texture, or an unknown id, leaves the
        // editor on its present table.
        Clut* chosen = texture && texture->getType() == TextureMap::CLUT ? dynamic_cast<Clut*>(texture)
                                                                         : nullptr;
        if (!chosen)
            return TCL_ERROR;
        takeTable(chosen);
        redraw();
    } else {
        // The edits of the table's entries.
        Clut* shown = getTable();
        if (!shown)
            return usageError(tcl, "no colour table to edit");
        ClutEntry* entry = getCurrent();
        if (std::strcmp(word, "addclutelement") == 0) {
            // The entry is handed to the table and not used again here. The current entry is then
            // set once more because the new one may lie just below it: with 10 and 25 in the table
            // and 25 selected, adding 20 changes heightBelow from 15 to 5.
            auto* fresh = new ClutEntry;
            fresh->value = numbers[0];
            shown->insertEntry(fresh);
            getCurrent();
            if (current)
                setCurrent(current);
            rebuild();
        } else if (std::strcmp(word, "setclutelement") == 0) {
            if (entry) {
                // The value is changed first, then the entry is moved to its new place, then the
                // extents follow. setCurrent comes last because it reads the neighbour below from
                // the new order.
                entry->value = numbers[0];
                shown->moveEntry(entry);
                shown->updateExtents();
                setCurrent(entry);
            }
            rebuild();
        } else if (std::strcmp(word, "deleteclutelement") == 0) {
            if (entry)
                shown->deleteEntry(entry);
            // Replaces the pointer to the deleted entry before anything else can use it.
            setCurrent(shown->entryAt(0));
            rebuild();
        } else if (std::strcmp(word, "modifyclutextents") == 0) {
            refreshExtents();
            if (!(tableRange != 0.0f))
                return usageError(tcl, "the table's range is 0: it cannot be stretched");
            const double upper = numbers[0], lower = numbers[1];
            // Upper at or below lower would turn the table over or fold it
            // onto one value: what is drawn would not be what is saved.
            if (!(upper > lower))
                return usageError(tcl, "the upper extent (" + formatted("%g", upper) +
                                           ") must be above the lower (" +
                                           formatted("%g", lower) +
                                           "): the table is left as it was");
            // Maps the old extents onto the new ones. Stretching 10 to 30 onto 0 to 100 gives a
            // scale of 5 and an offset of -50, so 10 goes to 0 and 30 to 100.
            const double scale = (upper - lower) / tableRange;
            const double offset = lower - scale * tableMin;
            // A NaN range passes the test against 0 above and is caught here, as is an overflow of
            // the division or the product.
            if (!std::isfinite(scale) || !std::isfinite(offset))
                return usageError(tcl, "the extents must be numbers");
            makeMainCurrent();
            const bool stretched = shown->rescale(scale, offset);
            makeOwnCurrent();
            if (!stretched)
                return usageError(tcl, "the extents from " + formatted("%g", lower) + " to " +
                                           formatted("%g", upper) +
                                           " are too close to keep the table's entries apart: "
                                           "the table is left as it was");
            // The entry is the same but its height has changed, so the remembered heights are
            // taken from it again.
            if (getCurrent())
                setCurrent(current);
            refreshExtents();
        } else if (std::strcmp(word, "createclutrange") == 0) {
            makeMainCurrent();
            const bool made = shown->createRange(numbers[0], numbers[1], numbers[2]);
            makeOwnCurrent();
            if (!made)
                return usageError(tcl, "createclutrange: the step must be a positive number and "
                                       "make at most 100000 entries");
            if (getCurrent())
                setCurrent(current);
            refreshExtents();
        } else if (std::strcmp(word, "clearclut") == 0) {
            if (argc != 2 && argc != 4)
                return TCL_ERROR;
            makeMainCurrent();
            if (argc == 2)
                shown->reset();
            else
                shown->deleteRange(numbers[0], numbers[1]);
            makeOwnCurrent();
            // Cleared outright instead of being checked, because a newly made entry could have the
            // address of a deleted one. getCurrent then selects by the remembered height.
            current = nullptr;
            getCurrent();
            refreshExtents();
        }
        redraw();
    }
    return TCL_OK;
}

// Reads a setting of the key or, given a value, changes it. Either way the result is the setting
// as it then stands.
int ClutEditor::keyDisplay(int argc, const char** argv) {
    Tcl_Interp* tcl = getInterp();
    const std::string widget = argv[0];
    // The position in this list is the option number used by the checks and by the switch below,
    // so the order must not change without them.
    static const char* const options[] = {"min", "max", "step", "midtics", "align",
                                          "units", "bg", "fg", "buffer"};
    int option = -1;
    if (argc >= 3)
        for (int i = 0; i < 9; ++i)
            if (std::strcmp(argv[2], options[i]) == 0)
                option = i;
    if (option < 0)
        return usageError(tcl, "usage:\n" + widget +
                                   " keydisplay {step | min | max | midtics | align | bg | fg | "
                                   "units | buffer} [<value>]\n");
    const bool setting = argc >= 4;
    const char* given = setting ? argv[3] : "";
    // The value, checked before anything changes: bounds and step as
    // values, grey levels from 0 to 1, counts and room in pixels.
    const std::string what = std::string("keydisplay ") + options[option];
    float number = 0.0f;
    int whole = 0;
    if (setting) {
        double checked = 0.0;
        bool good = true;
        if (option <= 1)
            good = valueWord(tcl, what, given, checked);
        else if (option == 2)
            good = scriptDouble(tcl, what.c_str(), given, 1e-30, kLargestValue, checked);
        else if (option == 3)
            good = scriptInt(tcl, what.c_str(), given, -1, kLargestPixels, whole);
        else if (option == 4)
            good = scriptInt(tcl, what.c_str(), given, -2147483647L - 1, 2147483647L, whole);
        else if (option == 5)
            good = given[0] == 'm' || given[0] == 'f' ||
                   scriptInt(tcl, what.c_str(), given, -2147483647L - 1, 2147483647L, whole);
        else if (option <= 7)
            good = scriptDouble(tcl, what.c_str(), given, 0.0, 1.0, checked);
        else
            good = scriptDouble(tcl, what.c_str(), given, 0.0, kLargestPixels, checked);
        if (!good)
            return TCL_ERROR;
        number = float(checked);
    }
    std::string result;
    switch (option) {
    case 0:
        if (setting) {
            keyMin = number;
            // Setting a bound or the step switches the key from counted to stepped ticks, because
            // only stepped ticks use them.
            midtics = -1.0f;
            // The bound just set wins and the other gives way: with a step of 5 and a maximum of
            // 10, setting the minimum to 20 moves the maximum to 25. Setting the maximum moves the
            // minimum in the same way.
            if (!(keyMax > keyMin))
                keyMax = keyMin + keyStep;
        }
        result = formatted("%f", double(keyMin));
        break;
    case 1:
        if (setting) {
            keyMax = number;
            midtics = -1.0f;
            if (!(keyMax > keyMin))
                keyMin = keyMax - keyStep;
        }
        result = formatted("%f", double(keyMax));
        break;
    case 2:
        if (setting) {
            keyStep = number;
            midtics = -1.0f;
        }
        result = formatted("%f", double(keyStep));
        break;
    case 3:
        if (setting)
            midtics = float(whole);
        result = formatted("%d", int(midtics));
        break;
    case 4:
        if (setting)
            align = whole != 0;
        result = formatted("%d", align ? 1 : 0);
        break;
    case 5:
        if (setting)
            units = given[0] == 'm' ? 1 : given[0] == 'f' ? 2 : int(whole);
        result = formatted("%d", units);
        break;
    case 6:
        if (setting)
            background = number;
        result = formatted("%f", double(background));
        break;
    case 7:
        if (setting)
            foreground = number;
        result = formatted("%f", double(foreground));
        break;
    default:
        if (setting)
            buffer = number;
        result = formatted("%f", double(buffer));
        break;
    }
    if (setting)
        redraw();
    Tcl_SetObjResult(tcl, Tcl_NewStringObj(result.c_str(), -1));
    return TCL_OK;
}

// Works on any entry, named by position, by height or as the last one, while keeping the selection
// of the editor where it was as far as possible.
int ClutEditor::clutElement(int argc, const char** argv) {
    Tcl_Interp* tcl = getInterp();
    const std::string widget = argv[0];
    const std::string usage = "usage:\n" + widget +
                              " clutElement {<index> | @<height> | end} {getHeight | setHeight | "
                              "getColor | setColor | delete | index} [<value>]...\n";
    if (argc < 4)
        return usageError(tcl, usage);
    const char* operation = argv[3];
    static const char* const operations[] = {"getHeight", "setHeight", "getColor",
                                             "setColor",  "delete",    "index"};
    int op = -1;
    for (int i = 0; i < 6; ++i)
        if (std::strcmp(operation, operations[i]) == 0)
            op = i;
    // Only setHeight and setColor need a value after the operation; the numbers 1 and 3 are their
    // places in the list above.
    if (op < 0 || ((op == 1 || op == 3) && argc < 5))
        return usageError(tcl, usage);
    Clut* shown = getTable();
    const char* selector = argv[2];
    ClutEntry* entry = nullptr;
    if (shown) {
        if (std::strcmp(selector, "end") == 0) {
            entry = shown->entryAt(-1);
        } else if (selector[0] == '@') {
            char* end = nullptr;
            const double height = std::strtod(selector + 1, &end);
            // The whole text after the @ has to be a finite number: "@12.5" is accepted, while
            // "@12x", "@" and "@inf" select nothing.
            if (end != selector + 1 && *end == '\0' && std::isfinite(height))
                entry = shown->findEntryAtOrAbove(height);
        } else {
            // Only a whole integer selects by position.
            char* end = nullptr;
            const long index = std::strtol(selector, &end, 10);
            // Negative positions are refused, so "-1" cannot be used in place of "end", which asks
            // entryAt for that same number.
            if (end != selector && *end == '\0' && index >= 0 && index < 2147483647L)
                entry = shown->entryAt(int(index));
        }
    }
    if (!entry) {
        Tcl_SetObjResult(tcl, Tcl_NewStringObj(
                                  (std::string("Could not find element ") + selector + "\n").c_str(),
                                  -1));
        return TCL_ERROR;
    }
    std::string result;
    switch (op) {
    case 0:
        result = formatted("%f", entry->value);
        break;
    case 1: {
        double height = 0.0;
        if (!valueWord(tcl, "clutelement setHeight", argv[4], height))
            return TCL_ERROR;
        // Remembered before the edit, because the move may drop an entry or change the neighbour
        // that heightBelow is measured from.
        ClutEntry* previous = getCurrent();
        const float before = currentHeight;
        entry->value = height;
        shown->moveEntry(entry);
        shown->updateExtents();
        rebuild();
        // The previous current entry comes back (found again should the
        // move have replaced it).
        if (previous && previous != entry && shown->indexOf(previous) >= 0)
            setCurrent(previous);
        else if (previous == entry)
            setCurrent(entry);
        else {
            currentHeight = before;
            current = nullptr;
            getCurrent();
        }
        redraw();
        result = formatted("%f", height);
        break;
    }
    case 2:
        result = formatted("%i %i %i %i", entry->rgba[0], entry->rgba[1], entry->rgba[2],
                           entry->rgba[3]);
        break;
    case 3: {
        long components[4] = {0, 0, 0, 0};
        // From one to four components can be given; the rest keep their values, and words after
        // the fourth are ignored.
        const int given = argc - 4 < 4 ? argc - 4 : 4;
        for (int i = 0; i < given; ++i) {
            double component = 0.0;
            if (!scriptDouble(tcl, "clutelement setColor", argv[4 + i], -2147483648.0, 2147483647.0, component))
                return TCL_ERROR;
            // Collected first and stored afterwards, so a bad word among them leaves the colour
            // unchanged.
            components[i] = long(std::trunc(component));
        }
        // Stored in a byte as the number wraps there.
        for (int i = 0; i < given; ++i)
            entry->rgba[i] = (unsigned char)(components[i] & 0xFF);
        // The sliders show the hue, saturation and value of the selected entry, so they are
        // updated only when that is the one recoloured.
        if (entry == getCurrent())
            rgbToHsv(entry->rgba, hue, saturation, value);
        makeMainCurrent();
        shown->build();
        makeOwnCurrent();
        redraw();
        result = formatted("%d %d %d %d", entry->rgba[0], entry->rgba[1], entry->rgba[2],
                           entry->rgba[3]);
        break;
    }
    case 4: {
        // After the deletion this pointer is compared with entry before it is looked up in the
        // table. If they are equal, the selection stays on the entry at position 0; otherwise the
        // earlier selection is restored or found again by its height.
        ClutEntry* previous = getCurrent();
        const float before = currentHeight;
        shown->deleteEntry(entry);
        setCurrent(shown->entryAt(0));
        rebuild();
        if (previous && previous != entry && shown->indexOf(previous) >= 0)
            setCurrent(previous);
        else if (previous != entry) {
            currentHeight = before;
            current = nullptr;
            getCurrent();
        }
        redraw();
        break;
    }
    default:
        // The position can be passed back as the selector of a later call, as long as the table
        // has not been changed in between.
        result = formatted("%d", shown->indexOf(entry));
        break;
    }
    Tcl_SetObjResult(tcl, Tcl_NewStringObj(result.c_str(), -1));
    return TCL_OK;
}
