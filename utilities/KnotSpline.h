// Clamped cubic spline (zero end slopes) through float knots (x[i], y[i])
// with arbitrary increasing abscissae. Only the second derivatives are
// kept; the knot arrays are passed to every call.
#pragma once

#include <vector>

class KnotSpline {
public:
    // Solves at once for the given knots.
    KnotSpline(const float* x, const float* y, int count);

    // The spline at abscissa at.
    float evaluate(const float* x, const float* y, float at) const;
    // n samples evenly from x[0] to x[count - 1], both ends included.
    void sample(const float* x, const float* y, float* outX, float* outY, int n) const;

    int getCount() const { return count; }
    const float* secondDerivatives() const { return second.data(); }

private:
    void solve(const float* x, const float* y);

    std::vector<float> second;
    int count;
};
