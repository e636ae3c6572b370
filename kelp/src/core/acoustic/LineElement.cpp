/*
 * Directivity as the magnitude of one sinc per axis, so it is 1 where u[0] and u[1] are both 0.
 */
#include "kelp/acoustic/LineElement.h"

#include <cmath>

namespace kelp {
namespace acoustic {

double LineElement::Directivity(const Wave& wave) const {
    const double half = wave.GetWavenumber() / 2.0;
    const Vector3d& u = wave.GetDirection();
    return std::fabs(sinc(half * length * u[0]) * sinc(half * width * u[1]));
}

}  // namespace acoustic
}  // namespace kelp
