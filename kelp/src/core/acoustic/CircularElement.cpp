#include "kelp/acoustic/CircularElement.h"

#include <cmath>

namespace kelp {
namespace acoustic {

double CircularElement::Directivity(const Wave& wave) const {
    const Vector3d& u = wave.GetDirection();
    const double x = wave.GetWavenumber() / 2.0 * std::fabs(diameter) *
                     std::sqrt(u[0] * u[0] + u[1] * u[1]);
    // 2 J1(x) / x tends to 1 on the axis.
    if (x < 1e-8)
        return 1.0;
    return std::fabs(2.0 * std::cyl_bessel_j(1.0, x) / x);
}

}  // namespace acoustic
}  // namespace kelp
