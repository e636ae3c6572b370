/*
 * Computes bottom and top rim points in pairs with a shared outward normal, then draws them as a
 * side strip and a top fan, or as a circle bitmap in the marker modes.
 */
#include "geodata/Cylinder.h"

#include <GL/gl.h>

#include <cmath>

Cylinder::Cylinder() : Cylinder(1.4f, 1.0f, 0.0f) {}

Cylinder::Cylinder(float radius) : Cylinder(radius, 1.0f, 0.0f) {}

Cylinder::Cylinder(float radius, float heightFactor, float tilt)
    : vertices(new float[VERTICES][3]), normals(new short[VERTICES][3]), radius(radius),
      heightFactor(heightFactor), tilt(tilt) {
    for (int i = 0; i < VERTICES / 2; ++i) {
        // Steps of 12 degrees, starting on the y axis: i = 0 gives (0, r).
        const double theta = 2.0 * 3.141592 * i / 30.0;
        const float s = static_cast<float>(std::sin(theta));
        const float c = static_cast<float>(std::cos(theta));
        float* bottom = vertices[2 * i];
        float* top = vertices[2 * i + 1];
        bottom[0] = top[0] = radius * s;
        bottom[1] = top[1] = radius * c;
        bottom[2] = -radius * heightFactor;
        top[2] = radius * heightFactor;
        const double unit[3] = {std::sin(theta), std::cos(theta), 0.0};
        shortNormal(unit, normals[2 * i]);
        shortNormal(unit, normals[2 * i + 1]);
    }
}

Cylinder::~Cylinder() {
    delete[] vertices;
    delete[] normals;
}

void Cylinder::Draw(float detail, int markerMode) {
    glShadeModel(GL_SMOOTH);
    if (markerMode != SOLID) {
        drawMarker(markerMode, circleFill, circleOutline);
        return;
    }
    if (tilt != 0.0f)
        glRotatef(tilt, 1, 0, 0);
    // The step counts vertices, not pairs, and must be even to land on bottom points: 2 takes all
    // 30 pairs, 12 takes 5 of them.
    const int step = detail > COARSE_DETAIL ? 12 : 2;
    glBegin(GL_QUAD_STRIP);
    for (int j = 0; j < VERTICES; j += step) {
        glNormal3sv(normals[j]);
        glVertex3fv(vertices[j]);
        glVertex3fv(vertices[j + 1]);
    }
    // The first pair again closes the side.
    glNormal3sv(normals[0]);
    glVertex3fv(vertices[0]);
    glNormal3sv(normals[1]);
    glVertex3fv(vertices[1]);
    glEnd();
    glBegin(GL_TRIANGLE_FAN);
    glNormal3f(0, 0, 1);
    glVertex3f(0, 0, radius * heightFactor);
    // Odd indices are the top rim.
    for (int j = 1; j < VERTICES; j += step)
        glVertex3fv(vertices[j]);
    glVertex3fv(vertices[1]);
    glEnd();
}
