// A uniform rectangular array of N by M identical elements in the x-y
// plane, spaced dx and dy apart, electronically steered to (sx, sy). Its
// response to a plane wave is the element's response times the magnitude
// of the array factor, normalised by N M so that a steered array reads
// the element's response on its beam axis.
#pragma once

#include <memory>

#include "kelp/acoustic/Element.h"
#include "kelp/acoustic/Size.h"
#include "kelp/acoustic/Wave.h"

namespace kelp {
namespace acoustic {

class UniformArray {
public:
    UniformArray();

    void SetElement(std::shared_ptr<const Element> element);
    const std::shared_ptr<const Element>& GetElement() const { return element; }
    // Counts below 1 count as 1.
    void SetNM(int n, int m);
    int GetN() const { return n; }
    int GetM() const { return m; }
    void SetSpacing(const Size& spacing) { this->spacing = spacing; }
    const Size& GetSpacing() const { return spacing; }
    // Steering angles in radians about the two axes.
    void SetSteering(double x, double y);

    double Response(const Wave& wave) const;
    // |sum over n, m of exp(i k (n dx (ux - sin sx) + m dy (uy - sin sy)))| / (N M).
    double ArrayFactor(const Wave& wave) const;

private:
    std::shared_ptr<const Element> element;
    int n = 1;
    int m = 1;
    Size spacing{1.0, 1.0};
    double steerSinX = 0.0;
    double steerSinY = 0.0;
};

}  // namespace acoustic
}  // namespace kelp
