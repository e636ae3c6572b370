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
    // Inline: the keyframe interpolation calls it for every frame and
    // every posable, where a call costs as much as the cubic itself.
    bool evaluate(double t, double out[3]) {
        if (!out || !values || count < 1)
            return false;
        // Equivalent to 0 <= floor(t) and ceil(t) < count, and false for NaN.
        if (!(t >= 0.0 && t <= static_cast<double>(count - 1)))
            return false;
        if (dirty)
            solve();
        // t >= 0, so truncation is the floor; at a knot the ceiling is the same.
        const int lo = static_cast<int>(t);
        const double* v = values + 3 * lo;
        if (t == static_cast<double>(lo)) {
            out[0] = v[0];
            out[1] = v[1];
            out[2] = v[2];
            return true;
        }
        const double* m = second.data() + 3 * lo;
        const double a = (lo + 1) - t;
        const double b = t - lo;
        const double A = (a * a * a - a) / 6.0;
        const double B = (b * b * b - b) / 6.0;
        // Written out and computed before any store, so that a store
        // through `out` cannot make the loads be repeated.
        const double x = a * v[0] + b * v[3] + A * m[0] + B * m[3];
        const double y = a * v[1] + b * v[4] + A * m[1] + B * m[4];
        const double z = a * v[2] + b * v[5] + A * m[2] + B * m[5];
        out[0] = x;
        out[1] = y;
        out[2] = z;
        return true;
    }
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
