// A line element of length L along x and width W along y (0 for a thin
// line): directivity |sinc(k L ux / 2) sinc(k W uy / 2)|.
#pragma once

#include "kelp/acoustic/Element.h"

namespace kelp {
namespace acoustic {

class LineElement : public Element {
public:
    LineElement(double length, double width) : length(length), width(width) {}
    double Directivity(const Wave& wave) const override;

private:
    double length;
    double width;
};

}  // namespace acoustic
}  // namespace kelp
