// An independent cubic spline for checking the spline classes: the full
// system for the second derivatives is set up as a dense matrix and solved by
// Gaussian elimination with partial pivoting, in double precision.
#pragma once

#include <cmath>
#include <utility>
#include <vector>

struct ReferenceSpline {
    std::vector<double> x, y, m;  // knots and second derivatives

    // End slopes slope0 (at x[0]) and slopeN (at x[n-1]).
    ReferenceSpline(std::vector<double> xs, std::vector<double> ys, double slope0,
                    double slopeN)
        : x(std::move(xs)), y(std::move(ys)), m(x.size(), 0.0)
    {
        int n = static_cast<int>(x.size());
        std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 0.0));
        auto h = [&](int i) { return x[i + 1] - x[i]; };
        auto slope = [&](int i) { return (y[i + 1] - y[i]) / h(i); };
        a[0][0] = h(0) / 3;
        a[0][1] = h(0) / 6;
        a[0][n] = slope(0) - slope0;
        for (int i = 1; i < n - 1; ++i) {
            a[i][i - 1] = h(i - 1) / 6;
            a[i][i] = (h(i - 1) + h(i)) / 3;
            a[i][i + 1] = h(i) / 6;
            a[i][n] = slope(i) - slope(i - 1);
        }
        a[n - 1][n - 2] = h(n - 2) / 6;
        a[n - 1][n - 1] = h(n - 2) / 3;
        a[n - 1][n] = slopeN - slope(n - 2);
        for (int col = 0; col < n; ++col) {
            int pivot = col;
            for (int r = col + 1; r < n; ++r)
                if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                    pivot = r;
            std::swap(a[col], a[pivot]);
            for (int r = 0; r < n; ++r) {
                if (r == col)
                    continue;
                double f = a[r][col] / a[col][col];
                for (int c = col; c <= n; ++c)
                    a[r][c] -= f * a[col][c];
            }
        }
        for (int i = 0; i < n; ++i)
            m[i] = a[i][n] / a[i][i];
    }

    int interval(double at) const
    {
        int i = 0;
        while (i + 2 < static_cast<int>(x.size()) && at >= x[i + 1])
            ++i;
        return i;
    }

    // Value of the spline; without scaleByH2 the cubic term is left
    // unscaled by the interval width (as the inverse spline evaluates it).
    double value(double at, bool scaleByH2 = true) const
    {
        int i = interval(at);
        double hh = x[i + 1] - x[i];
        double A = (x[i + 1] - at) / hh, B = (at - x[i]) / hh;
        double cubic = ((A * A * A - A) * m[i] + (B * B * B - B) * m[i + 1]) / 6;
        return A * y[i] + B * y[i + 1] + cubic * (scaleByH2 ? hh * hh : 1.0);
    }

    double slope(double at) const
    {
        int i = interval(at);
        double hh = x[i + 1] - x[i];
        double A = (x[i + 1] - at) / hh, B = (at - x[i]) / hh;
        return (y[i + 1] - y[i]) / hh - (3 * A * A - 1) / 6 * hh * m[i] +
               (3 * B * B - 1) / 6 * hh * m[i + 1];
    }
};

inline std::vector<double> unitKnots(std::size_t n)
{
    std::vector<double> xs(n);
    for (std::size_t i = 0; i < n; ++i)
        xs[i] = static_cast<double>(i);
    return xs;
}
