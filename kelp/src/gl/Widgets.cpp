/*
 * Turns a transform by dragging on a virtual trackball and draws the ball's rim meanwhile. The
 * start call records the pressed point and the rotation at that moment, each move sets the
 * rotation from those two, and the end call makes a last move. OnIdle reports whether a move has
 * turned anything since it was last asked.
 */
#include "kelp/Widgets.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace kelp {

Vector<float, 3> Widgets::onBall(float x, float y)
{
    const double d2 = double(x) * x + double(y) * y;
    // Inside the ball's rim the sphere, outside it the sheet z = r²/2 / d
    // that meets it smoothly at d² = r²/2.
    const double z = d2 <= 0.5 ? std::sqrt(1.0 - d2) : 0.5 / std::sqrt(d2);
    // Points on the sheet are not of unit length: (2, 0) gets z 0.25. Scaling to length 1 lets the
    // dot product below be a cosine.
    const double length = std::sqrt(d2 + z * z);
    Vector<float, 3> point;
    point[0] = static_cast<float>(x / length);
    point[1] = static_cast<float>(y / length);
    point[2] = static_cast<float>(z / length);
    return point;
}

void Widgets::setTransform(Transform* newTransform)
{
    transform = newTransform;
    // During a drag the new transform's own rotation becomes the start, otherwise the next move
    // would give it the old one's.
    if (rotating && transform)
        pressedRotation = transform->getRotation();
}

void Widgets::startRotationAt(float x, float y)
{
    rotating = true;
    pressed = onBall(x, y);
    if (transform)
        pressedRotation = transform->getRotation();
}

void Widgets::moveRotationAt(float x, float y)
{
    if (!rotating || !transform)
        return;
    const Vector<float, 3> now = onBall(x, y);
    Vector<float, 3> axis;
    // The cross product is perpendicular to both points. Its length is the sine of the angle, and
    // it is zero when the pointer has not moved.
    axis[0] = pressed[1] * now[2] - pressed[2] * now[1];
    axis[1] = pressed[2] * now[0] - pressed[0] * now[2];
    axis[2] = pressed[0] * now[1] - pressed[1] * now[0];
    // Rounding can take the product of two unit vectors just past 1, where acos gives NaN.
    const double cosine = std::clamp(double(pressed.dot(now)), -1.0, 1.0);
    const float angle = static_cast<float>(std::acos(cosine));
    // Built from the rotation at the press and not from the last move, so rounding does not pile
    // up and going back to the pressed point undoes the turn.
    transform->setRotation(Quaternion(angle, axis) * pressedRotation);
    turned = true;
}

void Widgets::endRotationAt(float x, float y)
{
    moveRotationAt(x, y);
    rotating = false;
}

bool Widgets::OnIdle()
{
    const bool was = turned;
    turned = false;
    return was;
}

void Widgets::Draw()
{
    if (!rotating)
        return;
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    // With both matrices at identity the unit circle touches the edges of the viewport.
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glColor3f(1.0f, 1.0f, 0.0f);
    glBegin(GL_LINE_LOOP);
    const int steps = 64;
    for (int i = 0; i < steps; ++i) {
        const double a = 2.0 * M_PI * i / steps;
        glVertex2d(std::cos(a), std::sin(a));
    }
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}

}  // namespace kelp
