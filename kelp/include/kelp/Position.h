// A point in space: three single-precision coordinates.
#pragma once

#include "kelp/Vector.h"

namespace kelp {

class Position : public Vector<float, 3> {
public:
    Position(float x, float y, float z)
    {
        v[0] = x;
        v[1] = y;
        v[2] = z;
    }
    // The origin.
    Position() = default;
};

}  // namespace kelp
