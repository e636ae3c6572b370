#include "s57/S57_sounding.h"

#include <GL/gl.h>
#include <ogr_core.h>

#include <cmath>
#include <cstdio>

#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/view/ToglWindow.h"
#include "s57/S57Types.h"

namespace {
const bool soundingProvided = (S57Types::sounding.provide(&S57_sounding::create), true);
}

S57_sounding::S57_sounding() { pointSize = 3.0; }

Object* S57_sounding::create() { return new S57_sounding(); }

ObjectTypeInfo* S57_sounding::getTypeInfo() { return S57Types::sounding.getTypeInfo(); }

void S57_sounding::depthLabel(double depth, std::string& metres, std::string& tenths) {
    metres.clear();
    tenths.clear();
    const double scaled = depth * 10.0;
    if (!std::isfinite(scaled))
        return;
    // Decimetres truncated toward zero; the nudge keeps 2.3 m from reading
    // as 22.999... decimetres.
    const double decimetres = std::trunc(scaled + std::copysign(1e-9, scaled));
    // A drying height keeps its sign above -1 m too ("-0" and 8 for
    // -0.8 m), as from -1 m down: it must never read as a depth. Less than
    // a decimetre either way reads as 0.
    double whole = std::trunc(decimetres / 10.0);
    if (decimetres == 0.0)
        whole = 0.0;
    const int digit = static_cast<int>(std::fabs(std::fmod(decimetres, 10.0)));
    const int length = std::snprintf(nullptr, 0, "%4.0f", whole);
    if (length <= 0)
        return;
    metres.resize(static_cast<size_t>(length) + 1);
    std::snprintf(metres.data(), metres.size(), "%4.0f", whole);
    metres.resize(static_cast<size_t>(length));
    tenths = std::string(1, static_cast<char>('0' + digit % 10));
}

void S57_sounding::readAttributes(OGRFeature& feature, const S57ObjectClass& row, int index) {
    S57_object::readAttributes(feature, row, index);
    labels.assign(points.size(), std::string());
    tenths.assign(points.size(), std::string());
    // Widths need GLUT's fonts, hence a display: measured at the first draw.
    labelWidths.clear();
    if (points.empty())
        return;
    // The vertices are relative to the first sounding, which is the
    // object's position: depth is the negated sum.
    const double base = getPositionAxis(2);
    for (size_t i = 0; i < points.size(); ++i) {
        const double depth = -(base + points[i][2]);
        depthLabel(depth, labels[i], tenths[i]);
    }
}

void S57_sounding::Draw(float, Window3D*) {
    if (points.empty())
        return;
    if (labelWidths.size() != labels.size()) {
        labelWidths.assign(labels.size(), 0);
        for (size_t i = 0; i < labels.size(); ++i)
            if (!labels[i].empty())
                labelWidths[i] = ToglWindow::getBitmapStringWidth(labels[i].c_str(), 7);
    }
    glDisable(GL_LIGHTING);
    glColor3fv(color);
    for (size_t i = 0; i < points.size(); ++i) {
        if (labels[i].empty())
            continue;
        const float x = static_cast<float>(points[i][0]);
        const float y = static_cast<float>(points[i][1]);
        const float z = static_cast<float>(points[i][2]);
        ToglWindow::drawString(x, y, z, labels[i].c_str(), 1, 7, -8, 0);
        ToglWindow::drawString(x, y, z, tenths[i].c_str(), 1, 6, labelWidths[i] - 8, -8);
    }
    glPointSize(static_cast<GLfloat>(pointSize));
    glBegin(GL_POINTS);
    for (const Point& p : points)
        glVertex3d(p[0], p[1], p[2]);
    glEnd();
    glEnable(GL_LIGHTING);
}
