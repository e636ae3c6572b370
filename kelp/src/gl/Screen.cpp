/*
 * Prepares GL for drawing into one viewport. applyTransform() has to follow applyView(), which
 * reloads the modelview from the identity and would wipe the transform out.
 */
#include "kelp/Screen.h"

#include <GL/gl.h>
#include <GL/glu.h>

namespace kelp {

void Screen::applyView(const View& view) const
{
    viewport.apply();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // 800 by 600 gives 1.33; a zero width or height falls back to 1, as gluPerspective cannot use
    // a zero aspect.
    const double aspect =
        viewport.height > 0 ? double(viewport.width) / double(viewport.height) : 1.0;
    gluPerspective(view.getFov(), aspect > 0.0 ? aspect : 1.0, nearPlane, farPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    view.apply(0.0f);
}

void Screen::applyTransform() const
{
    if (transform)
        transform->apply();
}

void Screen::clear() const
{
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void Screen::init()
{
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glShadeModel(GL_SMOOTH);
}

}  // namespace kelp
