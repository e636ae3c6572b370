#include "kelp/acoustic/Element.h"

#include <cmath>
#include <complex>

namespace kelp {
namespace acoustic {

double sinc(double x) {
    // Below this the series 1 - x^2/6 is exact in double precision.
    if (std::fabs(x) < 1e-8)
        return 1.0;
    return std::sin(x) / x;
}

double Element::Response(const Wave& wave) const {
    return std::abs(wave.GetAmplitude()) * Directivity(wave);
}

}  // namespace acoustic
}  // namespace kelp
