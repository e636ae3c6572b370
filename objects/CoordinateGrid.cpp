/*
 * Draws measured lines, ticks, labels and background planes over a box given by its extents.
 * readFrom takes the header, then turns each coordinate line into a LineSpec and that into items,
 * which hold a start, step and end for three axes. Items are made from the extents and reference,
 * so the header must come first. Drawing copies the view into frame; drawItem then draws an item
 * as loaded or works out its ranges anew for each level of spacing. Draw goes through the whole
 * grid, while DrawHighRes takes one item a call and keeps its place in currentItem.
 */
#include "objects/CoordinateGrid.h"

#include <GL/gl.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "engine/base/ProgramWide.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/view/ToglWindow.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"

namespace {

// A word's place here is its keyword index, so the order must agree with the constants the code
// compares with. LINES to GRID must stay neighbours, since readLineSpec tests for them as a range.
const char* const coordKeywords[] = {
    "PROJECT", "LOCAL_ORIGIN", "REVERSED_XY", "DEGRADATION", "ON", "OFF", "DIMENSIONS", "REFERENCE",
    "BACKGROUND", "BGCOLOR", "LINECOLOR", "BACKGROUND_OFFSET", "LINES", "TICKS", "LABELS", "TICKS_LABELS",
    "GRID", "LOCAL", "GLOBAL", "MIN", "THROUGH", "MAX", "MIN_MAX", "SPACING_EVEN", "SPACING_DYNAMIC",
    "SPACING_XYZ", "FRAGILE", "TRANSIENT", nullptr};

// Chosen by formatForStep; from index 2 on labelText divides by 1000 to show kilometres.
const char* const labelFormats[] = {"%.2f m", "%.0f m", "%.1f km", "%.0f km"};

// Axis bits of the line axes (0x10, 0x20, 0x40) and of the spread axes (1, 2, 4).
constexpr int LINE_BIT[3] = {0x10, 0x20, 0x40};
constexpr int SPREAD_BIT[3] = {1, 2, 4};

// Picks the format by how round the step is: 0.5 is no whole metre and gets index 0, 50 gets 1,
// 500 gets 2 and shows as 0.5 km, 5000 gets 3. A multiple of 100000 passes the four tests and gets
// 3 as well.
int formatForStep(double step) {
    const double numbers[4] = {1, 100, 1000, 100000};
    for (int i = 0; i < 4; ++i)
        if (std::fmod(step, numbers[i]) > 0)
            return i;
    return 3;
}

// Positions start, start + step, ... up to end. The bounds and the step
// are floats, and a decimal step is never one exactly (1 / 0.1f is
// 9.99999985): an end within a small part of a step of a position, as
// floats of that size round, counts as reaching it.
double positionsOf(float start, float step, float end) {
    // Written as negations, so that a NaN bound gives no position and a NaN step gives one.
    if (!(end >= start))
        return 0;
    if (!(step > 0))
        return 1;
    const double steps = (double(end) - start) / step;
    // From 0 to 1 by 0.1f there are 9.99999985 steps; the slack of about 0.0001 lifts that over
    // 10, so 11 positions are counted and not 10. The cap keeps the result within a long long, to
    // which drawPositions converts it.
    const double slack = 1e-4 + 8.0 * FLT_EPSILON * steps;
    return std::min(1e15, std::floor(steps + slack) + 1);
}

}  // namespace

CoordinateGrid::CoordinateGrid() : Object(true, 0x201) {
    setFileType("COORD", 1, 0);
    setKeywords(coordKeywords);
}

CoordinateGrid::~CoordinateGrid() { declareDead(); }

// Calls after the first do nothing once typeInfo is set.
void CoordinateGrid::registerType() {
    if (!typeInfo)
        typeInfo = ObjectTypeRegistry::registerType("CoordinateGrid", "cga", &CoordinateGrid::create,
                                                    ObjectTypeRegistry::standardMenu);
}

Object* CoordinateGrid::create() { return new CoordinateGrid(); }

