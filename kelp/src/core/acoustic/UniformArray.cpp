#include "kelp/acoustic/UniformArray.h"

#include <cmath>
#include <utility>

namespace kelp {
namespace acoustic {

namespace {

// |sum_{n=0}^{count-1} exp(i n psi)| / count, by the Dirichlet kernel:
// |sin(count psi / 2) / sin(psi / 2)|, which tends to count where the
// denominator vanishes (the grating and main lobes).
double lineFactor(int count, double psi) {
    if (count <= 1)
        return 1.0;
    const double denominator = std::sin(psi / 2.0);
    if (std::fabs(denominator) < 1e-9)
        return 1.0;
    return std::fabs(std::sin(count * psi / 2.0) / denominator) / count;
}

}  // namespace

UniformArray::UniformArray() : element(std::make_shared<Element>()) {}

void UniformArray::SetElement(std::shared_ptr<const Element> e) {
    element = e ? std::move(e) : std::make_shared<Element>();
}

void UniformArray::SetNM(int newN, int newM) {
    n = newN < 1 ? 1 : newN;
    m = newM < 1 ? 1 : newM;
}

void UniformArray::SetSteering(double x, double y) {
    steerSinX = std::sin(x);
    steerSinY = std::sin(y);
}

double UniformArray::ArrayFactor(const Wave& wave) const {
    // The double sum separates into one sum per axis.
    const Vector3d& u = wave.GetDirection();
    const double k = wave.GetWavenumber();
    return lineFactor(n, k * spacing.x * (u[0] - steerSinX)) *
           lineFactor(m, k * spacing.y * (u[1] - steerSinY));
}

double UniformArray::Response(const Wave& wave) const {
    return element->Response(wave) * ArrayFactor(wave);
}

}  // namespace acoustic
}  // namespace kelp
