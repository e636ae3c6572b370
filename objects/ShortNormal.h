// The outward normal of a face as OpenGL short normals: the unit vector of
// (b - o) x (a - o), each component times 32767, truncated toward zero;
// (0, 0, 0) for a face without area. Markers, strips, tubes and arrows
// store theirs so.
#pragma once

#include <algorithm>
#include <cmath>

// A unit-vector component as a short; 0 for one that is no number (a face
// of coordinates so large that its cross product overflows).
inline short normalShort(double component) {
    return std::isfinite(component) ? static_cast<short>(std::clamp(component, -1.0, 1.0) * 32767.0) : 0;
}

inline void shortFaceNormal(const float o[3], const float a[3], const float b[3], short out[3]) {
    const double u[3] = {double(b[0]) - o[0], double(b[1]) - o[1], double(b[2]) - o[2]};
    const double v[3] = {double(a[0]) - o[0], double(a[1]) - o[1], double(a[2]) - o[2]};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int k = 0; k < 3; ++k)
        out[k] = length > 0.0 ? normalShort(n[k] / length) : 0;
}
