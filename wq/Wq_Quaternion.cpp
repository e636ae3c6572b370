#include "wq/Wq_Quaternion.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace {
const double kTiny = 1e-9;
}

void Wq_Quaternion::Normalize()
{
    const double length = std::sqrt(static_cast<double>(w) * w + static_cast<double>(x) * x
                                    + static_cast<double>(y) * y + static_cast<double>(z) * z);
    if (length == 0.0)
        return;
    w = static_cast<float>(w / length);
    x = static_cast<float>(x / length);
    y = static_cast<float>(y / length);
    z = static_cast<float>(z / length);
}

Wq_Matrix4 Wq_Quaternion::ToMatrix() const
{
    const float xx = 2 * x * x, yy = 2 * y * y, zz = 2 * z * z;
    const float xy = 2 * x * y, xz = 2 * x * z, yz = 2 * y * z;
    const float wx = 2 * w * x, wy = 2 * w * y, wz = 2 * w * z;
    Wq_Matrix4 r;
    r.SetElement(0, 0, 1 - yy - zz); r.SetElement(0, 1, xy + wz);     r.SetElement(0, 2, xz - wy);
    r.SetElement(1, 0, xy - wz);     r.SetElement(1, 1, 1 - xx - zz); r.SetElement(1, 2, yz + wx);
    r.SetElement(2, 0, xz + wy);     r.SetElement(2, 1, yz - wx);     r.SetElement(2, 2, 1 - xx - yy);
    r.SetElement(3, 3, 1);
    return r;
}

void Wq_Quaternion::FromMatrix(const Wq_Matrix4& matrix)
{
    auto e = [&matrix](int i, int j) { return static_cast<double>(matrix.GetElement(i, j)); };
    // Squares of w, x, y, z from the diagonal. They always add up to 1, so
    // the largest is at least 1/4: dividing by it never amplifies rounding
    // noise, which dividing by a near-zero w would for turns close to 180
    // degrees.
    const double sq[4] = {
        (1 + e(0, 0) + e(1, 1) + e(2, 2)) * 0.25,
        (1 + e(0, 0) - e(1, 1) - e(2, 2)) * 0.25,
        (1 - e(0, 0) + e(1, 1) - e(2, 2)) * 0.25,
        (1 - e(0, 0) - e(1, 1) + e(2, 2)) * 0.25,
    };
    const int pivot = static_cast<int>(std::max_element(sq, sq + 4) - sq);
    const double wx4 = e(1, 2) - e(2, 1), wy4 = e(2, 0) - e(0, 2), wz4 = e(0, 1) - e(1, 0);
    const double xy4 = e(0, 1) + e(1, 0), xz4 = e(0, 2) + e(2, 0), yz4 = e(1, 2) + e(2, 1);
    const double p = std::sqrt(sq[pivot]);
    const double f = 0.25 / p;
    double q[4];
    switch (pivot) {
    case 0: q[0] = p; q[1] = wx4 * f; q[2] = wy4 * f; q[3] = wz4 * f; break;
    case 1: q[0] = wx4 * f; q[1] = p; q[2] = xy4 * f; q[3] = xz4 * f; break;
    case 2: q[0] = wy4 * f; q[1] = xy4 * f; q[2] = p; q[3] = yz4 * f; break;
    default: q[0] = wz4 * f; q[1] = xz4 * f; q[2] = yz4 * f; q[3] = p; break;
    }
    // Of q and -q the one with a positive w is taken. A half turn (w
    // negligible) gets w = 0 and the sign that makes the first of x, y that
    // is not negligible positive; with both negligible the axis is z.
    const auto flipIfNegative = [&q](double c) {
        if (c < 0)
            for (double& e : q)
                e = -e;
    };
    if (q[0] * q[0] > kTiny) {
        flipIfNegative(q[0]);
    } else {
        q[0] = 0;
        if (q[1] * q[1] > kTiny) {
            flipIfNegative(q[1]);
        } else {
            q[1] = 0;
            if (q[2] * q[2] > kTiny) {
                flipIfNegative(q[2]);
            } else {
                q[2] = 0;
                q[3] = 1;
            }
        }
    }
    w = static_cast<float>(q[0]);
    x = static_cast<float>(q[1]);
    y = static_cast<float>(q[2]);
    z = static_cast<float>(q[3]);
}

void Wq_Quaternion::Slerp(const Wq_Quaternion& other, double t, Wq_Quaternion& out) const
{
    const double dot = static_cast<double>(w) * other.w + static_cast<double>(x) * other.x
                     + static_cast<double>(y) * other.y + static_cast<double>(z) * other.z;
    // Rounding can push the dot product of unit quaternions just below -1.
    const double omega = dot < 1.0 ? std::acos(std::max(dot, -1.0)) : 0.0;
    const double sinOmega = std::sin(omega);
    double a = 1.0 - t, b = t;
    // Parallel and exactly opposite quaternions both leave no plane to turn
    // in; they are interpolated linearly.
    if (omega > 1e-10 && sinOmega > 1e-10) {
        a = std::sin((1.0 - t) * omega) / sinOmega;
        b = std::sin(t * omega) / sinOmega;
    }
    const Wq_Quaternion q0(*this), q1(other);
    out.w = static_cast<float>(a * q0.w + b * q1.w);
    out.x = static_cast<float>(a * q0.x + b * q1.x);
    out.y = static_cast<float>(a * q0.y + b * q1.y);
    out.z = static_cast<float>(a * q0.z + b * q1.z);
}

std::ostream& operator<<(std::ostream& os, const Wq_Quaternion& q)
{
    return os << "{" << q.w << ", " << q.x << ", " << q.y << ", " << q.z << "}";
}
