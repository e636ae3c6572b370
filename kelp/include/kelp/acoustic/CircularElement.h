// A circular piston element of diameter d in the x-y plane: directivity
// |2 J1(x) / x| with x = k d / 2 times the sine of the angle off its axis.
#pragma once

#include "kelp/acoustic/Element.h"

namespace kelp {
namespace acoustic {

class CircularElement : public Element {
public:
    explicit CircularElement(double diameter) : diameter(diameter) {}
    double Directivity(const Wave& wave) const override;

private:
    double diameter;
};

}  // namespace acoustic
}  // namespace kelp
