/*
 * Builds rotations from an angle and axis, reads both back, applies them to points and composes
 * them. The vector part sits in v[0] to v[2] and the scalar in v[3], an order shared by all the
 * arithmetic here. Nothing here renormalizes, so length carries through products and into rotated
 * points.
 */
#include "kelp/Quaternion.h"

#include <cmath>

namespace kelp {

Quaternion::Quaternion() : Quaternion(0.0f, 0.0f, 0.0f, 1.0f) {}

Quaternion::Quaternion(float angle, const Vector<float, 3>& axis) : Quaternion()
{
    const Vector<float, 3> unit = axis.normal();
    // A zero axis gives no direction, so the delegated identity stays.
    if (unit.dot(unit) == 0.0f)
        return;
    // Radians, halved because rotate() applies the quaternion twice: a quarter turn about z stores
    // about (0, 0, 0.707, 0.707) and takes (1, 0, 0) to (0, 1, 0).
    const double half = 0.5 * double(angle);
    const double s = std::sin(half);
    v[0] = static_cast<float>(unit[0] * s);
    v[1] = static_cast<float>(unit[1] * s);
    v[2] = static_cast<float>(unit[2] * s);
    v[3] = static_cast<float>(std::cos(half));
}

Quaternion::Quaternion(float x, float y, float z, float w)
{
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = w;
}

float Quaternion::Angle() const
{
    const double sine = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
    // The sine is never negative, so the result runs from 0 to 2π; atan2 needs only the ratio, so
    // length cancels out.
    return static_cast<float>(2.0 * std::atan2(sine, double(v[3])));
}

Vector<float, 3> Quaternion::Axis() const
{
    Vector<float, 3> axis;
    axis[0] = v[0];
    axis[1] = v[1];
    axis[2] = v[2];
    axis = axis.normal();
    // Without a vector part any axis fits; x is returned.
    if (axis.dot(axis) == 0.0f)
        axis[0] = 1.0f;
    return axis;
}

Vector<float, 3> Quaternion::rotate(const Vector<float, 3>& p) const
{
    // q p q* expanded: (w² - u·u) p + 2 (u·p) u + 2 w (u × p).
    const double ux = v[0], uy = v[1], uz = v[2], w = v[3];
    const double px = p[0], py = p[1], pz = p[2];
    const double uu = ux * ux + uy * uy + uz * uz;
    const double up = ux * px + uy * py + uz * pz;
    const double cx = uy * pz - uz * py;
    const double cy = uz * px - ux * pz;
    const double cz = ux * py - uy * px;
    // For a non-unit quaternion the result is scaled by its squared length.
    const double k = w * w - uu;
    Vector<float, 3> result;
    result[0] = static_cast<float>(k * px + 2.0 * up * ux + 2.0 * w * cx);
    result[1] = static_cast<float>(k * py + 2.0 * up * uy + 2.0 * w * cy);
    result[2] = static_cast<float>(k * pz + 2.0 * up * uz + 2.0 * w * cz);
    return result;
}

Quaternion Quaternion::conjugate() const
{
    // This is the inverse only at unit length.
    return Quaternion(-v[0], -v[1], -v[2], v[3]);
}

Quaternion Quaternion::operator*(const Quaternion& q) const
{
    const double x1 = v[0], y1 = v[1], z1 = v[2], w1 = v[3];
    const double x2 = q[0], y2 = q[1], z2 = q[2], w2 = q[3];
    // Order matters: the product rotates by q first, then by this.
    return Quaternion(static_cast<float>(w1 * x2 + x1 * w2 + y1 * z2 - z1 * y2),
                      static_cast<float>(w1 * y2 - x1 * z2 + y1 * w2 + z1 * x2),
                      static_cast<float>(w1 * z2 + x1 * y2 - y1 * x2 + z1 * w2),
                      static_cast<float>(w1 * w2 - x1 * x2 - y1 * y2 - z1 * z2));
}

}  // namespace kelp
