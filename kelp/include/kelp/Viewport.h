// A rectangle of the drawing surface in pixels: x, y of its lower left
// corner, width and height. apply() hands it to glViewport.
#pragma once

#include <GL/gl.h>

#include <climits>

namespace kelp {

struct Viewport {
    // An empty rectangle at the origin.
    Viewport() = default;
    // width by height at the origin; sizes beyond GL's range are capped.
    Viewport(unsigned int w, unsigned int h)
        : width(w > unsigned(INT_MAX) ? INT_MAX : GLsizei(w)),
          height(h > unsigned(INT_MAX) ? INT_MAX : GLsizei(h))
    {
    }

    void apply() const;

    GLint x = 0;
    GLint y = 0;
    GLsizei width = 0;
    GLsizei height = 0;
};

}  // namespace kelp