// The value is in metres: 1500 in format 2 becomes 1.5 km. An index outside the table is clamped
// to its ends.
std::string CoordinateGrid::labelText(int format, double value) {
    if (format >= 2)
        value /= 1000.0;
    char text[64];
    std::snprintf(text, sizeof text, labelFormats[std::clamp(format, 0, 3)], value);
    return text;
}

// An unknown or missing word is reported and gives 0, which does not fail the line: range finds no
// location bit in it and uses position 0, as for MIN.
int CoordinateGrid::parseLocation(const char* word) {
    if (word && std::strcmp(word, "MIN") == 0)
        return AT_MIN;
    if (word && std::strcmp(word, "MAX") == 0)
        return AT_MAX;
    if (word && std::strcmp(word, "MIN_MAX") == 0)
        return AT_MIN_MAX;
    if (word && std::strcmp(word, "THROUGH") == 0)
        return AT_THROUGH;
    std::cerr << "Invalid location " << (word ? word : "") << ".  Must be one of MIN, MAX, MIN_MAX, or THROUGH\n";
    return 0;
}

// --- the header ---

int CoordinateGrid::parseKeyword(int index, char** words) {
    const int count = getNumFields();
    // A missing field counts as 0, so a short line gives zeros and does not read past its words.
    auto number = [&](int i) { return i < count && words[i] ? Persistence::fieldToDouble(words[i]) : 0.0; };
    switch (index) {
    case DIMENSIONS: {
        const char* letters = count > 1 ? words[1] : "";
        int axis = 0;
        // The letters name the axes of the numbers in order: ZX 50 100 sets the z extent to 50,
        // the x extent to 100 and maxExtent to 100, which limits the levels of dynamic items
        // unless the reference is GLOBAL.
        for (size_t i = 0; letters[i]; ++i) {
            if (letters[i] == 'X')
                axis = 0;
            else if (letters[i] == 'Y')
                axis = 1;
            else if (letters[i] == 'Z')
                axis = 2;
            const double value = number(int(i) + 2);
            if (!std::isfinite(value) || std::fabs(value) > 1e12) {
                std::cerr << "DIMENSIONS: the extent " << (int(i) + 2 < count ? words[i + 2] : "")
                          << " is not a finite size\n";
                return 1;
            }
            extent[axis] = static_cast<float>(value);
            dimensionAxes |= LINE_BIT[axis];
            maxExtent = i == 0 ? extent[axis] : std::max(maxExtent, extent[axis]);
        }
        return 0;
    }
    case REFERENCE: {
        const int word = count > 1 ? keywordIndex(words[1], true) : -1;
        if (word != LOCAL && word != GLOBAL) {
            std::cerr << "REFERENCE must be LOCAL or GLOBAL\n";
            return 1;
        }
        reference = word;
        return 0;
    }
    case BACKGROUND: {
        // What the line holds is kept, never what its count claims.
        const long long wanted = static_cast<long long>(std::clamp(number(1), 0.0, 1e9));
        planes.clear();
        for (long long i = 0; i < wanted; ++i) {
            const char* word = int(i) + 2 < count ? words[i + 2] : nullptr;
            if (!word) {
                std::cerr << "Not enough plane specifications.  " << wanted << " expected, but only " << i
                          << " found.\n";
                break;
            }
            // The letters give the spanned axes and the rest the side: XYMIN becomes 0x10, 0x20
            // and 0x100, together 0x130. An ending other than MIN counts as MAX. buildBackground
            // checks later that two axes were named.
            int bits = 0;
            size_t k = 0;
            for (; word[k] == 'X' || word[k] == 'Y' || word[k] == 'Z'; ++k)
                bits |= LINE_BIT[word[k] - 'X'];
            bits |= std::strcmp(word + k, "MIN") == 0 ? 0x100 : 0x200;
            planes.push_back(bits);
        }
        return 0;
    }
    case BGCOLOR:
    case LINECOLOR: {
        float* colour = index == BGCOLOR ? backgroundColor : lineColor;
        for (int i = 0; i < 3; ++i)
            colour[i] = static_cast<float>(number(i + 1));
        return 0;
    }
    case BACKGROUND_OFFSET:
        backgroundOffset = static_cast<float>(number(1));
        return 0;
    case PROJECT:
    case REVERSED_XY:
        std::cerr << words[0] << " is not yet supported by CoordinateGrid.\n";
        return 1;
    case LOCAL_ORIGIN:
    case DEGRADATION:
        return Object::parseKeyword(index, words);
    default:
        std::cerr << "Invalid header keyword " << (words[0] ? words[0] : "")
                  << ": coordinate lines follow the LOCAL_ORIGIN line\n";
        return 1;
    }
}

