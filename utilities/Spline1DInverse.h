// The inverse question over a strictly increasing float array: at which
// fractional index does the clamped cubic spline through the knots
// (values[i], i) reach a value. The array is the caller's; the last bracket
// found is kept so that a sweep finds its next bracket in a step or two.
#pragma once

#include "utilities/SplineKnots.h"

class Spline1DInverse : public SplineKnots<float, 1> {
public:
    Spline1DInverse(const float* values, int count);

    // Takes a new array (resetting the cached bracket); a null array
    // records the count and nothing else.
    void setValues(const float* values, int count);
    // The caller changed entry i in place.
    void valueChanged(int i);
    // The fractional index at which value is reached; false (index
    // untouched) without values or for a value outside the first..last value.
    bool evaluate(float value, float& index);
    // The cached bracket, for a caller that keeps one per search of its
    // own. A bracket outside 0 <= lower < upper <= count - 1 becomes the
    // whole range.
    void setBracket(int lower, int upper);
    void getBracket(int& lower, int& upper) const
    {
        lower = this->lower;
        upper = this->upper;
    }

private:
    void solve();

    int upper = 1;  // cached bracket
    int lower = 0;
};
