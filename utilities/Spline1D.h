// Clamped cubic spline (zero end slopes) through float values at unit
// parameter spacing. The values array is the caller's: the spline only
// reads it and must be told about in-place changes (valueChanged).
#pragma once

#include "utilities/SplineKnots.h"

class Spline1D : public SplineKnots<float, 1> {
public:
    Spline1D(const float* values, int count);

    // Takes a new array; a null array records the count and nothing else.
    void setValues(const float* values, int count);
    // The caller changed entry i in place.
    void valueChanged(int i);
    // The spline at parameter t in [0, count - 1]; false (out untouched)
    // outside that range or without values.
    bool evaluate(float t, float& out);

    // Second derivatives at the knots (solved on demand); null without values.
    const float* secondDerivatives();

private:
    void solve();
};
