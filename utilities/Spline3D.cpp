/*
 * Fits a separate cubic to x, y and z over one shared parameter. Setting or changing points only
 * updates the differences and marks the result outdated; the solve waits for a call that needs the
 * second derivatives. It eliminates in a forward sweep, then fills them in backwards from the last
 * point.
 */
#include "utilities/Spline3D.h"

Spline3D::Spline3D(const double* points, int count)
{
    setPoints(points, count);
}

void Spline3D::setPoints(const double* newPoints, int newCount)
{
    setKnots(newPoints, newCount);
}

void Spline3D::pointChanged(int i)
{
    knotChanged(i);
}

// The three components share one elimination coefficient per point; it does
// not depend on the data, so the coefficients are computed again only when
// the count changes. Each component has its own right-hand side.
void Spline3D::solve()
{
    dirty = false;
    if (count < 2) {
        for (double& m : second)
            m = 0.0;
        return;
    }
    // The size of coef tells which count the coefficients belong to. New values alone keep them:
    // coef[1] is -1/3.5 for any count above 2.
    if (coef.size() != static_cast<std::size_t>(count)) {
        coef.resize(count);
        pivots.resize(count);
        coef[0] = -0.5;
        pivots[0] = 0.0;
        for (int i = 1; i <= count - 2; ++i) {
            pivots[i] = coef[i - 1] + 4.0;
            coef[i] = -1.0 / pivots[i];
        }
    }
    double* u = scratch.data();
    for (int c = 0; c < 3; ++c)
        u[c] = 3.0 * diffs[3 + c];
    for (int i = 1; i <= count - 2; ++i) {
        const double p = pivots[i];
        for (int c = 0; c < 3; ++c)
            u[3 * i + c] = (6.0 * (diffs[3 * (i + 1) + c] - diffs[3 * i + c]) -
                            u[3 * (i - 1) + c]) / p;
    }
    int last = count - 1;
    for (int c = 0; c < 3; ++c)
        second[3 * last + c] = (-6.0 * diffs[3 * last + c] - u[3 * (last - 1) + c]) /
                               (coef[last - 1] + 2.0);
    for (int k = count - 2; k >= 0; --k)
        for (int c = 0; c < 3; ++c)
            second[3 * k + c] = coef[k] * second[3 * (k + 1) + c] + u[3 * k + c];
}

const double* Spline3D::secondDerivatives()
{
    if (!values || count < 1)
        return nullptr;
    if (dirty)
        solve();
    // This points into the spline's own array: a later solve overwrites it, and a change of count
    // may move it.
    return second.data();
}

bool Spline3D::sample(double* out, int n)
{
    if (n <= 0)
        return true;
    if (!out)
        return false;
    bool ok = true;
    for (int i = 0; i < n; ++i) {
        // With 5 points and n = 4 this gives 0, 1, 2 and 3.
        double t = static_cast<double>(i) * (count - 1) / n;
        // evaluate stands before ok so that the samples after a failure are still computed.
        ok = evaluate(t, out + 3 * static_cast<std::size_t>(i)) && ok;
    }
    return ok;
}
