// Clamped cubic spline (zero end slopes) through 3-D double points at unit
// parameter spacing. The points array (x, y, z per point) is the caller's:
// the spline only reads it and must be told about in-place changes.
#pragma once

#include "utilities/SplineKnots.h"

class Spline3D : public SplineKnots<double, 3> {
public:
    Spline3D(const double* points, int count);

    // Takes a new array; a null array records the count and nothing else.
    void setPoints(const double* points, int count);
    // The caller changed point i in place.
    void pointChanged(int i);
    // The point at parameter t in [0, count - 1]; false (out untouched)
    // outside that range, without points or for a null output.
    bool evaluate(double t, double out[3]);
    // n points at t = i * (count - 1) / n into consecutive triples; true when
    // every evaluation succeeded. The last sample lies one step before the end.
    bool sample(double* out, int n);

    // Second derivatives, three per knot (solved on demand); null without points.
    const double* secondDerivatives();

private:
    void solve();

    // The elimination's coefficients and pivots, which depend only on the
    // count: kept from one solve to the next.
    std::vector<double> coef;
    std::vector<double> pivots;
};
