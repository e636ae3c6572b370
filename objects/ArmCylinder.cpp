/*
 * Computes the normals and both end rings of a twelve-sided drum once, then draws sides and caps
 * from them; even vertices lie at x = 0, odd ones at the far end.
 */
#include "objects/ArmCylinder.h"

#include <GL/gl.h>

#include <cmath>

ArmCylinder::ArmCylinder(float r, float l) : radius(r), length(l) {
    for (int i = 0; i < 12; ++i) {
        const double theta = 2.0 * 3.141592 * i / 12.0;
        const float s = static_cast<float>(std::sin(theta)), c = static_cast<float>(std::cos(theta));
        normals[i][0] = 0, normals[i][1] = s, normals[i][2] = c;
        vertices[2 * i][0] = 0, vertices[2 * i][1] = r * s, vertices[2 * i][2] = r * c;
        vertices[2 * i + 1][0] = l, vertices[2 * i + 1][1] = r * s, vertices[2 * i + 1][2] = r * c;
    }
}

void ArmCylinder::draw() const {
    glBegin(GL_QUAD_STRIP);
    for (int k = 0; k <= 12; ++k) {
        // Step 12 wraps to 0 and closes the seam with exactly the first pair of vertices.
        const int i = k % 12;
        glNormal3fv(normals[i]);
        glVertex3fv(vertices[2 * i]);
        glVertex3fv(vertices[2 * i + 1]);
    }
    glEnd();
    glBegin(GL_TRIANGLE_FAN);
    glNormal3f(1, 0, 0);
    glVertex3f(length, 0, 0);
    for (int k = 0; k <= 12; ++k)
        glVertex3fv(vertices[2 * (k % 12) + 1]);
    glEnd();
    glBegin(GL_TRIANGLE_FAN);
    glNormal3f(-1, 0, 0);
    glVertex3f(0, 0, 0);
    // Walked backwards, so that seen from its own outside this cap winds as the other does.
    for (int k = 12; k >= 0; --k)
        glVertex3fv(vertices[2 * (k % 12)]);
    glEnd();
}
