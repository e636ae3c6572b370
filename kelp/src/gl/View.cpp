/*
 * Multiplies the current GL matrix by the inverse of the viewing transform, after a sideways eye
 * offset.
 */
#include "kelp/View.h"

#include <GL/gl.h>

namespace kelp {

void View::apply(float eyeOffset) const
{
    // Inverse of T·R·S·Tx(eyeOffset): Tx(-eyeOffset)·S⁻¹·R⁻¹·T⁻¹.
    glTranslatef(-eyeOffset, 0.0f, 0.0f);
    if (!transform)
        return;
    const float scale = transform->getScale();
    // A zero scale has no inverse, so that step is left out.
    if (scale != 0.0f)
        glScalef(1.0f / scale, 1.0f / scale, 1.0f / scale);
    // For a unit quaternion the conjugate is the inverse.
    transform->getRotation().conjugate().apply();
    const Position& t = transform->getTranslation();
    glTranslatef(-t[0], -t[1], -t[2]);
}

}  // namespace kelp