// --- coordinate lines ---

int CoordinateGrid::readFrom(FILE* in) {
    // Items of an earlier load go first, so that loading again does not add to them.
    items.clear();
    if (Object::readFrom(in) != 0)
        return 1;
    for (;;) {
        char** words = readLine(false, false);
        if (!words) {
            if (readFailed())
                return 1;
            break;
        }
        LineSpec line;
        const int read = readLineSpec(words, getNumFields(), line);
        if (read == 3)
            return 1;
        if (read == 2)
            break;
        if (read == 0)
            addItems(line);
    }
    // Waits for the whole header, since the extents and BACKGROUND_OFFSET may follow the
    // BACKGROUND line.
    buildBackground();
    resetHighRes();
    return 0;
}

// 0 add the line, 1 skip it, 2 stop reading, 3 fail the load.
int CoordinateGrid::readLineSpec(char** words, int count, LineSpec& line) {
    // i walks the words in a fixed order: an optional FRAGILE or TRANSIENT, the kind, the axes,
    // one or two locations, a size for ticks and labels, then the spacing. Each step moves i on,
    // so the steps cannot change places.
    int i = 0;
    auto word = [&](int k) { return k < count && words[k] ? words[k] : nullptr; };
    int first = keywordIndex(word(i), false);
    if (first == FRAGILE || first == TRANSIENT) {
        line.mode = first;
        first = keywordIndex(word(++i), false);
    }
    if (first < LINES || first > GRID) {
        std::cerr << "Invalid coordinate specifier.  Must be one of LINES, TICKS, LABELS, TICKS_LABELS, or GRID.\n";
        return 2;
    }
    line.kind = first;
    const char* kindWord = coordKeywords[first];
    const char* directions = word(++i);
    if (!directions)
        directions = "";
    // Ticks and labels run along one axis, so just the first letter of their direction counts.
    const bool single = first == TICKS || first == LABELS || first == TICKS_LABELS;
    int named = 0, spreadCount = 0;
    bool afterDash = false;
    // Letters before a dash are the axes that lines run along, those after it the axes they are
    // repeated over: LINES X-Y sets 0x10 and 2. A grid over XY sets 0x10, 0x20, 1 and 2.
    for (size_t k = 0; directions[k] && !(single && k > 0); ++k) {
        const char c = directions[k];
        if (c == '-') {
            afterDash = true;
            continue;
        }
        if (c != 'X' && c != 'Y' && c != 'Z') {
            std::cerr << "Invalid character '" << c << "' in direction specification " << directions << "\n";
            return 3;
        }
        const int axis = c - 'X';
        named |= 1 << axis;
        // In a grid every letter is both a line axis and a spread axis.
        if (first == GRID || !afterDash)
            line.flags |= LINE_BIT[axis];
        if ((first == GRID || afterDash) && !(line.flags & SPREAD_BIT[axis])) {
            line.flags |= SPREAD_BIT[axis];
            ++spreadCount;
        }
    }
    // A grid repeats through its named axes, and its one location places the axis left out: XY MIN
    // lays the net at z 0.
    if (first == GRID) {
        line.flags |= AT_THROUGH;
        line.hasSecond = true;
        line.second = parseLocation(word(++i));
        for (int a = 0; a < 3; ++a)
            if (!(named & (1 << a)))
                line.second |= SPREAD_BIT[a];
    } else {
        line.flags |= parseLocation(word(++i));
        // With at most one spread axis a second location is read. TICKS X MIN MAX uses the first
        // for y and the second for z; TICKS Z uses the first for x and the second for y. With two
        // spread axes the one location serves both.
        if (spreadCount <= 1) {
            const int extra = (named & 1) ? 1 : 0;
            line.flags |= SPREAD_BIT[extra];
            line.hasSecond = true;
            line.second = parseLocation(word(++i));
            for (int a = 0; a < 3; ++a)
                if (!(line.flags & (LINE_BIT[a] | SPREAD_BIT[a])))
                    line.second |= SPREAD_BIT[a];
        }
    }
    if (single) {
        const char* size = word(++i);
        line.size = size ? static_cast<float>(Persistence::fieldToDouble(size)) : 0.0f;
    }
    // One number serves the three axes, except with SPACING_XYZ, which gives one each for x, y and
    // z.
    const int spacing = keywordIndex(word(++i), false);
    if (spacing == SPACING_EVEN || spacing == SPACING_DYNAMIC || spacing == SPACING_XYZ) {
        line.spacingWord = spacing;
        for (int k = 0; k < (spacing == SPACING_XYZ ? 3 : 1); ++k) {
            const char* value = word(++i);
            line.spacing[k] = value ? static_cast<float>(Persistence::fieldToDouble(value)) : 0.0f;
        }
        if (spacing != SPACING_XYZ)
            line.spacing[1] = line.spacing[2] = line.spacing[0];
    }
    // A spacing that is not finite becomes 0, which range replaces with a step of 1.
    for (float& v : line.spacing)
        if (!std::isfinite(v))
            v = 0;
    if (!std::isfinite(line.size))
        line.size = 0;
    // THROUGH means positions a step apart, so a line without a spacing is skipped; the load goes
    // on.
    if (!line.spacingWord && ((line.flags | line.second) & AT_THROUGH)) {
        std::cerr << "THROUGH specified for " << kindWord
                  << " without SPACING_EVEN, SPACING_XYZ, or SPACING_DYNAMIC.\n"
                  << "This " << kindWord << " will not be displayed.\n";
        return 1;
    }
    return 0;
}

