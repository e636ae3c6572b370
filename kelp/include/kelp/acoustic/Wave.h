// A plane wave arriving at an acoustic array: its complex amplitude, its
// wavenumber (2 pi by default, so that lengths are counted in wavelengths)
// and the unit vector of its direction.
#pragma once

#include <complex>

#include "kelp/Vector.h"

namespace kelp {
namespace acoustic {

class Wave {
public:
    static constexpr double kTwoPi = 6.283185307179586476925286766559;

    Wave() = default;
    Wave(std::complex<double> amplitude, double wavenumber, const Vector3d& direction)
        : amplitude(amplitude), wavenumber(wavenumber), direction(direction) {}

    const std::complex<double>& GetAmplitude() const { return amplitude; }
    void SetAmplitude(std::complex<double> a) { amplitude = a; }
    double GetWavenumber() const { return wavenumber; }
    void SetWavenumber(double k) { wavenumber = k; }
    const Vector3d& GetDirection() const { return direction; }
    void SetDirection(double x, double y, double z) {
        direction.x() = x;
        direction.y() = y;
        direction.z() = z;
    }

private:
    std::complex<double> amplitude{1.0, 0.0};
    double wavenumber = kTwoPi;
    Vector3d direction;
};

}  // namespace acoustic
}  // namespace kelp
