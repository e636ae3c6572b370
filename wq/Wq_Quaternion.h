#ifndef WQ_QUATERNION_H
#define WQ_QUATERNION_H

#include <iosfwd>

#include "wq/Wq_Matrix4.h"

// A single-precision rotation quaternion (w, x, y, z) that converts to and
// from Wq_Matrix4 in the matrix's row-vector convention.
class Wq_Quaternion
{
public:
    Wq_Quaternion() = default;
    Wq_Quaternion(float w, float x, float y, float z) : w(w), x(x), y(y), z(z) {}
    Wq_Quaternion(const Wq_Quaternion& other) = default;
    Wq_Quaternion& operator=(const Wq_Quaternion& other) = default;

    // Scales to unit length; a zero quaternion stays as it is.
    void Normalize();

    Wq_Matrix4 ToMatrix() const;
    // Takes the rotation of the upper 3x3 of a row-vector matrix. The scalar
    // part comes out non-negative; for a half turn (w = 0) the first of x, y
    // that is not zero comes out positive.
    void FromMatrix(const Wq_Matrix4& matrix);

    // out = a * this + b * other with the spherical weights for the angle
    // between the two; the result is not normalised, and a negative dot
    // product is not flipped (the longer arc is taken).
    void Slerp(const Wq_Quaternion& other, double t, Wq_Quaternion& out) const;

    float w = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

std::ostream& operator<<(std::ostream& os, const Wq_Quaternion& q);

#endif
