// Small vector helpers of the DXF entities.
#pragma once

#include <cmath>

namespace dxfmath {

// out = unit(a x b); a degenerate product (collinear or coincident points,
// or values that are not numbers) gives (0, 0, 1), the normal of the
// drawing plane, instead of a division by zero.
inline void unitNormal(const float a[3], const float b[3], float out[3]) {
    const double x = double(a[1]) * b[2] - double(a[2]) * b[1];
    const double y = double(a[2]) * b[0] - double(a[0]) * b[2];
    const double z = double(a[0]) * b[1] - double(a[1]) * b[0];
    const double length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0.0) || !std::isfinite(length)) {
        out[0] = 0.0f;
        out[1] = 0.0f;
        out[2] = 1.0f;
        return;
    }
    out[0] = static_cast<float>(x / length);
    out[1] = static_cast<float>(y / length);
    out[2] = static_cast<float>(z / length);
}

}  // namespace dxfmath
