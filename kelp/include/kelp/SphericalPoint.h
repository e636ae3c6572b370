// A point in spherical coordinates: radius, polar angle theta from the z
// axis and azimuth phi from the x axis towards y (radians).
#pragma once

#include <cmath>

namespace kelp {

template <typename T>
struct SphericalPoint {
    SphericalPoint() = default;
    SphericalPoint(T radius, T theta, T phi) : radius(radius), theta(theta), phi(phi) {}

    SphericalPoint operator+(const SphericalPoint& o) const {
        return {radius + o.radius, theta + o.theta, phi + o.phi};
    }
    SphericalPoint operator*(T s) const { return {radius * s, theta * s, phi * s}; }

    // (r sin theta cos phi, r sin theta sin phi, r cos theta).
    void toCartesian(T xyz[3]) const {
        const T s = std::sin(theta);
        xyz[0] = radius * s * std::cos(phi);
        xyz[1] = radius * s * std::sin(phi);
        xyz[2] = radius * std::cos(theta);
    }
    // The unit vector of the direction alone.
    void direction(T xyz[3]) const { SphericalPoint(T(1), theta, phi).toCartesian(xyz); }

    T radius = T();
    T theta = T();
    T phi = T();
};

}  // namespace kelp
