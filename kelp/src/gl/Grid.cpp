/*
 * Draws count2 + 1 line strips, each through count1 + 1 points along the first axis. Setters only
 * mark the display list stale; the next Draw() compiles it again.
 */
#include "kelp/Grid.h"

#include <GL/gl.h>

namespace kelp {

void Grid::SetOrigin(const Point& p) {
    origin = p;
    dirty = true;
}

void Grid::SetFirstAxis(const Point& step, int count) {
    step1 = step;
    count1 = count < 0 ? 0 : count;
    dirty = true;
}

void Grid::SetSecondAxis(const Point& step, int count) {
    step2 = step;
    count2 = count < 0 ? 0 : count;
    dirty = true;
}

void Grid::Draw() {
    if (dirty || !list.IsCompiled()) {
        // After a failed compile dirty stays as it was, so the next Draw() tries again.
        if (!list.Compile([this] { DrawImmediate(); }))
            return;
        dirty = false;
    }
    list.Call();
}

void Grid::DrawImmediate() const {
    for (int j = 0; j <= count2; ++j) {
        glBegin(GL_LINE_STRIP);
        for (int i = 0; i <= count1; ++i) {
            float xyz[3];
            PointAt(i, j).toCartesian(xyz);
            glVertex3fv(xyz);
        }
        glEnd();
    }
}

}  // namespace kelp