// Turns a location into the positions of one slot, measured from the grid's own origin, with 0 as
// the near side and the extent as the far one.
void CoordinateGrid::range(Item& item, int slot, int axis, int location, const LineSpec& line) {
    float& start = item.start[slot];
    float& step = item.step[slot];
    float& end = item.end[slot];
    const float e = extent[axis];
    if (location & AT_THROUGH) {
        step = line.spacing[axis];
        end = e;
        if (!(step > 0))
            step = 1;
        if (reference == LOCAL) {
            start = 0;
        } else {
            // Puts the first position on a whole multiple of the step in global coordinates: at
            // 1030 with step 100 it is 70, which is global 1100. At 1000 the result is 100, a full
            // step, and is taken back to 0; a negative position needs the same correction.
            start = step - static_cast<float>(std::fmod(getPositionAxis(axis), double(step)));
            if (start >= step)
                start -= step;
        }
        return;
    }
    if ((location & AT_MIN_MAX) == AT_MIN_MAX) {
        start = 0;
        // A step as long as the extent gives two positions, 0 and the far side.
        step = e;
        end = e;
    } else if (location & AT_MAX) {
        start = end = e;
        step = 1;
    } else {
        start = end = 0;
        step = 1;
    }
    // An extent of 0 would leave a step of 0 for MIN_MAX; with 1 there is the single position 0.
    if (!(step > 0))
        step = 1;
}

