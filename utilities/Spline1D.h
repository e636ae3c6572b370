// Clamped cubic spline (zero end slopes) through float values at unit
// parameter spacing. The values array is the caller's: the spline only
// reads it and must be told about in-place changes (valueChanged).
#pragma once

#include <vector>

class Spline1D {
public:
    Spline1D(const float* values, int count);

    // Takes a new array; a null array records the count and nothing else.
    void setValues(const float* values, int count);
    // The caller changed entry i in place.
    void valueChanged(int i);
    // The spline at parameter t in [0, count - 1]; false (out untouched)
    // outside that range or without values.
    bool evaluate(float t, float& out);

    int getCount() const { return count; }
    // Second derivatives at the knots (solved on demand); null without values.
    const float* secondDerivatives();

private:
    void solve();

    const float* values = nullptr;
    std::vector<float> diffs;   // diffs[i] = values[i] - values[i-1], diffs[0] = 0
    std::vector<float> second;  // second derivatives at the knots
    int count = -1;
    bool dirty = true;
};
