/*
 * Computes a box's eight corners once and draws its six faces from them; even corners lie at z = a
 * and odd ones at -a, an order both primitives in draw() depend on.
 */
#include "objects/ArmBox.h"

#include <GL/gl.h>

ArmBox::ArmBox(float a, float b, float length)
    : corners{{0, -b, a}, {0, -b, -a}, {0, b, a}, {0, b, -a},
              {length, b, a}, {length, b, -a}, {length, -b, a}, {length, -b, -a}} {}

void ArmBox::draw() const {
    glShadeModel(GL_FLAT);
    glBegin(GL_QUAD_STRIP);
    glNormal3f(-1, 0, 0);
    for (int i = 0; i < 4; ++i)
        glVertex3fv(corners[i]);
    // With flat shading a strip's quad takes the normal current at its last vertex, so each normal
    // precedes the pair that completes its face.
    glNormal3f(0, 1, 0);
    glVertex3fv(corners[4]);
    glVertex3fv(corners[5]);
    glNormal3f(1, 0, 0);
    glVertex3fv(corners[6]);
    glVertex3fv(corners[7]);
    glNormal3f(0, -1, 0);
    glVertex3fv(corners[0]);
    glVertex3fv(corners[1]);
    glEnd();
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glVertex3fv(corners[0]);
    glVertex3fv(corners[2]);
    glVertex3fv(corners[4]);
    glVertex3fv(corners[6]);
    glNormal3f(0, 0, -1);
    glVertex3fv(corners[1]);
    glVertex3fv(corners[3]);
    glVertex3fv(corners[5]);
    glVertex3fv(corners[7]);
    glEnd();
    glShadeModel(GL_SMOOTH);
}
