// The fixed-function GL's own matrix steps done on the CPU: single
// precision, each element by the same products and sums in the same
// order as the GL's glTranslatef and glScalef, so that a matrix made here
// holds the very bits the GL would have made. A caller can then load it
// with glLoadMatrixf, which leaves a batch of drawing unbroken when the
// matrix is already the current one.
#pragma once

namespace glMatrixSteps {

inline void identity(float m[16]) {
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// m = m x T(x, y, z)
inline void translate(float m[16], float x, float y, float z) {
    for (int row = 0; row < 4; ++row) {
        const float a = m[row] * x;
        const float b = m[4 + row] * y;
        const float c = m[8 + row] * z;
        m[12 + row] = ((a + b) + c) + m[12 + row];
    }
}

// m = m x S(x, y, z)
inline void scale(float m[16], float x, float y, float z) {
    for (int row = 0; row < 4; ++row) {
        m[row] *= x;
        m[4 + row] *= y;
        m[8 + row] *= z;
    }
}

}  // namespace glMatrixSteps
