/*
 * Keeps the differences between neighbouring knots in step with the caller's array. setKnots
 * computes all of them, knotChanged only the gaps that touch the knot, and both set dirty so that
 * the derived spline solves again.
 */
#include "utilities/SplineKnots.h"

#include <cstddef>

template <typename Real, int Width>
void SplineKnots<Real, Width>::setKnots(const Real* knots, int newCount)
{
    count = newCount;
    values = knots;
    if (!values)
        return;
    // The work arrays always match the count they are used with, also when
    // an earlier null array recorded a count without resizing them.
    std::size_t size = count > 0 ? Width * static_cast<std::size_t>(count) : 0;
    if (diffs.size() != size) {
        diffs.assign(size, Real(0));
        second.assign(size, Real(0));
        scratch.assign(size, Real(0));
    }
    for (std::size_t c = 0; c < Width && c < size; ++c)
        diffs[c] = Real(0);
    for (std::size_t j = Width; j < size; ++j)
        diffs[j] = values[j] - values[j - Width];
    dirty = true;
}

template <typename Real, int Width>
void SplineKnots<Real, Width>::knotChanged(int i)
{
    if (!values || i < 0 || i >= count)
        return;
    // Width 3 and i = 2 rewrite diffs[6..8] and, unless that knot is the last, diffs[9..11].
    for (int c = 0; c < Width; ++c) {
        if (i > 0)
            diffs[Width * i + c] = values[Width * i + c] - values[Width * (i - 1) + c];
        if (i < count - 1)
            diffs[Width * (i + 1) + c] = values[Width * (i + 1) + c] - values[Width * i + c];
    }
    dirty = true;
}

// The member definitions are in this source file, so another Real or Width needs its own line here
// to link.
template class SplineKnots<float, 1>;
template class SplineKnots<double, 3>;
