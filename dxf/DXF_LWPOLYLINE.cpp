/*
 * Collects x, y pairs in one flat list as the groups arrive and turns them into a strip or loop at
 * a single elevation. Reading keeps the list at an even length, on which the drawing loops and the
 * point count rely. Draw applies the extrusion, while geometry gives the points before it.
 */
#include "dxf/DXF_LWPOLYLINE.h"

#include <GL/gl.h>

void DXF_LWPOLYLINE::readOwnGroup() {
    switch (code) {
    case 90:
        declaredCount = valueInt();
        // A negative count would turn huge in size_t. A count of 1000000 reserves only 131072
        // floats.
        if (declaredCount > 0)
            xy.reserve(2 * static_cast<size_t>(declaredCount < maxReserved ? declaredCount
                                                                          : maxReserved));
        break;
    case 10:
        // An x starts the next vertex.
        xy.push_back(valueFloat());
        // A y of 0 holds the place until group 20 overwrites it.
        xy.push_back(0.0f);
        break;
    case 20:
        if (xy.empty()) {
            // A y before any x: a vertex at x 0.
            xy.push_back(0.0f);
            xy.push_back(0.0f);
        }
        // The y of the latest vertex.
        xy.back() = valueFloat();
        break;
    case 38: elevation = valueFloat(); break;
    case 70: flags = valueInt(); break;
    default: break;
    }
}

void DXF_LWPOLYLINE::Draw(float, Window3D*) {
    const OwnColor own(*this);
    glPushMatrix();
    applyExtrusion();
    glDisable(GL_LIGHTING);
    glBegin(isClosed() ? GL_LINE_LOOP : GL_LINE_STRIP);
    for (size_t i = 0; i + 1 < xy.size(); i += 2)
        glVertex3f(xy[i], xy[i + 1], elevation);
    glEnd();
    glEnable(GL_LIGHTING);
    glPopMatrix();
}

void DXF_LWPOLYLINE::geometry(DXF_geometry& out) {
    DXF_primitive line;
    line.mode = isClosed() ? GL_LINE_LOOP : GL_LINE_STRIP;
    for (size_t i = 0; i + 1 < xy.size(); i += 2)
        line.vertices.insert(line.vertices.end(), {xy[i], xy[i + 1], elevation});
    out.push_back(std::move(line));
}
