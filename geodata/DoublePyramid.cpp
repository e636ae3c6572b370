/*
 * Draws a diamond glyph, either as a two-dimensional marker or as lit solid geometry. The
 * constructor fixes six corners: the apexes at 0 and 5, and the shared square ring at 1 to 4. Draw
 * hands any mode but SOLID to drawMarker with the two bit patterns; otherwise it sends one
 * triangle fan per half.
 */
#include "geodata/DoublePyramid.h"

#include <GL/gl.h>

#include <initializer_list>

namespace {
const unsigned char diamondFill[32] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x01, 0xc0, 0x03, 0xe0, 0x07, 0xf0, 0x0f, 0xf8, 0x1f, 0xfc,
    0x3f, 0xfe, 0x1f, 0xfc, 0x0f, 0xf8, 0x07, 0xf0, 0x03, 0xe0, 0x01, 0xc0, 0x00, 0x80, 0x00, 0x00};
const unsigned char diamondOutline[32] = {
    0x00, 0x00, 0x00, 0x80, 0x01, 0x40, 0x02, 0x20, 0x04, 0x10, 0x08, 0x08, 0x10, 0x04, 0x20, 0x02,
    0x40, 0x01, 0x20, 0x02, 0x10, 0x04, 0x08, 0x08, 0x04, 0x10, 0x02, 0x20, 0x01, 0x40, 0x00, 0x80};
}  // namespace

DoublePyramid::DoublePyramid()
    : vertices{{0, 0, 1.69f},     {-1.3f, -1.3f, 0}, {-1.3f, 1.3f, 0},
               {1.3f, 1.3f, 0},  {1.3f, -1.3f, 0},  {0, 0, -1.69f}} {}

void DoublePyramid::Draw(float detail, int markerMode) {
    glShadeModel(GL_FLAT);
    if (markerMode != SOLID) {
        drawMarker(markerMode, diamondFill, diamondOutline);
        return;
    }
    // Under flat shading each face takes the normal current at its last
    // vertex.
    for (const float nz : {0.8f, -0.8f}) {
        glBegin(GL_TRIANGLE_FAN);
        // Vertex 2 ends the first triangle, so its normal is set before the apex; the repeated
        // vertex 1 closes the ring.
        glNormal3f(-0.6f, 0, nz);
        glVertex3fv(vertices[nz > 0 ? 0 : 5]);
        glVertex3fv(vertices[1]);
        glVertex3fv(vertices[2]);
        glNormal3f(0, 0.6f, nz);
        glVertex3fv(vertices[3]);
        glNormal3f(0.6f, 0, nz);
        glVertex3fv(vertices[4]);
        glNormal3f(0, -0.6f, nz);
        glVertex3fv(vertices[1]);
        glEnd();
    }
}
