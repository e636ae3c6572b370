#include "wq/HandleShape.h"

#include <GL/gl.h>

#include <cmath>

namespace {

const float kPi = 3.14159265358979f;
const float kHeight = 20.0f;      // the band's height does not scale with size
const float kTipHeight = 10.0f;

void set(float v[3], float x, float y, float z)
{
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

// Lighting without GL_NORMALIZE needs unit normals.
void setUnit(float v[3], float x, float y, float z)
{
    const float length = std::sqrt(x * x + y * y + z * z);
    set(v, x / length, y / length, z / length);
}

// A point at the given radius and angle from the +z centre line.
void onArc(float v[3], float radius, float angle, float y)
{
    set(v, radius * std::sin(angle), y, radius * std::cos(angle));
}

} // namespace

HandleShape::HandleShape(float size)
{
    build(size);
}

HandleShape::~HandleShape() = default;

void HandleShape::resize(float size)
{
    build(size);
}

void HandleShape::build(float s)
{
    const float R = s * 1.12f;
    for (int i = 0; i < 3; ++i) {
        const float alpha = (i - 1) * kPi / 20.0f;
        const float beta = (i - 1) * kPi / 10.0f;
        onArc(outerVertices[2 * i], R, alpha, -kHeight);
        onArc(outerVertices[2 * i + 1], R, alpha, 0.0f);
        setUnit(outerNormals[2 * i], std::sin(alpha), -0.3f, std::cos(alpha));
        setUnit(outerNormals[2 * i + 1], std::sin(alpha), 0.3f, std::cos(alpha));
        onArc(innerUpper[i], s, beta, 0.0f);
        onArc(innerLower[i], s, beta, -kHeight);
    }
    const float Rm = (R + s) / 2.0f * 1.05f;
    onArc(arrowHead[0], Rm, 0.18f * kPi, -kTipHeight);
    onArc(arrowHead[1], s, 0.12f * kPi, 0.0f);
    onArc(arrowHead[2], s, 0.12f * kPi, -kHeight);
    onArc(arrowHead[3], R, 0.11f * kPi, -kHeight);
    onArc(arrowHead[4], R, 0.11f * kPi, 0.0f);
}

void HandleShape::draw() const
{
    const float* A[3] = {outerVertices[0], outerVertices[2], outerVertices[4]};
    const float* B[3] = {outerVertices[1], outerVertices[3], outerVertices[5]};
    const float diagonal = std::sqrt(0.5f);

    // Outer band, each vertex with its own slanted normal.
    glBegin(GL_TRIANGLE_STRIP);
    for (int i = 0; i < 6; ++i) {
        glNormal3fv(outerNormals[i]);
        glVertex3fv(outerVertices[i]);
    }
    glEnd();

    // Top face.
    glBegin(GL_TRIANGLE_STRIP);
    glNormal3f(0.0f, 1.0f, 0.0f);
    for (int i = 0; i < 3; ++i) {
        glVertex3fv(innerUpper[i]);
        glVertex3fv(B[i]);
    }
    glEnd();

    // Bottom face.
    glBegin(GL_TRIANGLE_STRIP);
    glNormal3f(0.0f, -1.0f, 0.0f);
    for (int i = 0; i < 3; ++i) {
        glVertex3fv(innerLower[i]);
        glVertex3fv(A[i]);
    }
    glEnd();

    // The two end faces.
    glBegin(GL_TRIANGLE_STRIP);
    glNormal3f(-diagonal, 0.0f, diagonal);
    glVertex3fv(innerLower[0]);
    glVertex3fv(innerUpper[0]);
    glVertex3fv(A[0]);
    glVertex3fv(B[0]);
    glEnd();
    glBegin(GL_TRIANGLE_STRIP);
    glNormal3f(diagonal, 0.0f, diagonal);
    glVertex3fv(innerLower[2]);
    glVertex3fv(innerUpper[2]);
    glVertex3fv(A[2]);
    glVertex3fv(B[2]);
    glEnd();

    // Arrowhead: tip, inner base (top, bottom), outer base (bottom, top) and
    // back to the first base vertex; top-side vertices face up, bottom-side
    // vertices down.
    auto arrow = [this]() {
        static const int order[6] = {0, 1, 2, 3, 4, 1};
        static const float up[6] = {1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f};
        glBegin(GL_TRIANGLE_FAN);
        for (int k = 0; k < 6; ++k) {
            glNormal3f(0.0f, up[k], 0.0f);
            glVertex3fv(arrowHead[order[k]]);
        }
        glEnd();
    };
    arrow();
    // The same arrowhead mirrored across the x = 0 plane.
    glPushMatrix();
    glScalef(-1.0f, 1.0f, 1.0f);
    arrow();
    glPopMatrix();
}
