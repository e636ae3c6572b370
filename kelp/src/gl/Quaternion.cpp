// The GL side of Quaternion.
#include "kelp/Quaternion.h"

#include <GL/gl.h>

#include <cmath>

namespace kelp {

void Quaternion::apply() const
{
    const float angle = Angle();
    // A zero angle needs no rotation, and a NaN or infinite one would spoil the current matrix, so
    // both leave it untouched.
    if (angle == 0.0f || !std::isfinite(angle))
        return;
    const Vector<float, 3> axis = Axis();
    constexpr double degreesPerRadian = 57.29577951308232;
    glRotatef(static_cast<float>(angle * degreesPerRadian), axis[0], axis[1], axis[2]);
}

}  // namespace kelp
