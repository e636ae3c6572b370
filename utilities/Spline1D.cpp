#include "utilities/Spline1D.h"

Spline1D::Spline1D(const float* values, int count)
{
    setValues(values, count);
}

void Spline1D::setValues(const float* newValues, int newCount)
{
    setKnots(newValues, newCount);
}

void Spline1D::valueChanged(int i)
{
    knotChanged(i);
}

// Tridiagonal solve for the clamped spline at unit spacing, written with the
// scaled coefficients -1/(c + 4); second[] holds the coefficients until the
// back substitution replaces them with the second derivatives.
void Spline1D::solve()
{
    dirty = false;
    if (count < 2) {
        for (float& m : second)
            m = 0.0f;
        return;
    }
    float* u = scratch.data();
    second[0] = -0.5f;
    u[0] = 3.0f * diffs[1];
    for (int i = 1; i <= count - 2; ++i) {
        float p = second[i - 1] + 4.0f;
        second[i] = -1.0f / p;
        u[i] = (6.0f * (diffs[i + 1] - diffs[i]) - u[i - 1]) / p;
    }
    second[count - 1] = (-6.0f * diffs[count - 1] - u[count - 2]) /
                        (second[count - 2] + 2.0f);
    for (int k = count - 2; k >= 0; --k)
        second[k] = second[k] * second[k + 1] + u[k];
}

const float* Spline1D::secondDerivatives()
{
    if (!values || count < 1)
        return nullptr;
    if (dirty)
        solve();
    return second.data();
}

bool Spline1D::evaluate(float t, float& out)
{
    if (!values || count < 1)
        return false;
    // Equivalent to 0 <= floor(t) and ceil(t) < count, and false for NaN.
    if (!(t >= 0.0f && t <= static_cast<float>(count - 1)))
        return false;
    if (dirty)
        solve();
    // t >= 0, so truncation is the floor; at a knot the ceiling is the same.
    const int lo = static_cast<int>(t);
    if (t == static_cast<float>(lo)) {
        out = values[lo];
        return true;
    }
    const int hi = lo + 1;
    float a = static_cast<float>(hi) - t;
    float b = t - static_cast<float>(lo);
    float A = (a * a * a - a) / 6.0f;
    float B = (b * b * b - b) / 6.0f;
    out = a * values[lo] + b * values[hi] + A * second[lo] + B * second[hi];
    return true;
}
