/*
 * Each side of the rectangle contributes one sinc, which falls to zero where its argument reaches
 * pi.
 */
#include "kelp/acoustic/RectangularElement.h"

#include <cmath>

namespace kelp {
namespace acoustic {

double RectangularElement::Directivity(const Wave& wave) const {
    const double half = wave.GetWavenumber() / 2.0;
    const Vector3d& u = wave.GetDirection();
    return std::fabs(sinc(half * size.x * u[0]) * sinc(half * size.y * u[1]));
}

}  // namespace acoustic
}  // namespace kelp
