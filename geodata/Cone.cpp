/*
 * Builds a cone's rim, apex and normals once, on construction, and draws them as a shaded fan or,
 * in the marker modes, as one of two bitmaps.
 */
#include "geodata/Cone.h"

#include <GL/gl.h>

namespace {
const unsigned char coneFill[32] = {
    0x00, 0x00, 0x00, 0x00, 0x3f, 0xfe, 0x1f, 0xfc, 0x1f, 0xfc, 0x0f, 0xf8, 0x0f, 0xf8, 0x07, 0xf0,
    0x07, 0xf0, 0x03, 0xe0, 0x03, 0xe0, 0x01, 0xc0, 0x01, 0xc0, 0x00, 0x80, 0x00, 0x80, 0x00, 0x00};
const unsigned char coneOutline[32] = {
    0x00, 0x00, 0x7f, 0xff, 0x40, 0x01, 0x20, 0x02, 0x20, 0x02, 0x10, 0x04, 0x10, 0x04, 0x08, 0x08,
    0x08, 0x08, 0x04, 0x10, 0x04, 0x10, 0x02, 0x20, 0x02, 0x20, 0x01, 0x40, 0x01, 0x40, 0x00, 0x80};
}  // namespace

Cone::Cone() : Cone(2.0f, 0.5f, true) {}

// The extra vertex beyond the rim is the apex.
Cone::Cone(float radius, float heightFactor, bool flat)
    : vertices(new double[RIM + 1][3]), normals(new short[RIM][3]), flat(flat), radius(radius),
      heightFactor(heightFactor) {
    build();
}

Cone::~Cone() {
    delete[] vertices;
    delete[] normals;
}

void Cone::build() {
    const double r = radius;
    const double h = heightFactor;
    // Radius 2 with factor 0.5 runs from z = -1 to z = 1.
    buildConeMesh(vertices, normals, RIM, r, -h * r, h * r);
}

void Cone::Draw(float detail, int markerMode) {
    glShadeModel(flat ? GL_FLAT : GL_SMOOTH);
    if (markerMode != SOLID) {
        drawMarker(markerMode, coneFill, coneOutline);
        return;
    }
    // Coarse drawing takes every sixth rim point, 5 of the 30.
    const int step = detail > COARSE_DETAIL ? 6 : 1;
    drawConeFan(vertices, normals, RIM, step);
}
