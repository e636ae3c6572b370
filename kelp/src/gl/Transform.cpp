// The GL side of Transform.
#include "kelp/Transform.h"

#include <GL/gl.h>

namespace kelp {

void Transform::apply()
{
    glTranslatef(translation[0], translation[1], translation[2]);
    rotation.apply();
    glScalef(scale, scale, scale);
}

}  // namespace kelp
