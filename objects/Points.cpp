/*
 * Reads points into parallel arrays and draws each as the same pin, moved, coloured and scaled.
 * The colour, size and text arrays are either empty or as long as the points, which the drawing
 * relies on. Draw shows all the pins in one go, coarse or full, and restarts the refined drawing;
 * DrawHighRes then adds one full pin per call, with nextPoint as its place in the list.
 */
#include "objects/Points.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>

#include "engine/base/ProgramWide.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/scene/Scene3D.h"
#include "kelp/Selection.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "objects/PlainWords.h"
#include "objects/ShortNormal.h"

namespace {

ObjectTypeInfo* pointsType = nullptr;

// The limits of the file's words: header words, colour words, texts.
constexpr size_t HEADER_WORD = 159;
constexpr size_t COLOUR_WORD = 7;
constexpr size_t TEXT_LIMIT = 1023;

}  // namespace

// The order is fixed by the numbers colourIndex returns; entry 5 is the default and has no letter.
const float Points::palette[10][3] = {
    {1.0f, 0.2f, 0.2f}, {0.2f, 0.8f, 0.2f}, {0.3f, 0.3f, 1.0f}, {0.9f, 1.0f, 0.0f}, {0.7f, 0.1f, 0.7f},
    {0.8f, 0.8f, 1.0f}, {0.8f, 0.6f, 0.2f}, {0.2f, 0.9f, 0.9f}, {0.1f, 0.5f, 0.1f}, {0.6f, 0.6f, 0.6f},
};

Points::Points() : Object(true, 513) { buildMarker(); }

Points::Points(const std::string& text) : Points() {
    points.push_back({0.0f, 0.0f, 0.0f});
    sizes.push_back(0.1f);
    colours.push_back(DEFAULT_COLOUR);
    texts.push_back(text);
    // The flags must agree with the arrays filled above, since drawPoint and textOf go by them.
    hasSizes = hasColours = hasTexts = true;
}

Points::~Points() = default;

Object* Points::create() { return new Points(); }

