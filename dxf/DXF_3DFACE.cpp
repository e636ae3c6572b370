/*
 * Collects the corners of a face from its groups, completes them once reading ends, and emits the
 * face as one quad, either straight to OpenGL or as a primitive. Draw and geometry both rely on
 * finishRead having filled the fourth corner and the normal.
 */
#include "dxf/DXF_3DFACE.h"

#include <GL/gl.h>

#include "dxf/DXF_geometryMath.h"

void DXF_3DFACE::readOwnGroup() {
    // The last digit of the code picks the corner and the tens pick the axis: 21 is the y of
    // corners[1].
    if (code >= 10 && code <= 13) {
        corners[code - 10][0] = valueFloat();
        if (code == 13)
            hasFourthCorner = 1;
    } else if (code >= 20 && code <= 23) {
        corners[code - 20][1] = valueFloat();
    } else if (code >= 30 && code <= 33) {
        corners[code - 30][2] = valueFloat();
    }
}

void DXF_3DFACE::finishRead() {
    // Without a fourth corner the face is the triangle of the first three
    // (DXF writes a triangle with its third corner repeated).
    if (!hasFourthCorner)
        for (int i = 0; i < 3; ++i)
            corners[3][i] = corners[2][i];
    // Two edges of the first three corners give the normal, so a fourth corner out of their plane
    // does not change it.
    float a[3], b[3];
    for (int i = 0; i < 3; ++i) {
        a[i] = corners[0][i] - corners[1][i];
        b[i] = corners[1][i] - corners[2][i];
    }
    dxfmath::unitNormal(a, b, normal);
    const int count = hasFourthCorner ? 4 : 3;
    for (int c = 0; c < count; ++c) {
        const double point[3] = {corners[c][0], corners[c][1], corners[c][2]};
        if (c == 0)
            box.setToPoint(point);
        else
            box.extendToPoint(point);
    }
}

void DXF_3DFACE::Draw(float, Window3D*) {
    // A face takes the colour in force: its layer's.
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    glBegin(GL_QUADS);
    glNormal3fv(normal);
    for (const float* corner : corners)
        glVertex3fv(corner);
    glEnd();
    // The light model is global OpenGL state, so it is set back for whatever is drawn next.
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
}

void DXF_3DFACE::geometry(DXF_geometry& out) {
    DXF_primitive quad;
    quad.mode = GL_QUADS;
    for (const float* corner : corners) {
        quad.vertices.insert(quad.vertices.end(), corner, corner + 3);
        quad.normals.insert(quad.normals.end(), normal, normal + 3);
    }
    out.push_back(std::move(quad));
}
