/*
 * Reads triangle strips from a plain text file, gives their vertices normals and draws them with
 * OpenGL. readFrom fills the strips and ends with computeNormals, which has to run again whenever
 * vertices change, because drawStrip reads a normal for every vertex it draws. Draw shows the
 * whole surface, coarser as the detail value rises from 0. DrawHighRes adds the full picture one
 * strip per call, and nextStrip and highResDone hold its place until resetHighRes.
 */
#include "objects/Triangles.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>

#include "engine/base/ProgramWide.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "objects/PlainWords.h"
#include "objects/ShortNormal.h"

namespace {

ObjectTypeInfo* trianglesType = nullptr;

// The unit normal of (c - a) x (b - a), as shorts.
std::array<short, 3> stripFaceNormal(const std::array<float, 3>& a, const std::array<float, 3>& b,
                                     const std::array<float, 3>& c) {
    std::array<short, 3> out{};
    shortFaceNormal(a.data(), b.data(), c.data(), out.data());
    return out;
}

}  // namespace

Triangles::Triangles() : Object(true, 513) {}

Triangles::~Triangles() = default;

Object* Triangles::create() { return new Triangles(); }

void Triangles::registerType() {
    if (!trianglesType)
        trianglesType = ObjectTypeRegistry::registerType("Triangles", "strip", &Triangles::create,
                                                         ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* Triangles::getTypeInfo() { return trianglesType; }

// The file holds a word that is only printed, the strip count, the origin, the low and the high
// corner, then for each strip its vertex count and x, y, z triples. A header that breaks off
// leaves no strips, since they were cleared first.
int Triangles::readFrom(FILE* in) {
    strips.clear();
    nextStrip = 0;
    std::printf("Loading %s ... \n", nativeOf(getFileName()).c_str());
    std::fflush(stdout);
    PlainWords words(in);
    std::string word;
    long count = 0;
    double origin[3], low[3], high[3];
    if (!words.word(word))
        return 0;
    std::printf("%s\n", word.c_str());
    if (!words.integer(count))
        return 0;
    std::printf("Strips %ld\n", count);
    if (!words.number(origin[0]) || !words.number(origin[1]) || !words.number(origin[2]))
        return 0;
    setPosition(origin);
    for (double* corner : {low, high})
        if (!words.number(corner[0]) || !words.number(corner[1]) || !words.number(corner[2]))
            return 0;
    // The extent comes from the header and is not measured from the vertices; the time range is
    // passed back unchanged.
    bounds.set(high[1], low[1], high[0], low[0], high[2], low[2], bounds.start, bounds.end);
    // Strips and their vertices arrive one by one: the counts the file
    // claims size nothing.
    long whole = 0;
    for (long s = 0; s < count; ++s) {
        long n = 0;
        if (!words.integer(n))
            break;
        Strip strip;
        bool complete = true;
        for (long v = 0; v < n; ++v) {
            double p[3];
            if (!words.number(p[0]) || !words.number(p[1]) || !words.number(p[2])) {
                complete = false;
                break;
            }
            strip.vertices.push_back({float(p[0]), float(p[1]), float(p[2])});
        }
        strips.push_back(std::move(strip));
        // With a count of 3 and a file ending inside the second strip, two strips are kept but
        // whole stays at 1, so 1 of 3 is reported.
        if (!complete)
            break;
        ++whole;
    }
    // A strip cut short keeps its vertices but is not counted as read.
    if (whole < count)
        reportRecordsRead(whole, count, "strips");
    std::printf("\nDone loading.\n");
    std::printf("Calculating normals...");
    computeNormals();
    std::printf("Done.\n");
    std::fflush(stdout);
    return 0;
}

void Triangles::computeNormals() {
    for (Strip& strip : strips) {
        const size_t n = strip.vertices.size();
        const auto& v = strip.vertices;
        strip.normals.assign(n, std::array<short, 3>{0, 0, 0});
        // Flat shading lights a strip triangle from its last vertex, so each triangle's normal is
        // stored there. With 6 vertices, k = 0 fills normals 2 and 3, and k = 1 fills 4 and 5.
        for (size_t k = 0; 2 * k + 3 < n; ++k) {
            strip.normals[2 * k + 2] = stripFaceNormal(v[2 * k], v[2 * k + 1], v[2 * k + 2]);
            strip.normals[2 * k + 3] = stripFaceNormal(v[2 * k + 1], v[2 * k + 2], v[2 * k + 3]);
        }
        // The first pair takes the normal of the strip's first triangle.
        if (n >= 3) {
            const auto first = stripFaceNormal(v[0], v[1], v[2]);
            strip.normals[0] = first;
            strip.normals[1] = first;
        }
    }
}

int Triangles::stepFor(float detail) {
    // Detail 0 gives 1, 0.5 gives 3 and 1 gives 5. The lower limit matters for a negative detail:
    // a step of 0 would keep the loop in drawnVertices from ending.
    const int step = static_cast<int>(4.0f * detail + 1.0f);
    return step < 1 ? 1 : step;
}

std::vector<int> Triangles::drawnVertices(int vertexCount, int step) {
    std::vector<int> drawn;
    // k counts pairs, so both edges of the strip skip alike: 10 vertices at step 2 give 0, 1, 4,
    // 5, 8, 9.
    for (int k = 0; k < vertexCount / 2; k += step) {
        drawn.push_back(2 * k);
        drawn.push_back(2 * k + 1);
    }
    return drawn;
}

void Triangles::drawStrip(int index, int step) {
    const Strip& strip = strips[size_t(index)];
    glColor3f(1.0f, 1.0f, 0.0f);
    glBegin(GL_TRIANGLE_STRIP);
    for (int i : drawnVertices(static_cast<int>(strip.vertices.size()), step)) {
        glNormal3sv(strip.normals[size_t(i)].data());
        glVertex3fv(strip.vertices[size_t(i)].data());
    }
    glEnd();
}

void Triangles::Draw(float detail, Window3D* window) {
    glShadeModel(GL_FLAT);
    // A pick finds every triangle the refined picture shows (a strip of
    // four vertices drawn coarsely has none).
    const int step = isDrawingForPick() ? 1 : stepFor(detail);
    for (int i = 0; i < stripCount(); ++i)
        drawStrip(i, step);
}

int Triangles::DrawHighRes(int eye, Window3D* window) {
    if (highResDone)
        return highResDone;
    glShadeModel(GL_FLAT);
    // Only the dominant eye or eye 2 moves on to the next strip; a call for the other eye draws
    // the strip at nextStrip and leaves it in place. With no strips the first call already reports
    // done.
    if (nextStrip < stripCount()) {
        drawStrip(nextStrip, 1);
        if (eye == dominantEye || eye == 2)
            ++nextStrip;
    }
    if (nextStrip >= stripCount())
        highResDone = 1;
    return highResDone;
}

void Triangles::resetHighRes() {
    nextStrip = 0;
    highResDone = 0;
}
