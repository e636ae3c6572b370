/*
 * Draws a sphere of fixed radius as a GLUT solid, with fewer slices and stacks when coarse, or as
 * the shared circle marker.
 */
#include "geodata/SphereGlyph.h"

#include <GL/freeglut.h>

#include "engine/base/GlutOnDemand.h"

SphereGlyph::SphereGlyph() : radius(1.5f) {}

SphereGlyph::SphereGlyph(float radius) : radius(radius) {}

void SphereGlyph::Draw(float detail, int markerMode) {
    glShadeModel(GL_SMOOTH);
    if (markerMode != SOLID) {
        drawMarker(markerMode, circleFill, circleOutline);
        return;
    }
    // freeglut must be initialised before glutSolidSphere; markers return earlier without it.
    GlutOnDemand::ensureStarted();
    if (detail > COARSE_DETAIL)
        glutSolidSphere(radius, 5, 6);
    else
        glutSolidSphere(radius, 20, 18);
}
