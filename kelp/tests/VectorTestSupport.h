// Float 3-vectors made from doubles and compared component by component,
// shared by the tests of the rotation and transform classes.
#pragma once

#include <gtest/gtest.h>

#include "kelp/Vector.h"

using V3 = kelp::Vector<float, 3>;

inline V3 v3(double x, double y, double z)
{
    V3 v;
    v[0] = float(x);
    v[1] = float(y);
    v[2] = float(z);
    return v;
}

inline void expectNear(const V3& got, const V3& want, double tolerance)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << "component " << i;
}