// Makes an item for each line axis. Slot 0 is that axis, slots 1 and 2 the two it is repeated
// over. A grid over XY yields lines along x repeated in y, and lines along y repeated in x.
void CoordinateGrid::addItems(const LineSpec& line) {
    const int kind = line.kind == GRID ? LINES : line.kind;
    for (int a = 0; a < 3; ++a) {
        if (!(line.flags & LINE_BIT[a]))
            continue;
        Item item;
        item.kind = kind;
        item.mode = line.mode;
        item.size = line.size;
        item.axis[0] = a;
        item.dynamic = line.spacingWord == SPACING_DYNAMIC;
        // Dynamic spacings are powers of this base, which must exceed 1 for the levels to grow.
        item.base = line.spacing[0] > 1 ? line.spacing[0] : 10.0f;
        int slot = 1;
        bool filled[3] = {true, false, false};
        for (int other = 0; other < 3; ++other) {
            if (other == a)
                continue;
            int location = 0;
            int into = slot;
            if (line.flags & SPREAD_BIT[other]) {
                location = line.flags;
                slot = slot == 1 ? 2 : 1;
            } else if (line.hasSecond && (line.second & SPREAD_BIT[other])) {
                location = line.second;
                // Lines keep slot 1 for the spread axis, whichever axis comes up first: for the y
                // lines of a grid over YZ, x comes first and goes to slot 2, so z still finds slot
                // 1 free.
                if (kind == LINES)
                    into = 2;
                else
                    slot = slot == 1 ? 2 : 1;
            } else {
                continue;
            }
            item.axis[into] = other;
            filled[into] = true;
            range(item, into, other, location, line);
            // Besides slot 0, levelRanges works out again just the slots marked here; the others
            // keep their fixed sides.
            item.through[into] = (location & AT_THROUGH) != 0;
        }
        // A slot no axis took holds the one position 0 of the axis left over.
        for (int s = 1; s < 3; ++s)
            if (!filled[s]) {
                for (int other = 0; other < 3; ++other)
                    if (other != item.axis[0] && other != item.axis[3 - s])
                        item.axis[s] = other;
                item.start[s] = item.end[s] = 0;
                item.step[s] = 1;
            }
        // Lines reach from side to side as one segment; ticks and labels step along their axis by
        // the spacing.
        range(item, 0, a, kind == LINES ? AT_MIN_MAX : AT_THROUGH, line);
        if (!item.dynamic)
            item.labelFormat = formatForStep(item.step[0]);
        // Fixed items are bounded at load; dynamic ones by the view.
        if (!item.dynamic) {
            double total = 1;
            for (int s = 0; s < 3; ++s) {
                // A line is one segment whatever its length, so its own axis adds nothing to the
                // count.
                if (kind == LINES && s == 0)
                    continue;
                const double n = positionsOf(item.start[s], item.step[s], item.end[s]);
                total *= n;
                // Axis counts of 2000 and 600 make 1.2 million positions and are refused, though
                // each alone would pass. The -1 tells the outer loop to leave this item out; the
                // line's other axes still get theirs.
                if (n > MAX_AXIS_POSITIONS || total > MAX_ITEM_POSITIONS) {
                    std::cerr << "A " << coordKeywords[line.kind] << " item along " << char('X' + a) << " would draw "
                              << static_cast<long long>(n) << " positions along " << char('X' + item.axis[s])
                              << " (at most 100000 an axis, a million in all).\n"
                              << "This " << coordKeywords[line.kind] << " will not be displayed.\n";
                    total = -1;
                    break;
                }
            }
            if (total < 0)
                continue;
        }
        items.push_back(item);
    }
}

