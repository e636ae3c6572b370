// Reads back what a pose's applyTransform did to OpenGL's model-view
// matrix. Include after the engine's headers (X11's macros clash with them).
#pragma once

#include <array>

#include "engine/pose/PosableStateBase.h"
#include "tests/wq/OffscreenGL.h"

// Where the pose's transform puts a point: the model-view matrix after
// applyTransform on the identity, applied to (x, y, z, 1).
inline std::array<double, 3> transformed(PosableStateBase& pose, ViewManager* view,
                                         double x, double y, double z) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    pose.applyTransform(view);
    double m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    glPopMatrix();
    const double p[4] = {x, y, z, 1};
    std::array<double, 3> out{};
    for (int i = 0; i < 3; ++i)
        out[i] = m[i] * p[0] + m[4 + i] * p[1] + m[8 + i] * p[2] + m[12 + i] * p[3];
    return out;
}

#define EXPECT_POINT_NEAR(point, ex, ey, ez)      \
    do {                                          \
        const auto _p = (point);                  \
        EXPECT_NEAR(_p[0], (ex), 1e-5) << "x";   \
        EXPECT_NEAR(_p[1], (ey), 1e-5) << "y";   \
        EXPECT_NEAR(_p[2], (ez), 1e-5) << "z";   \
    } while (0)
