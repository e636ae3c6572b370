// Double-precision quaternion w + xi + yj + zk; (1, 0, 0, 0) is the
// identity rotation. Operations return new quaternions by value.
#pragma once

class Quaternion {
public:
    double w = 0;
    double x = 0;
    double y = 0;
    double z = 0;

    Quaternion() = default;
    Quaternion(double w, double x, double y, double z) : w(w), x(x), y(y), z(z) {}
    // The pure quaternion (0, x, y, z).
    Quaternion(double x, double y, double z) : w(0), x(x), y(y), z(z) {}

    Quaternion& set(double w, double x, double y, double z);

    // Rotation by angle about the axis (x, y, z); the axis is not normalised.
    void setAxisAngleRadians(double angle, double x, double y, double z);
    void setAxisAngle(double degrees, double x, double y, double z);

    Quaternion operator+(const Quaternion& q) const;
    // Hamilton product this * q.
    Quaternion operator*(const Quaternion& q) const;
    Quaternion conjugate() const;
    // this * q * conjugate(this): for a unit quaternion, q's vector part rotated.
    Quaternion rotate(const Quaternion& q) const;
    // Rotates v in place.
    void rotateVector(float v[3]) const;
    // The rotation angle 2 acos(w) in degrees.
    double angleDegrees() const;
    // "[w,[x,y,z]] [angle,[axis]]" on the standard output, angle in radians.
    void print() const;
};