void CoordinateGrid::buildBackground() {
    backgroundVertices.clear();
    std::vector<int> kept;
    for (int plane : planes) {
        int spanned[2] = {-1, -1}, n = 0, third = -1;
        for (int a = 0; a < 3; ++a)
            if (plane & LINE_BIT[a]) {
                if (n < 2)
                    spanned[n] = a;
                ++n;
            } else {
                third = a;
            }
        if (n != 2) {
            std::cerr << "A background plane spans two axes; one spanning " << n << " is left out.\n";
            continue;
        }
        kept.push_back(plane);
        // The corners go round the rectangle, as GL_QUADS needs: extents 100 and 50 give (0, 0),
        // (0, 50), (100, 50), (100, 0). A positive offset moves the plane outwards, below 0 for
        // MIN and beyond the extent for MAX, clear of lines drawn on that side.
        const float along[4] = {0, 0, extent[spanned[0]], extent[spanned[0]]};
        const float across[4] = {0, extent[spanned[1]], extent[spanned[1]], 0};
        const float level = (plane & 0x100) ? -backgroundOffset : extent[third] + backgroundOffset;
        for (int k = 0; k < 4; ++k) {
            float v[3];
            v[spanned[0]] = along[k];
            v[spanned[1]] = across[k];
            v[third] = level;
            backgroundVertices.insert(backgroundVertices.end(), v, v + 3);
        }
    }
    // Refused planes leave the list, so that it matches the vertices.
    planes.swap(kept);
}

// --- drawing ---

void CoordinateGrid::takeView(ViewManager* view) {
    // Without a view the defaults of ViewInfo stand, and nothing of an earlier view stays behind.
    frame = ViewInfo();
    if (!view)
        return;
    const double* at = view->getPosition();
    double origin[3];
    copyPosition(origin);
    // Subtracted as doubles and narrowed afterwards, since a float would lose the fine digits of a
    // large map position.
    for (int i = 0; i < 3; ++i)
        frame.at[i] = static_cast<float>((at ? at[i] : 0.0) - origin[i]);
    frame.screenToCenter = view->getScreenToCenterDistance();
    frame.eyeToScreen = view->getEyeToScreenDistance();
    frame.pixelSize = view->getPixelSize();
}

void CoordinateGrid::drawBackground() {
    if (backgroundVertices.empty())
        return;
    glColor3fv(backgroundColor);
    glBegin(GL_QUADS);
    for (size_t i = 0; i + 2 < backgroundVertices.size(); i += 3)
        glVertex3fv(&backgroundVertices[i]);
    glEnd();
}

void CoordinateGrid::levelRanges(Item& item, float s) {
    // k * s is the distance from the eye at which a spacing s covers ten pixels; reach is what is
    // left of it beyond the centre of view. With eyeToScreen 1, pixelSize 0.001, screenToCenter
    // 399 and s 10, reach is 1000 less 400, or 600, and the radius 75. Being under 8 steps but
    // over 4, it is raised to 80; a radius under 4 steps is doubled instead.
    const double k = frame.eyeToScreen / (10 * frame.pixelSize);
    const double reach = k * s - (frame.eyeToScreen + frame.screenToCenter);
    double radius = reach > frame.screenToCenter ? reach / 8 : frame.screenToCenter / 8;
    if (radius < 8.0 * s)
        radius = 4.0 * s > radius ? 2 * radius : 8.0 * s;
    for (int slot = 0; slot < 3; ++slot) {
        if (slot > 0 && !item.through[slot])
            continue;
        const int axis = item.axis[slot];
        const float e = extent[axis];
        double start = frame.at[axis] - radius, end = frame.at[axis] + radius;
        // Where the box lies outside the radius on this axis, the range shrinks to the one
        // position 0.
        if (start > e || end < 0) {
            start = end = 0;
        } else {
            if (start < 0)
                start = 0;
            // Moves the start up to a multiple of s in global coordinates: position 1030, start 25
            // and s 100 make 1055, so 45 is added and the first position is 70, global 1100. In
            // the other branch a start inside the box moves up to a local multiple, 25 to 30 for s
            // 10.
            if (reference == GLOBAL && !(slot == 0 && item.kind == LINES)) {
                double add = s - std::fmod(getPositionAxis(axis) + start, double(s));
                if (add >= s)
                    add -= s;
                start += add;
            } else if (start != 0) {
                start = start + s - std::fmod(start, double(s));
            }
            if (end > e)
                end = e;
        }
        item.start[slot] = static_cast<float>(start);
        item.end[slot] = static_cast<float>(end);
        item.step[slot] = s;
    }
    item.labelFormat = formatForStep(s);
}

