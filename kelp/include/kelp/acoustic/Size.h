// Two lengths along an array's or an element's two axes (x, y), in
// wavelengths wherever waves carry the default wavenumber 2 pi.
#pragma once

namespace kelp {
namespace acoustic {

struct Size {
    Size() = default;
    Size(double x, double y) : x(x), y(y) {}
    double x = 0.0;
    double y = 0.0;
};

}  // namespace acoustic
}  // namespace kelp