void Points::registerType() {
    if (!pointsType)
        pointsType = ObjectTypeRegistry::registerType("Points", "point", &Points::create,
                                                      ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* Points::getTypeInfo() { return pointsType; }

// The rim comes first, a circle of radius 2 at z = -1. Vertex RIM is the tip at z = 1, and RIM + 1
// is the stem's lower end at z = -50.
void Points::buildMarker() {
    const float r = 2.0f;
    for (int i = 0; i < RIM; ++i) {
        // Degrees turned into radians: i = 8 of 32 is 90 degrees and gives the rim vertex (2, 0,
        // -1).
        const double a = i * 360.0 / RIM * 0.01745329252;
        marker[i][0] = static_cast<float>(r * std::sin(a));
        marker[i][1] = static_cast<float>(r * std::cos(a));
        marker[i][2] = -0.5f * r;
    }
    marker[RIM][0] = marker[RIM][1] = 0.0f;
    marker[RIM][2] = 0.5f * r;
    marker[RIM + 1][0] = marker[RIM + 1][1] = 0.0f;
    marker[RIM + 1][2] = -50.0f;
    // Normal i belongs to the face between rim vertices i and i + 1; the remainder joins the last,
    // 31, back to 0.
    for (int i = 0; i < RIM; ++i)
        shortFaceNormal(marker[RIM], marker[i], marker[(i + 1) % RIM], normals[i]);
}

int Points::colourIndex(const std::string& word) {
    // Only a capital first letter counts, so "R" and "Red" both give 0. An empty word takes the
    // default.
    switch (word.empty() ? '\0' : word[0]) {
    case 'R': return 0;
    case 'G': return 1;
    case 'B': return 2;
    case 'Y': return 3;
    case 'M': return 4;
    case 'A': return 6;
    case 'C': return 7;
    case 'D': return 8;
    case 'E': return 9;
    default: return DEFAULT_COLOUR;
    }
}

const std::string* Points::textOf(int i) const {
    return hasTexts && i >= 0 && size_t(i) < texts.size() ? &texts[size_t(i)] : nullptr;
}

// Returns 0 on every path. A header that breaks off leaves no points, a broken record leaves those
// before it.
int Points::readFrom(FILE* in) {
    LogScope scope(&theLog(), "Points::readFrom");
    points.clear();
    colours.clear();
    sizes.clear();
    texts.clear();
    hasColours = hasSizes = hasTexts = false;
    nextPoint = 0;
    PlainWords words(in);
    std::string word;
    while (words.word(word, HEADER_WORD))
        if (word == "BEGIN")
            break;
    // At the end of the file word() has emptied the string, so this also catches a file without
    // BEGIN.
    if (word != "BEGIN")
        return 0;
    double number = 0.0;
    long count = 0;
    // Two pairs of label and number: the labels and the first number are read only to get past
    // them, the second number is the count.
    if (!words.word(word, HEADER_WORD) || !words.number(number) || !words.word(word, HEADER_WORD) ||
        !words.integer(count))
        return 0;
    theLog() << int(count) << " points" << complete;
    if (!words.word(word, HEADER_WORD))
        return 0;
    // The format word says which columns follow x, y, z: XYZC adds a colour, XYZDC a size and a
    // colour, XYZDCT a quoted text as well. Another word means positions only.
    hasColours = word == "XYZC" || word == "XYZDC" || word == "XYZDCT";
    hasSizes = word == "XYZDC" || word == "XYZDCT";
    hasTexts = word == "XYZDCT";
    double origin[3];
    if (!words.word(word, HEADER_WORD) || !words.number(origin[0]) || !words.number(origin[1]) ||
        !words.number(origin[2]))
        return 0;
    setPosition(origin);
    // Records arrive one by one; the count read is no promise of more.
    for (long i = 0; i < count; ++i) {
        // A record is read completely before any of it is stored. A break halfway would otherwise
        // leave the arrays with different lengths.
        double p[3];
        if (!words.number(p[0]) || !words.number(p[1]) || !words.number(p[2]))
            break;
        double size = 1.0;
        if (hasSizes && !words.number(size))
            break;
        std::string colour;
        if (hasColours && !words.word(colour, COLOUR_WORD))
            break;
        std::string text;
        // The text stands between double quotes, so it may hold spaces.
        if (hasTexts && !words.delimited(text, '"', TEXT_LIMIT))
            break;
        points.push_back({float(p[0]), float(p[1]), float(p[2])});
        if (hasSizes)
            sizes.push_back(float(size));
        if (hasColours)
            colours.push_back(colourIndex(colour));
        if (hasTexts)
            texts.push_back(std::move(text));
    }
    if (long(points.size()) < count)
        reportRecordsRead(long(points.size()), count, "points");
    return 0;
}

// Step 1 uses all 32 rim vertices; step 8 uses 0, 8, 16 and 24, a cone of four faces. RIM must be
// a multiple of the step for even faces.
void Points::drawMarker(int step) {
    glShadeModel(GL_FLAT);
    glBegin(GL_TRIANGLE_FAN);
    glVertex3fv(marker[RIM]);
    for (int i = 0; i < RIM; i += step) {
        glNormal3sv(normals[i]);
        glVertex3fv(marker[i]);
    }
    glNormal3sv(normals[0]);
    // Rim vertex 0 again closes the cone.
    glVertex3fv(marker[0]);
    glEnd();
    glBegin(GL_LINES);
    glVertex3fv(marker[RIM]);
    glVertex3fv(marker[RIM + 1]);
    glEnd();
}

void Points::drawPoint(int i, bool full) {
    glPushMatrix();
    const auto& p = points[size_t(i)];
    glTranslatef(p[0], p[1], p[2]);
    glColor3fv(palette[colourOf(i)]);
    if (hasSizes) {
        const float s = sizes[size_t(i)];
        // Scaling comes after the translation, so it changes the pin's size and not its place.
        glScalef(s, s, s);
    }
    drawMarker(full ? 1 : 8);
    glPopMatrix();
}

void Points::Draw(float detail, Window3D* window) {
    for (int i = 0; i < pointCount(); ++i) {
        // The pick name is the point's index, the same number by which info looks up the text.
        if (drawingForPick)
            kelp::Selection::loadName(static_cast<GLuint>(i));
        drawPoint(i, drawingForPick || drawsRefinedForm());
    }
    nextPoint = 0;
    highResDone = 0;
    glColor3f(1.0f, 1.0f, 1.0f);
}

int Points::DrawHighRes(int eye, Window3D* window) {
    if (!highResDone && nextPoint < pointCount()) {
        drawPoint(nextPoint, true);
        // Other passes draw the pin without moving on; if both eyes of a pair counted, the place
        // would advance by two.
        if (eye == dominantEye || eye == 2)
            ++nextPoint;
    }
    // Also ends the work at once when there are no points.
    if (nextPoint >= pointCount())
        highResDone = 1;
    glColor3f(1.0f, 1.0f, 1.0f);
    return highResDone;
}

void Points::resetHighRes() {
    nextPoint = 0;
    highResDone = 0;
}

void Points::info(int argc, const char** argv) {
    if (argc > 0 && hasTexts) {
        const long index = std::strtol(argv[0], nullptr, 10);
        // An index out of range gives null, and only the generic information follows.
        if (const std::string* text = textOf(int(index)))
            if (Scene3D* scene = Scene3D::instance()) {
                scene->appendObjectInfo(*text, true);
                scene->appendObjectInfo("--- Generic Info:---", true);
            }
    }
    Object::info(argc, argv);
}