void CoordinateGrid::drawItem(Item& item) {
    if (!item.dynamic) {
        levelScale = 1;
        glLineWidth(1.0f);
        drawPositions(item);
        return;
    }
    // A view whose pixel size is not known yet has no levels to show.
    if (!(frame.pixelSize > 0) || !std::isfinite(frame.pixelSize))
        return;
    const double b = item.base;
    const double largest = reference == GLOBAL ? 100000.0 : maxExtent;
    // Spacings under 15 pixels are not drawn. With base 10 and a pixel size of 2 the threshold is
    // 30 and the first spacing 100; 1000 and so on follow while below largest, each level drawn a
    // pixel wider.
    const double threshold = 15 * frame.pixelSize;
    double s = std::pow(b, std::ceil(std::log(threshold) / std::log(b)));
    // A spacing of 0 would stay 0 in the loop below and never reach the threshold.
    if (!std::isfinite(s) || !(s > 0))
        return;
    // log and pow round, so the power may come out one off; the two loops settle on the smallest
    // one not below the threshold.
    while (s < threshold)
        s *= b;
    while (s / b >= threshold)
        s /= b;
    levelScale = static_cast<float>(s / b);
    float width = 1;
    // The limit of 64 levels bounds a base just above 1, whose powers hardly grow.
    for (int level = 0; s < largest && level < 64; ++level) {
        levelRanges(item, static_cast<float>(s));
        glLineWidth(width);
        double total = 1;
        for (int slot = 0; slot < 3; ++slot)
            total *= positionsOf(item.start[slot], item.step[slot], item.end[slot]);
        // A level with too many positions is left out by itself; coarser ones are still tried.
        if (total <= MAX_ITEM_POSITIONS)
            drawPositions(item);
        width += 1;
        s *= b;
        levelScale = static_cast<float>(levelScale * b);
    }
    item.step[0] = static_cast<float>(b);
}

void CoordinateGrid::drawPositions(const Item& item) {
    glColor3fv(lineColor);
    glNormal3f(0, 0, 1);
    const int A = item.axis[0], B = item.axis[1], C = item.axis[2];
    // Maps places in the item's slots to x, y and z, so that the same loops serve items along any
    // axis.
    auto point = [&](float a, float b, float c, float* v) {
        v[A] = a;
        v[B] = b;
        v[C] = c;
    };
    auto segment = [&](const float* p, const float* q) {
        glVertex3fv(p);
        glVertex3fv(q);
    };
    // t is the tick length at this level, h its half and o the distance of labels, a little beyond
    // the tick's end. Size 1 at scale 10 gives 10, 5 and 6.
    const float t = item.size * levelScale, h = t / 2;
    const float o = levelScale / 10 + h;
    float p[3], q[3];
    const long long nA = static_cast<long long>(positionsOf(item.start[0], item.step[0], item.end[0]));
    const long long nB = static_cast<long long>(positionsOf(item.start[1], item.step[1], item.end[1]));
    const long long nC = static_cast<long long>(positionsOf(item.start[2], item.step[2], item.end[2]));
    // Reckoned from the start in double, so that the rounding of the steps does not add up.
    auto at = [&](int slot, long long i) { return float(double(item.start[slot]) + double(i) * item.step[slot]); };
    glBegin(GL_LINES);
    for (long long ib = 0; ib < nB; ++ib) {
        const float b = at(1, ib);
        for (long long ic = 0; ic < nC; ++ic) {
            const float c = at(2, ic);
            if (item.kind == LINES) {
                point(item.start[0], b, c, p);
                point(item.end[0], b, c, q);
                segment(p, q);
                continue;
            }
            if (item.kind == LABELS)
                continue;
            for (long long ia = 0; ia < nA; ++ia) {
                const float a = at(0, ia);
                point(a, b - h, c, p);
                point(a, b + h, c, q);
                segment(p, q);
                point(a, b, c - h, p);
                point(a, b, c + h, q);
                segment(p, q);
                // A third stroke, along the item's own axis, is added strictly between the ends of
                // slot 1; a slot with one position gets none.
                if (b > item.start[1] && b < item.end[1]) {
                    point(a - h, b, c, p);
                    point(a + h, b, c, q);
                    segment(p, q);
                }
            }
        }
    }
    glEnd();
    // Labels wait for glEnd, since few GL calls other than those for vertices are allowed between
    // glBegin and glEnd.
    if (item.kind != LABELS && item.kind != TICKS_LABELS)
        return;
    double origin[3];
    copyPosition(origin);
    for (long long ib = 0; ib < nB; ++ib) {
        const float b = at(1, ib);
        const bool bStart = b <= item.start[1];
        // Labels stand at the first and last positions of slots 1 and 2: from 0 to 100 by 30 these
        // are 0 and 90, as 90 is above 70.
        if (!bStart && !(b > item.end[1] - item.step[1]))
            continue;
        for (long long ic = 0; ic < nC; ++ic) {
            const float c = at(2, ic);
            const bool cStart = c <= item.start[2];
            if (!cStart && !(c > item.end[2] - item.step[2]))
                continue;
            for (long long ia = 0; ia < nA; ++ia) {
                const float a = at(0, ia);
                float labelAt[3];
                // Pushes the label outwards from its side of slot 1, and back along the axis at
                // position 0. Labels of the z axis are shifted along slot 2 as well.
                const float la = a <= 0 ? a - o : a;
                const float lb = bStart ? b - o : b + o;
                const float lc = A == 2 ? (cStart ? c - t : c + t) : c;
                point(la, lb, lc, labelAt);
                const double value = reference == LOCAL ? a : origin[A] + a;
                const std::string text = labelText(item.labelFormat, value);
                glColor3fv(lineColor);
                ToglWindow::drawString(labelAt[0], labelAt[1], labelAt[2], text.c_str(), 1, 6, 0, 0);
            }
        }
    }
}

