#include "kelp/Grid.h"

#include <GL/gl.h>
#include <GL/glx.h>

namespace kelp {

Grid::~Grid() {
    if (list != 0 && glXGetCurrentContext())
        glDeleteLists(list, 1);
}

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
    if (dirty || list == 0) {
        if (list == 0)
            list = glGenLists(1);
        if (list == 0)
            return;
        glNewList(list, GL_COMPILE);
        DrawImmediate();
        glEndList();
        dirty = false;
    }
    glCallList(list);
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
