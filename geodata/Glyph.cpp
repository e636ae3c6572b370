/*
 * Holds the nine glyph objects the program shares, and the mesh and marker drawing that glyph
 * classes have in common. programGlyph lends out pointers to static objects, so a caller must not
 * delete them. A cone mesh is computed once into arrays its glyph provides, then replayed by
 * drawConeFan under whatever shade model the caller has set. drawMarker replaces the solid form
 * with two bitmaps laid over each other at one raster position.
 */
#include "geodata/Glyph.h"

#include <GL/gl.h>

#include <cmath>

#include "engine/view/ToglWindow.h"
#include "geodata/GeoData.h"
#include "geodata/Cone.h"
#include "geodata/Cube.h"
#include "geodata/Cylinder.h"
#include "geodata/DoublePyramid.h"
#include "geodata/InvertedCone.h"
#include "geodata/SphereGlyph.h"

namespace {

// Built in this order during static initialisation, released at exit.
Cone coneGlyph;
Cube cubeGlyph(0.0f, 0.0f);
Cube unitCubeGlyph(1.0f, 0.0f);
Cylinder cylinderGlyph;
Cylinder unitCylinderGlyph(1.0f);
DoublePyramid diamondGlyph;
InvertedCone invertedConeGlyph;
SphereGlyph sphereGlyph;
SphereGlyph unitSphereGlyph(1.0f);

// Ordered by kind, not by construction: the unit cube is built third but sits at index 6.
Glyph* const programGlyphs[Glyph::PROGRAM_GLYPH_COUNT] = {
    &coneGlyph,         &cubeGlyph,   &cylinderGlyph,     &diamondGlyph,   &invertedConeGlyph,
    &sphereGlyph,       &unitCubeGlyph, &unitCylinderGlyph, &unitSphereGlyph};

}  // namespace

const unsigned char Glyph::circleFill[32] = {
    0x00, 0x00, 0x07, 0xe0, 0x1f, 0xf8, 0x3f, 0xfc, 0x3f, 0xfc, 0x7f, 0xfe, 0x7f, 0xfe, 0x7f, 0xfe,
    0x7f, 0xfe, 0x7f, 0xfe, 0x7f, 0xfe, 0x3f, 0xfc, 0x3f, 0xfc, 0x1f, 0xf8, 0x07, 0xe0, 0x00, 0x00};
const unsigned char Glyph::circleOutline[32] = {
    0x07, 0xe0, 0x18, 0x18, 0x20, 0x04, 0x40, 0x02, 0x40, 0x02, 0x80, 0x01, 0x80, 0x01, 0x80, 0x01,
    0x80, 0x01, 0x80, 0x01, 0x80, 0x01, 0x40, 0x02, 0x40, 0x02, 0x20, 0x04, 0x18, 0x18, 0x07, 0xe0};

Glyph* Glyph::programGlyph(int kind) {
    if (kind < 0 || kind >= PROGRAM_GLYPH_COUNT)
        return nullptr;
    return programGlyphs[kind];
}

void Glyph::shortNormal(const double normal[3], short out[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<short>(normal[i] * 32767.0);
}

void Glyph::buildConeMesh(double (*vertices)[3], short (*normals)[3], int rim, double radius,
                          double rimZ, double apexZ) {
    for (int i = 0; i < rim; ++i) {
        // The angle step is fixed, so a rim of 30 closes the circle evenly (30 x 12 = 360).
        const double theta = i * 12.0 * 3.141592 / 180.0;
        vertices[i][0] = radius * std::sin(theta);
        vertices[i][1] = radius * std::cos(theta);
        vertices[i][2] = rimZ;
    }
    vertices[rim][0] = 0;
    vertices[rim][1] = 0;
    vertices[rim][2] = apexZ;
    // Runs once all vertices are set, since a face needs the apex and the next rim point. The
    // modulo joins the last rim point back to point 0.
    for (int i = 0; i < rim; ++i) {
        double n[3];
        GeoData::triangleNormal(vertices[rim], vertices[i], vertices[(i + 1) % rim], n, 1.0f);
        shortNormal(n, normals[i]);
    }
}

void Glyph::drawConeFan(const double (*vertices)[3], const short (*normals)[3], int rim,
                        int step) {
    glBegin(GL_TRIANGLE_FAN);
    glVertex3dv(vertices[rim]);
    // With a rim of 30, step 6 visits points 0, 6, 12, 18 and 24, and the closing vertex makes
    // five faces.
    for (int i = 0; i < rim; i += step) {
        glNormal3sv(normals[i]);
        glVertex3dv(vertices[i]);
    }
    glNormal3sv(normals[0]);
    glVertex3dv(vertices[0]);
    glEnd();
}

void Glyph::drawMarker(int markerMode, const unsigned char fill[32],
                       const unsigned char outline[32]) {
    // These stay zero in MARKER mode, so the second glRasterPos3f goes back to the origin.
    float x = 0, y = 0, z = 0;
    if (markerMode == OVERLAY_MARKER) {
        // Leaves before any attribute is pushed, so there is nothing to pop or end.
        if (!ToglWindow::beginOverlayRaster(x, y, z))
            return;
    } else {
        glRasterPos3f(0, 0, 0);
    }
    // The rows are two bytes wide: the default alignment of 4 would read
    // 64 bytes out of 32.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    // The origin 8, 8 centres the 16 x 16 bitmap, and the zero advance leaves the raster position
    // in place.
    glBitmap(16, 16, 8.0f, 8.0f, 0.0f, 0.0f, fill);
    // GL_CURRENT_BIT covers the raster position as well as the colour, so the pop undoes both
    // changes.
    glPushAttrib(GL_CURRENT_BIT);
    glColor4f(0, 0, 0, 1);
    // Setting the raster position again takes the black as raster colour.
    glRasterPos3f(x, y, z);
    glBitmap(16, 16, 8.0f, 8.0f, 0.0f, 0.0f, outline);
    glPopAttrib();
    glPopClientAttrib();
    if (markerMode == OVERLAY_MARKER)
        ToglWindow::endOverlayRaster();
}
