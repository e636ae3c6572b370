/*
 * Keeps the state of a steering handle and draws it with fixed-function OpenGL. The ring is
 * computed once, at construction, while colours, deflection and pick names are read afresh at each
 * draw. The deflection has two uses: draw swings the arrow by it, and updateHeading adds it up
 * over time into the heading. Tilt and heading are only kept for the owner and do not affect the
 * drawing.
 */
#include "wq/DragHandle3D.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "kelp/Selection.h"
#include "wq/HandleShape.h"

DragHandle3D::DragHandle3D(float x, float y, float z, float rx, float ry, float rz, float size,
                           bool showCone)
    : position{x, y, z}, rotation{rx, ry, rz}, size(size), shape(new HandleShape(size)),
      showCone(showCone) {
    buildRing();
}

DragHandle3D::~DragHandle3D() { delete shape; }

void DragHandle3D::setNormalColour(unsigned char r, unsigned char g, unsigned char b) {
    normalColour[0] = r;
    normalColour[1] = g;
    normalColour[2] = b;
}

void DragHandle3D::setHighlightColour(unsigned char r, unsigned char g, unsigned char b) {
    highlightColour[0] = r;
    highlightColour[1] = g;
    highlightColour[2] = b;
}

void DragHandle3D::setRingColourA(float r, float g, float b) {
    ringColourA[0] = r;
    ringColourA[1] = g;
    ringColourA[2] = b;
}

void DragHandle3D::setRingColourB(float r, float g, float b) {
    ringColourB[0] = r;
    ringColourB[1] = g;
    ringColourB[2] = b;
}

void DragHandle3D::setPickNames(short first, short second) {
    pickNames[0] = first;
    pickNames[1] = second;
}

void DragHandle3D::buildRing() {
    // Even vertices every 10 degrees, odd ones 2.5 degrees after each: the
    // strip's stripes.
    for (int i = 0; i <= 72; ++i) {
        const double a = (i % 2 == 0) ? 10.0 * i : 10.0 * (i - 1) + 5.0;
        // Theta works out at a / 2 degrees: vertices 0, 1, 2 and 3 lie at 0, 2.5, 10 and 12.5
        // degrees. Vertex 72 lands on vertex 0 and closes the strip.
        const double theta = a / 720.0 * 2.0 * M_PI;
        const float s = static_cast<float>(std::sin(theta));
        const float c = static_cast<float>(std::cos(theta));
        ringVertices[i][0] = size * s;
        ringVertices[i][1] = 0.0f;
        ringVertices[i][2] = size * c;
        // Not scaled by size, so the normals keep the unit length that lighting needs.
        ringNormals[i][0] = s;
        ringNormals[i][1] = 0.0f;
        ringNormals[i][2] = c;
    }
}

// setTilt does not clamp, so the range is certain only after a call here. From 0, d = 80 gives
// -40, held at -30.
float DragHandle3D::adjustTilt(float d) {
    tilt -= 0.5f * d;
    if (tilt < -30.0f)
        tilt = -30.0f;
    if (tilt > 90.0f)
        tilt = 90.0f;
    return tilt;
}

float DragHandle3D::updateHeading(double frameIntervalMs) {
    // A deflection of 20, a factor of 0.5 and a 40 ms frame turn the heading by 40 * 10 / 400 = 1
    // degree.
    const double next = heading + frameIntervalMs * (deflection * spinFactor) / 400.0;
    // A loop of subtractions would never end on a huge heading.
    if (!std::isfinite(next)) {
        heading = 0.0f;
        return heading;
    }
    // As repeated steps of 360 would leave it: in (0, 360] from above,
    // in [-360, 0) from below.
    double wrapped = next;
    if (wrapped > 360.0) {
        // 370 becomes 10; 720 leaves 0, which becomes 360.
        wrapped = std::fmod(wrapped, 360.0);
        if (wrapped <= 0.0)
            wrapped += 360.0;
    } else if (wrapped < -360.0) {
        wrapped = std::fmod(wrapped, 360.0);
        if (wrapped >= 0.0)
            wrapped -= 360.0;
    }
    heading = static_cast<float>(wrapped);
    return heading;
}

void DragHandle3D::draw() const {
    kelp::Selection::pushName(static_cast<GLuint>(static_cast<int>(pickNames[0])));
    kelp::Selection::pushName(static_cast<GLuint>(static_cast<int>(pickNames[1])));
    const bool lightingWasOff = !glIsEnabled(GL_LIGHTING);
    if (lightingWasOff) {
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
    }
    glShadeModel(GL_SMOOTH);
    glPushMatrix();
    glTranslatef(position[0], position[1], position[2]);
    // OpenGL applies the last call first: vertices turn about x, then y, then z.
    glRotatef(rotation[2], 0.0f, 0.0f, 1.0f);
    glRotatef(rotation[1], 0.0f, 1.0f, 0.0f);
    glRotatef(rotation[0], 1.0f, 0.0f, 0.0f);

    kelp::Selection::pushName(2);
    glPushMatrix();
    glRotatef(deflection, 0.0f, 1.0f, 0.0f);
    // The shape spans y from -20 to 0; this half turn lifts it to 0 to 20, level with the ring.
    glRotatef(180.0f, 0.0f, 0.0f, 1.0f);
    const unsigned short* colour = highlighted ? highlightColour : normalColour;
    glColor3ub(static_cast<GLubyte>(colour[0]), static_cast<GLubyte>(colour[1]),
               static_cast<GLubyte>(colour[2]));
    shape->draw();
    glPopMatrix();
    kelp::Selection::popName();

    if (showCone) {
        kelp::Selection::pushName(3);
        glColor3f(0.85f, 0.85f, 1.0f);
        glPushMatrix();
        // gluCylinder grows along +z; this turn points the tip down, to y = -50.
        glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
        // A solid cone: the mantle and its base disc.
        GLUquadric* quadric = gluNewQuadric();
        if (quadric) {
            gluQuadricNormals(quadric, GLU_SMOOTH);
            gluCylinder(quadric, 17.0, 0.0, 50.0, 12, 2);
            gluQuadricOrientation(quadric, GLU_INSIDE);
            gluDisk(quadric, 0.0, 17.0, 12, 1);
            gluDeleteQuadric(quadric);
        }
        glPopMatrix();
    }

    glShadeModel(GL_SMOOTH);
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= 72; ++i) {
        const float* c = (i % 2) ? ringColourB : ringColourA;
        glColor3f(c[0], c[1], c[2]);
        glNormal3fv(ringNormals[i]);
        glVertex3f(ringVertices[i][0], ringVertices[i][1] + 20.0f, ringVertices[i][2]);
        glVertex3fv(ringVertices[i]);
    }
    glEnd();

    // Takes off the 3 if the cone was drawn, otherwise the second pick name.
    kelp::Selection::popName();
    glPopMatrix();
    if (lightingWasOff)
        glDisable(GL_LIGHTING);
}
