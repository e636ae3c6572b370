/*
 * Computes the eight corners of a box once and draws them as a strip of four sides and a top quad,
 * or as a bitmap in the marker modes.
 */
#include "geodata/Cube.h"

#include <GL/gl.h>

namespace {
const unsigned char cubeFill[32] = {
    0x00, 0x00, 0x00, 0x00, 0x7f, 0xfe, 0x7f, 0xfe, 0x7f, 0xfe, 0x7f, 0xfe, 0x7f, 0xfe, 0x7f, 0xfe,
    0x7f, 0xfe, 0x7f, 0xfe, 0x7f, 0xfe, 0x7f, 0xfe, 0x7f, 0xfe, 0x7f, 0xfe, 0x7f, 0xfe, 0x00, 0x00};
const unsigned char cubeOutline[32] = {
    0x00, 0x00, 0x7f, 0xff, 0x80, 0x01, 0x80, 0x01, 0x80, 0x01, 0x80, 0x01, 0x80, 0x01, 0x80, 0x01,
    0x80, 0x01, 0x80, 0x01, 0x80, 0x01, 0x80, 0x01, 0x80, 0x01, 0x80, 0x01, 0x80, 0x01, 0x7f, 0xff};
}  // namespace

// The size is a half-width but the height is a full one: Cube(3, 4) spans 6 by 6 by 4.
Cube::Cube(float size, float height) {
    float a = 1.3f, c = 1.3f;
    if (size != 0.0f) {
        a = size;
        c = height == 0.0f ? size : height / 2.0f;
    }
    // Even corners are at the top, odd ones below them, and the pairs go round the box. Draw
    // relies on this order.
    const float layout[8][3] = {{-a, -a, c}, {-a, -a, -c}, {-a, a, c}, {-a, a, -c},
                                {a, a, c},   {a, a, -c},   {a, -a, c}, {a, -a, -c}};
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k)
            corners[i][k] = layout[i][k];
}

void Cube::Draw(float detail, int markerMode) {
    if (markerMode != SOLID) {
        drawMarker(markerMode, cubeFill, cubeOutline);
        return;
    }
    glShadeModel(GL_FLAT);
    glBegin(GL_QUAD_STRIP);
    glNormal3f(-1, 0, 0);
    glVertex3fv(corners[0]);
    glVertex3fv(corners[1]);
    glVertex3fv(corners[2]);
    glVertex3fv(corners[3]);
    glNormal3f(0, 1, 0);
    glVertex3fv(corners[4]);
    glVertex3fv(corners[5]);
    glNormal3f(1, 0, 0);
    glVertex3fv(corners[6]);
    glVertex3fv(corners[7]);
    glNormal3f(0, -1, 0);
    // The first pair again closes the fourth side.
    glVertex3fv(corners[0]);
    glVertex3fv(corners[1]);
    glEnd();
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    // The even corners alone make the top.
    glVertex3fv(corners[0]);
    glVertex3fv(corners[2]);
    glVertex3fv(corners[4]);
    glVertex3fv(corners[6]);
    glEnd();
}
