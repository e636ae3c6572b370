/*
 * Reads a palette, an origin and a list of coloured points from a text stream and draws a
 * tetrahedron at each point. The one marker shape is worked out in the constructor and reused for
 * each point by a translation, so readFrom only fills positions and colours, two lists that must
 * keep the same length. Draw paints the whole list at once; DrawHighRes paints one marker a call
 * and carries its place in nextMarker, which readFrom, Draw and resetHighRes set back to the
 * start.
 */
#include "objects/Tetras.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/base/ProgramWide.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "objects/PlainWords.h"
#include "objects/ShortNormal.h"

namespace {

ObjectTypeInfo* tetrasType = nullptr;

}  // namespace

Tetras::Tetras() : Object(true, 513) { buildMarker(); }

Tetras::~Tetras() = default;

Object* Tetras::create() { return new Tetras(); }

void Tetras::registerType() {
    if (!tetrasType)
        tetrasType = ObjectTypeRegistry::registerType("Tetras", "tetra", &Tetras::create,
                                                      ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* Tetras::getTypeInfo() { return tetrasType; }

// The base corners lie 120 degrees apart on a circle of radius 300 at z = -150, and the apex at z
// = 300: corner 0 comes out at (0, 300, -150) and corner 1 at about (259.8, -150, -150).
void Tetras::buildMarker() {
    const double r = 300.0, pi = 3.1415926536;
    for (int i = 0; i < 3; ++i) {
        const double a = i * 120.0 * pi / 180.0;
        corner[i][0] = static_cast<float>(r * std::sin(a));
        corner[i][1] = static_cast<float>(r * std::cos(a));
        corner[i][2] = static_cast<float>(-0.5 * r);
    }
    corner[3][0] = corner[3][1] = 0.0f;
    corner[3][2] = static_cast<float>(r);
    for (int i = 0; i < 3; ++i)
        shortFaceNormal(corner[3], corner[i], corner[(i + 1) % 3], faceNormals[i]);
}

int Tetras::readFrom(FILE* in) {
    positions.clear();
    colours.clear();
    nextMarker = 0;
    PlainWords words(in);
    std::string word;
    if (!words.word(word))
        return 0;
    std::printf("%s\n", word.c_str());
    // A palette cut short ends the reading with no markers, since the positions were cleared
    // first.
    for (int i = 0; i < PALETTE_SIZE; ++i) {
        double rgb[3];
        if (!words.number(rgb[0]) || !words.number(rgb[1]) || !words.number(rgb[2]))
            return 0;
        for (int k = 0; k < 3; ++k)
            palette[i][k] = static_cast<float>(rgb[k]);
        std::printf("pal0 %d %f\n", i, palette[i][0]);
        for (int k = 0; k < 3; ++k)
            std::printf("palette[iii][%d] %d %f\n", k, i, palette[i][k]);
    }
    long count = 0;
    if (!words.integer(count))
        return 0;
    std::printf("Points %ld\n", count);
    double origin[3];
    if (!words.number(origin[0]) || !words.number(origin[1]) || !words.number(origin[2]))
        return 0;
    setPosition(origin);
    // A record that cannot be read ends the loop but keeps those before it. Both lists grow
    // together, and only once the four numbers are in, so they stay the same length.
    for (long i = 0; i < count; ++i) {
        double p[3];
        long index = 0;
        if (!words.number(p[0]) || !words.number(p[1]) || !words.number(p[2]) || !words.integer(index))
            break;
        if (i < 66)
            std::printf("i=, colors[i]= %ld %ld\n", i, index);
        positions.push_back({float(p[0]), float(p[1]), float(p[2])});
        // An index outside the palette has no colour: it takes the nearest.
        colours.push_back(static_cast<int>(std::clamp(index, 0L, long(PALETTE_SIZE - 1))));
    }
    if (long(positions.size()) < count)
        reportRecordsRead(long(positions.size()), count, "tetrahedra");
    std::printf("\nDone loading.\n");
    std::fflush(stdout);
    return 0;
}

void Tetras::drawMarker() {
    glDisable(GL_LIGHTING);
    glBegin(GL_TRIANGLE_FAN);
    glVertex3fv(corner[3]);
    for (int i = 0; i < 3; ++i) {
        glNormal3sv(faceNormals[i]);
        glVertex3fv(corner[i]);
    }
    glNormal3sv(faceNormals[0]);
    glVertex3fv(corner[0]);
    glEnd();
    glBegin(GL_TRIANGLES);
    glVertex3fv(corner[2]);
    glVertex3fv(corner[1]);
    glVertex3fv(corner[0]);
    glEnd();
    glEnable(GL_LIGHTING);
}

void Tetras::drawOne(int i) {
    if (!depthEnabled) {
        glEnable(GL_DEPTH_TEST);
        depthEnabled = true;
    }
    glPushMatrix();
    const auto& p = positions[size_t(i)];
    glTranslatef(p[0], p[1], p[2]);
    glColor3fv(palette[colours[size_t(i)]]);
    drawMarker();
    glPopMatrix();
}

void Tetras::Draw(float detail, Window3D* window) {
    glShadeModel(GL_FLAT);
    for (int i = 0; i < markerCount(); ++i)
        drawOne(i);
    nextMarker = 0;
    highResDone = 0;
    glColor3f(1.0f, 1.0f, 1.0f);
}

int Tetras::DrawHighRes(int eye, Window3D* window) {
    glDisable(GL_LIGHTING);
    glShadeModel(GL_FLAT);
    // The place moves on only when the call is for the dominant eye or for eye 2, so a call for
    // the other eye draws the current marker without using up its turn. With 5 markers, the call
    // that takes nextMarker from 4 to 5 also answers done.
    if (!highResDone && nextMarker < markerCount()) {
        drawOne(nextMarker);
        if (eye == dominantEye || eye == 2)
            ++nextMarker;
    }
    if (nextMarker >= markerCount())
        highResDone = 1;
    glColor3f(1.0f, 1.0f, 1.0f);
    glEnable(GL_LIGHTING);
    return highResDone;
}

void Tetras::resetHighRes() {
    nextMarker = 0;
    highResDone = 0;
}
