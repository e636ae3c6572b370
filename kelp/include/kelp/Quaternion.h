// A rotation as a quaternion: components x, y, z (the vector part) and w
// (the scalar), in that order.
//
// Quaternion(angle, axis) turns right-handed by angle radians about axis;
// Angle() and Axis() give them back (the angle in [0, 2π], the axis of unit
// length, the x axis when there is no rotation). The product is Hamilton's,
// so (p * q).rotate(v) == p.rotate(q.rotate(v)). rotate applies q v q*, which
// for a quaternion that is not of unit length also scales by its squared
// norm.
#pragma once

#include "kelp/Vector.h"

namespace kelp {

class Quaternion : public Vector<float, 4> {
public:
    // No rotation: (0, 0, 0, 1).
    Quaternion();
    // A zero axis gives no rotation.
    Quaternion(float angle, const Vector<float, 3>& axis);
    Quaternion(float x, float y, float z, float w);

    float Angle() const;
    Vector<float, 3> Axis() const;
    Vector<float, 3> rotate(const Vector<float, 3>& vector) const;
    // (-x, -y, -z, w): the inverse rotation of a unit quaternion.
    Quaternion conjugate() const;
    Quaternion operator*(const Quaternion& other) const;

    // Multiplies the current GL matrix by this rotation (glRotatef).
    void apply() const;
};

}  // namespace kelp
