/*
 * Solves once for the second derivative at each knot and then blends the two knots around an
 * abscissa. In solve, a forward sweep leaves factors in second and right-hand sides in u, and a
 * backward pass turns both into the derivatives. evaluate and sample need the arrays that the
 * constructor was given, since no copy of them is kept.
 */
#include "utilities/KnotSpline.h"

#include <iostream>

KnotSpline::KnotSpline(const float* x, const float* y, int count)
    : second(count > 0 ? static_cast<std::size_t>(count) : 0, 0.0f),
      count(count > 0 ? count : 0)
{
    solve(x, y);
}

// Coinciding abscissae would divide by zero; such a knot array keeps zero
// second derivatives (straight pieces).
void KnotSpline::solve(const float* x, const float* y)
{
    int n = count;
    if (n < 2 || !x || !y)
        return;
    for (int i = 1; i < n; ++i)
        if (x[i] == x[i - 1])
            return;
    std::vector<float> u(n);
    // These two values state a zero slope at the first knot, as qn and un do at the last. Knots
    // (0, 0) and (1, 1) give u[0] = 3 and un = -3, hence second derivatives of 6 and -6.
    second[0] = -0.5f;
    u[0] = (3.0f / (x[1] - x[0])) * ((y[1] - y[0]) / (x[1] - x[0]));
    for (int i = 1; i <= n - 2; ++i) {
        float sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        float p = sig * second[i - 1] + 2.0f;
        second[i] = (sig - 1.0f) / p;
        u[i] = (6.0f * ((y[i + 1] - y[i]) / (x[i + 1] - x[i]) -
                        (y[i] - y[i - 1]) / (x[i] - x[i - 1])) /
                    (x[i + 1] - x[i - 1]) -
                sig * u[i - 1]) / p;
    }
    float qn = 0.5f;
    float h = x[n - 1] - x[n - 2];
    float un = (3.0f / h) * (0.0f - (y[n - 1] - y[n - 2]) / h);
    second[n - 1] = (un - qn * u[n - 2]) / (qn * second[n - 2] + 1.0f);
    for (int k = n - 2; k >= 0; --k)
        second[k] = second[k] * second[k + 1] + u[k];
}

float KnotSpline::evaluate(const float* x, const float* y, float at) const
{
    if (count < 1 || !x || !y)
        return 0.0f;
    if (count == 1)
        return y[0];
    int lo = 0;
    int hi = count - 1;
    // Halves the range down to two neighbouring knots. An abscissa outside the knots ends in the
    // first or last interval, whose cubic is simply continued.
    while (hi - lo >= 2) {
        int k = (hi + lo) / 2;
        if (x[k] > at)
            hi = k;
        else
            lo = k;
    }
    float h = x[hi] - x[lo];
    if (h == 0.0f) {
        // Coinciding knots have no curve between them.
        std::cerr << "Bad xa input to routine splint \n";
        return (y[lo] + y[hi]) / 2.0f;
    }
    float A = (x[hi] - at) / h;
    float B = (at - x[lo]) / h;
    return A * y[lo] + B * y[hi] +
           ((A * A * A - A) * second[lo] + (B * B * B - B) * second[hi]) * (h * h) / 6.0f;
}

void KnotSpline::sample(const float* x, const float* y, float* outX, float* outY,
                        int n) const
{
    if (count >= 1 && x && y && outX && outY) {
        for (int i = 0; i < n; ++i) {
            outX[i] = n > 1 ? x[0] + i * (x[count - 1] - x[0]) / (n - 1) : x[0];
            outY[i] = evaluate(x, y, outX[i]);
        }
    }
    std::cerr << "RES\n";
}
