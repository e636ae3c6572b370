// The knots a cubic spline at unit index spacing runs through: the caller's
// array of Width values per knot, which the spline only reads, the
// differences between neighbouring knots kept up to date with it, and the
// second derivatives the spline solves for. `dirty` says the differences
// changed since the last solve. Instantiated for float (Width 1) and double
// (Width 3).
#pragma once

#include <vector>

template <typename Real, int Width>
class SplineKnots {
public:
    int getCount() const { return count; }

protected:
    // Takes a new array; a null array records the count and nothing else.
    void setKnots(const Real* knots, int count);
    // The caller changed knot i in place; other indices are ignored.
    void knotChanged(int i);

    const Real* values = nullptr;
    std::vector<Real> diffs;   // per value, minus its neighbour one knot back; the first knot's 0
    std::vector<Real> second;  // second derivatives, Width per knot
    std::vector<Real> scratch; // the solve's work space, Width per knot, kept between solves
    int count = -1;
    bool dirty = true;
};
