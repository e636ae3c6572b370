// A flat rectangular piston element in the array's x-y plane, Lx by Ly:
// directivity |sinc(k Lx ux / 2) sinc(k Ly uy / 2)|.
#pragma once

#include "kelp/acoustic/Element.h"
#include "kelp/acoustic/Size.h"

namespace kelp {
namespace acoustic {

class RectangularElement : public Element {
public:
    explicit RectangularElement(const Size& size) : size(size) {}
    double Directivity(const Wave& wave) const override;
    const Size& GetSize() const { return size; }

private:
    Size size;
};

}  // namespace acoustic
}  // namespace kelp
