/*
 * Computes a downward-pointing cone once in the constructor and replays it on each Draw, as a fan
 * or as marker bitmaps. The object owns both arrays until its destructor frees them, and since
 * Glyph forbids copying they have a single owner. The fan code expects the apex behind the rim
 * points, at index RIM.
 */
#include "geodata/InvertedCone.h"

#include <GL/gl.h>

#include <cmath>

#include "geodata/GeoData.h"

namespace {
const unsigned char invertedFill[32] = {
    0x00, 0x00, 0x00, 0x80, 0x00, 0x80, 0x01, 0xc0, 0x01, 0xc0, 0x03, 0xe0, 0x03, 0xe0, 0x07, 0xf0,
    0x07, 0xf0, 0x0f, 0xf8, 0x0f, 0xf8, 0x1f, 0xfc, 0x1f, 0xfc, 0x3f, 0xfe, 0x00, 0x00, 0x00, 0x00};
const unsigned char invertedOutline[32] = {
    0x00, 0x80, 0x01, 0x40, 0x01, 0x40, 0x02, 0x20, 0x02, 0x20, 0x04, 0x10, 0x04, 0x10, 0x08, 0x08,
    0x08, 0x08, 0x10, 0x04, 0x10, 0x04, 0x20, 0x02, 0x20, 0x02, 0x40, 0x01, 0x7f, 0xff, 0x00, 0x00};
constexpr double meshRadius = 2.0;
}  // namespace

InvertedCone::InvertedCone() : vertices(new double[RIM + 1][3]), normals(new short[RIM][3]) {
    for (int i = 0; i < RIM; ++i) {
        const double theta = i * 12.0 * 3.141592 / 180.0;
        vertices[i][0] = meshRadius * std::sin(theta);
        vertices[i][1] = meshRadius * std::cos(theta);
        vertices[i][2] = 0.5 * meshRadius;
    }
    vertices[RIM][0] = 0;
    vertices[RIM][1] = 0;
    vertices[RIM][2] = -0.5 * meshRadius;
    for (int i = 0; i < RIM; ++i) {
        double n[3];
        GeoData::triangleNormal(vertices[RIM], vertices[i], vertices[(i + 1) % RIM], n, 1.0f);
        shortNormal(n, normals[i]);
    }
}

InvertedCone::~InvertedCone() {
    delete[] vertices;
    delete[] normals;
}

void InvertedCone::Draw(float detail, int markerMode) {
    // This shade model stays set after the call.
    glShadeModel(GL_FLAT);
    if (markerMode != SOLID) {
        drawMarker(markerMode, invertedFill, invertedOutline);
        return;
    }
    // The coarse form has 30 / 6 = 5 faces, the full one 30. A detail of exactly COARSE_DETAIL
    // still gets the full one.
    const int step = detail > COARSE_DETAIL ? 6 : 1;
    drawConeFan(vertices, normals, RIM, step);
}
