/*
 * Finds the fractional index for a value by treating the index as a function of the value, with
 * the values as unevenly spaced knots. A changed array only marks the solution outdated, and the
 * next evaluate that needs it solves again. evaluate then narrows to two neighbouring knots,
 * starting from the bracket the last call left, and blends their indices.
 */
#include "utilities/Spline1DInverse.h"

#include <cmath>

Spline1DInverse::Spline1DInverse(const float* values, int count)
{
    setValues(values, count);
}

void Spline1DInverse::setValues(const float* newValues, int newCount)
{
    setKnots(newValues, newCount);
    // The bracket 0..1 suits any count of 2 or more; with fewer knots evaluate returns before it
    // reads the bracket.
    if (newValues) {
        upper = 1;
        lower = 0;
    }
}

void Spline1DInverse::setBracket(int newLower, int newUpper)
{
    if (newLower >= 0 && newLower < newUpper && newUpper <= count - 1) {
        lower = newLower;
        upper = newUpper;
    } else {
        lower = 0;
        upper = count > 1 ? count - 1 : 1;
    }
}

void Spline1DInverse::valueChanged(int i)
{
    knotChanged(i);
}

// Clamped spline (zero end slopes) over the knots (values[i], i), solved in
// single precision. Knots that do not increase strictly would divide by
// zero; over such an array the inverse falls back to linear pieces.
void Spline1DInverse::solve()
{
    // Cleared for the linear fallback too, so such an array is not examined again until it
    // changes.
    dirty = false;
    bool increasing = count >= 2;
    for (int i = 1; i < count && increasing; ++i)
        increasing = diffs[i] > 0.0f && std::isfinite(diffs[i]);
    if (!increasing) {
        for (float& m : second)
            m = 0.0f;
        return;
    }
    const float* d = diffs.data();
    float* u = scratch.data();
    second[0] = -0.5f;
    u[0] = 3.0f / (d[1] * d[1]);
    for (int i = 1; i <= count - 2; ++i) {
        // sig is the share of the gap before knot i in the two gaps around it: values 0, 1, 4 give
        // 1/4 at i = 1, so p = 1.875 and second[1] = -0.4.
        float sig = d[i] / (d[i] + d[i + 1]);
        float p = sig * second[i - 1] + 2.0f;
        second[i] = (sig - 1.0f) / p;
        u[i] = (6.0f * (1.0f / d[i + 1] - 1.0f / d[i]) / (d[i + 1] + d[i]) -
                sig * u[i - 1]) / p;
    }
    second[count - 1] = (6.0f / (d[count - 1] * d[count - 1]) - u[count - 2]) /
                        (second[count - 2] + 2.0f);
    for (int k = count - 2; k >= 0; --k)
        second[k] = second[k] * second[k + 1] + u[k];
}

bool Spline1DInverse::evaluate(float v, float& index)
{
    if (!values || count < 1)
        return false;
    // Written as a negation so that NaN is refused as well.
    if (!(v >= values[0] && v <= values[count - 1]))
        return false;
    if (count == 1) {
        index = 0.0f;
        return true;
    }
    if (dirty)
        solve();

    // Start from the cached bracket, move it by one knot when v left it,
    // then bisect whatever remains.
    int hi = upper;
    int lo = lower;
    // With 2..3 cached, a v just below values[2] gives 1..2, while one below values[1] gives 0..2
    // and is left to the bisection.
    if (v < values[lo]) {
        hi = lo;
        lo = (lo > 0 && v >= values[lo - 1]) ? lo - 1 : 0;
    } else if (v >= values[hi]) {
        lo = hi;
        hi = (hi + 1 < count && v < values[hi + 1]) ? hi + 1 : count - 1;
    }
    while (hi - lo >= 2) {
        int k = (hi + lo) / 2;
        if (v >= values[k])
            lo = k;
        else
            hi = k;
    }
    upper = hi;
    lower = lo;

    float h = values[hi] - values[lo];
    // When the cached bracket already ends at the last knot, the last value itself leaves lo == hi
    // == count - 1, and the mean is that index.
    if (h == 0.0f) {
        index = static_cast<float>(hi + lo) / 2.0f;
        return true;
    }
    float a = (values[hi] - v) / h;
    float b = (v - values[lo]) / h;
    index = lo * a + hi * b +
            ((a * a * a - a) * second[lo] + (b * b * b - b) * second[hi]) / 6.0f;
    return true;
}
