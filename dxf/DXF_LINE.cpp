/*
 * Reads the two ends of a segment, boxes them once the record is complete, and gives the segment
 * both as direct GL calls and as plain data.
 */
#include "dxf/DXF_LINE.h"

#include <GL/gl.h>

void DXF_LINE::readOwnGroup() {
    switch (code) {
    case 10: start[0] = valueFloat(); break;
    case 20: start[1] = valueFloat(); break;
    case 30: start[2] = valueFloat(); break;
    case 11: end[0] = valueFloat(); break;
    case 21: end[1] = valueFloat(); break;
    case 31: end[2] = valueFloat(); break;
    default: break;
    }
}

void DXF_LINE::finishRead() {
    const double a[3] = {start[0], start[1], start[2]};
    const double b[3] = {end[0], end[1], end[2]};
    // A box set here lets read skip boxFromGeometry, its fallback for kinds left without one.
    box.setToPoint(a);
    box.extendToPoint(b);
}

void DXF_LINE::Draw(float, Window3D*) {
    const OwnColor own(*this);
    // LINE coordinates are world coordinates: no extrusion.
    glDisable(GL_LIGHTING);
    glBegin(GL_LINES);
    glVertex3fv(start);
    glVertex3fv(end);
    glEnd();
    glEnable(GL_LIGHTING);
}

void DXF_LINE::geometry(DXF_geometry& out) {
    DXF_primitive line;
    line.mode = GL_LINES;
    line.vertices.assign({start[0], start[1], start[2], end[0], end[1], end[2]});
    out.push_back(std::move(line));
}
