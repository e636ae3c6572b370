/*
 * Renders a list of drawables into a screen in the order they were added, with the screen's
 * widgets last. InitGL() sets lasting state in the current context. The list holds plain pointers,
 * so a drawable must be removed before it is destroyed.
 */
#include "kelp/SceneManager.h"

#include <GL/gl.h>

#include <algorithm>

namespace kelp {

void SceneManager::InitGL()
{
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glShadeModel(GL_SMOOTH);
    // One white light at the viewer: set with the identity modelview, so it
    // moves with the camera.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    const GLfloat position[] = {0.0f, 0.0f, 1.0f, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glPopMatrix();
    glEnable(GL_LIGHT0);
    // Normals are rescaled to unit length after the modelview, so a scaling transform does not
    // change the brightness.
    glEnable(GL_NORMALIZE);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
}

void SceneManager::AddDrawable(Drawable* drawable)
{
    // Null and repeated pointers are ignored, so a drawable is drawn once per frame.
    if (drawable && std::find(drawables.begin(), drawables.end(), drawable) == drawables.end())
        drawables.push_back(drawable);
}

void SceneManager::RemoveDrawable(Drawable* drawable)
{
    drawables.erase(std::remove(drawables.begin(), drawables.end(), drawable), drawables.end());
}

void SceneManager::DrawScreen(const Screen& screen)
{
    const View atOrigin;
    DrawScreen(screen, atOrigin);
}

void SceneManager::DrawScreen(const Screen& screen, const View& view)
{
    screen.getViewport().apply();
    screen.clear();
    screen.applyView(view);
    screen.applyTransform();
    glMatrixMode(GL_MODELVIEW);
    for (Drawable* drawable : drawables) {
        // Gives each drawable the same starting modelview, whatever the one before did to it.
        glPushMatrix();
        drawable->Draw();
        glPopMatrix();
    }
    if (Widgets* widgets = screen.getWidgets())
        widgets->Draw();
}

}  // namespace kelp