void CoordinateGrid::drawForView(ViewManager* view) {
    takeView(view);
    drawFor(frame);
}

// Leaves lighting on, the colour white and the line width 1, whatever they were before, and starts
// the refined drawing over.
void CoordinateGrid::drawFor(const ViewInfo& info) {
    frame = info;
    drawBackground();
    glDisable(GL_LIGHTING);
    // Fragile items show once the picture is refined, transient ones only
    // while the view moves.
    const int left = drawsRefinedForm() ? TRANSIENT : FRAGILE;
    for (Item& item : items)
        if (item.mode != left)
            drawItem(item);
    glEnable(GL_LIGHTING);
    glColor3f(1, 1, 1);
    glLineWidth(1.0f);
    resetHighRes();
}

void CoordinateGrid::Draw(float, Window3D* window) { drawForView(window ? window->getViewManager() : nullptr); }

// Returns 1 once the last item is done; until then the caller has to call again. Later calls draw
// nothing until resetHighRes.
int CoordinateGrid::drawHighResForView(int eye, ViewManager* view) {
    if (highResDone)
        return 1;
    takeView(view);
    drawBackground();
    if (currentItem < items.size()) {
        glDisable(GL_LIGHTING);
        Item& item = items[currentItem];
        // A transient item is passed over but still takes up its call.
        if (item.mode != TRANSIENT)
            drawItem(item);
        glEnable(GL_LIGHTING);
        // Moves on after the dominant eye or eye 2, so that a call for the other eye before it
        // draws the same item.
        if (eye == dominantEye || eye == 2)
            ++currentItem;
    }
    glColor3f(1, 1, 1);
    glLineWidth(1.0f);
    // Without items this holds at once: the first call draws the background and ends.
    if (currentItem >= items.size())
        highResDone = 1;
    return highResDone;
}

int CoordinateGrid::DrawHighRes(int eye, Window3D* window) {
    return drawHighResForView(eye, window ? window->getViewManager() : nullptr);
}

// Follows a load and each full drawing, since currentItem would otherwise carry on from an earlier
// set of items or an earlier picture.
void CoordinateGrid::resetHighRes() {
    highResDone = 0;
    currentItem = 0;
}
