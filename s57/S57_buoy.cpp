/*
 * Draws a buoy as one of nine shared symbols, chosen by the shape code read from the feature.
 * Drawing first derives a size factor from the view scale, falling back to the plain feature when
 * there is no view or the factor is too large, then sets the height from the tide and picks a
 * solid or marker form from pitch and distance. The name is added last, in the same matrix, and
 * the lighting state is put back.
 */
#include "s57/S57_buoy.h"

#include <GL/gl.h>

#include <cmath>
#include <limits>
#include <memory>

#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"
#include "engine/view/ToglWindow.h"
#include "engine/view/Window3D.h"
#include "engine/base/ProgramWide.h"
#include "geodata/Cone.h"
#include "geodata/Cube.h"
#include "geodata/Cylinder.h"
#include "geodata/SphereGlyph.h"
#include "objects/DynamicTides.h"
#include "s57/S57Types.h"

namespace {
const bool buoyProvided = (S57Types::buoy.provide(&S57_buoy::create), true);

// One symbol per BOYSHP code, shared by every buoy of every chart.
const std::unique_ptr<Glyph> buoyGlyphs[9] = {
    std::make_unique<Cube>(1.0f, 0.0f),          std::make_unique<Cone>(1.3f, 1.0f, false),
    std::make_unique<Cylinder>(1.0f),            std::make_unique<SphereGlyph>(1.0f),
    std::make_unique<Cube>(1.0f, 2.0f),          std::make_unique<Cylinder>(1.0f, 3.0f, 0.0f),
    std::make_unique<Cylinder>(1.0f, 2.0f, 90.0f), std::make_unique<Cylinder>(3.0f, 1.5f, 0.0f),
    std::make_unique<Cone>(1.0f, 2.0f, false)};
}  // namespace

const char* const s57BuoyShapeNames[9] = {"Unknown",
                                          "Conical (nun, ogival)",
                                          "Can (cylindrical)",
                                          "Spherical",
                                          "Pillar",
                                          "Spar (spindle)",
                                          "Barrel (tun)",
                                          "Super-buoy (very large)",
                                          "Ice buoy (shuttle-shaped)"};

S57_buoy::S57_buoy() {
    pointSize = 3.0;
    shape = 0;
}

Object* S57_buoy::create() { return new S57_buoy(); }

ObjectTypeInfo* S57_buoy::getTypeInfo() { return S57Types::buoy.getTypeInfo(); }

Glyph* S57_buoy::glyphFor(int code) {
    // Both ends are tested because the code comes from the chart: 9 or -1 selects entry 0 instead
    // of reading outside the array.
    return code >= 0 && code <= 8 ? buoyGlyphs[code].get() : buoyGlyphs[0].get();
}

void S57_buoy::readAttributes(OGRFeature& feature, const S57ObjectClass& row, int index) {
    S57_beacon::readAttributes(feature, row, index);
    // A missing BOYSHP reads as 0, which draws the cube and adds no shape line.
    shape = fieldInt(feature, "BOYSHP");
}

void S57_buoy::shapeInfo(std::vector<std::string>& lines) {
    std::string purpose;
    if (purposeText(purpose))
        lines.push_back(purpose);
    if (shape >= 1 && shape <= 8)
        lines.push_back("Shape:\t" + std::string(s57BuoyShapeNames[shape]) + "\n");
}

void S57_buoy::Draw(float detail, Window3D* window) {
    PosableStateBase* view = window ? window->getPoseState() : nullptr;
    if (!view) {
        S57_object::Draw(detail, window);
        return;
    }
    const double viewScale = view->getScale(PoseMask::CURRENT | PoseMask::SCALE);
    float k = static_cast<float>(0.0025 / viewScale);
    // Negated so that a NaN factor also takes the plain path. A scale of 0.001 gives 2.5; positive
    // scales below 0.000025 give more than 100.
    if (!(k <= 100.0f)) {
        S57_object::Draw(detail, window);
        return;
    }
    // What follows the buoy finds lighting as it was before.
    const GLboolean litBefore = glIsEnabled(GL_LIGHTING);
    glColor3fv(color);
    glPushMatrix();
    double p[3];
    copyPosition(p);
    if (DynamicTides* tides = getDefaultTides()) {
        const float tide = tides->getTide(p[0], p[1], std::numeric_limits<double>::quiet_NaN());
        // A tide that is not finite counts as 0, since a NaN here would spoil the whole matrix.
        glTranslated(0.0, 0.0, 1.0 + (std::isfinite(tide) ? tide : 0.0f));
    }
    if (k > 1.0f) {
        // The root slows growth without a jump at 20: a factor of 36 becomes 24.
        if (k > 20.0f)
            k = 20.0f + std::sqrt(k - 20.0f);
        glScalef(k, k, k);
    }
    const double* angles = view->getAngles(PoseMask::CURRENT | PoseMask::ORIENTATION);
    const double pitch = angles ? angles[0] : 0.0;
    const double* viewAt = view->getPosition(PoseMask::CURRENT | PoseMask::POSITION);
    const double dx = viewAt ? p[0] - viewAt[0] : 0.0;
    const double dy = viewAt ? p[1] - viewAt[1] : 0.0;
    // The distance test compares squares: 2500 is 50 units, so offsets of 30 and 40 are just not
    // far.
    const bool far = (pitch > 75.0 && k > 1.0f) || dx * dx + dy * dy > 2500.0;
    Glyph* glyph = glyphFor(shape);
    bool overlay = false;
    if (far) {
        glDisable(GL_LIGHTING);
        overlay = pitch >= 25.0;
        glyph->Draw(detail, overlay ? Glyph::OVERLAY_MARKER : Glyph::MARKER);
    } else {
        glEnable(GL_LIGHTING);
        glyph->Draw(detail, Glyph::SOLID);
    }
    glDisable(GL_LIGHTING);
    glBegin(GL_LINES);
    glVertex3d(0.0, 0.0, 0.0);
    glVertex3d(0.0, 0.0, -(std::fabs(p[2]) + 10.0));
    glEnd();
    bool labelled = selected;
    double px = 0.0, py = 0.0;
    // The radius is 30 times k, so the pointer's reach grows with the symbol: 60 units at k 2. A
    // selected buoy skips the pointer query.
    if (!labelled && window->pointerAtHeight(px, py, p[2]))
        labelled = (px - p[0]) * (px - p[0]) + (py - p[1]) * (py - p[1]) < 900.0 * k * k;
    if (labelled) {
        glColor4f(1.0f, 1.0f, 1.0f, 0.7f);
        const std::string name = getName();
        ToglWindow::drawString(0.0f, 0.0f, static_cast<float>(p[2] + 3.0), name.c_str(), 1, 6, 0, 0,
                               overlay);
    }
    glPopMatrix();
    if (litBefore)
        glEnable(GL_LIGHTING);
    else
        glDisable(GL_LIGHTING);
}
