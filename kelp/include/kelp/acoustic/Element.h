// One transducer element of an array. The base element is a point that
// hears every direction alike: its response is the magnitude of the wave's
// amplitude. Shaped elements weigh that by their directivity.
#pragma once

#include "kelp/acoustic/Wave.h"

namespace kelp {
namespace acoustic {

class Element {
public:
    virtual ~Element() = default;
    // |amplitude| times the directivity towards the wave's direction.
    double Response(const Wave& wave) const;
    // The directivity alone, 1 for the point element.
    virtual double Directivity(const Wave& wave) const { return 1.0; }
};

// sin(x) / x, 1 at 0.
double sinc(double x);

}  // namespace acoustic
}  // namespace kelp
