/*
 * Builds rotations from an axis and an angle, multiplies them and applies them to vectors.
 * rotateVector() relies on rotate(), which is two products. Nothing here normalises, so lengths
 * are kept only when the quaternion is of unit length.
 */
#include "utilities/Quaternion.h"

#include <cmath>
#include <iostream>

namespace {

constexpr double PI = 3.141592653589793;

// acos of a rotation's w, which rounding can push just beyond +-1.
double safeAcos(double w)
{
    // Unclamped, a w of 1.0000000000000002 would make acos return NaN.
    if (w > 1.0)
        w = 1.0;
    else if (w < -1.0)
        w = -1.0;
    return std::acos(w);
}

}  // namespace

Quaternion& Quaternion::set(double nw, double nx, double ny, double nz)
{
    w = nw;
    x = nx;
    y = ny;
    z = nz;
    return *this;
}

void Quaternion::setAxisAngleRadians(double angle, double ax, double ay, double az)
{
    // Half the angle, because rotate() multiplies by the quaternion on both sides: 90 degrees
    // about z gives w = z = 0.7071.
    double s = std::sin(angle / 2.0);
    set(std::cos(angle / 2.0), ax * s, ay * s, az * s);
}

void Quaternion::setAxisAngle(double degrees, double ax, double ay, double az)
{
    setAxisAngleRadians(degrees * PI / 180.0, ax, ay, az);
}

Quaternion Quaternion::operator+(const Quaternion& q) const
{
    return Quaternion(w + q.w, x + q.x, y + q.y, z + q.z);
}

Quaternion Quaternion::operator*(const Quaternion& q) const
{
    // The order of factors matters: rotating by a * b turns by b first, then by a.
    return Quaternion(w * q.w - x * q.x - y * q.y - z * q.z,
                      w * q.x + x * q.w + y * q.z - z * q.y,
                      w * q.y + y * q.w + z * q.x - x * q.z,
                      w * q.z + z * q.w + x * q.y - y * q.x);
}

Quaternion Quaternion::conjugate() const
{
    return Quaternion(w, -x, -y, -z);
}

Quaternion Quaternion::rotate(const Quaternion& q) const
{
    return (*this * q) * conjugate();
}

void Quaternion::rotateVector(float v[3]) const
{
    // The result is complete before v is overwritten, since each new component depends on all
    // three old ones.
    Quaternion r = rotate(Quaternion(0.0, v[0], v[1], v[2]));
    v[0] = static_cast<float>(r.x);
    v[1] = static_cast<float>(r.y);
    v[2] = static_cast<float>(r.z);
}

double Quaternion::angleDegrees() const
{
    return 2.0 * safeAcos(w) * 180.0 / PI;
}

void Quaternion::print() const
{
    double angle = 2.0 * safeAcos(w);
    double length = std::sqrt(x * x + y * y + z * z);
    double ax = 0, ay = 0, az = 0;
    // The identity has no axis: it prints as zeros instead of dividing by zero.
    if (length > 0) {
        ax = x / length;
        ay = y / length;
        az = z / length;
    }
    std::cout << "[" << w << ",[" << x << "," << y << "," << z << "]] [" << angle
              << ",[" << ax << "," << ay << "," << az << "]]" << std::endl;
}
