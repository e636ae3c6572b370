/*
 * Does arithmetic on 4 by 4 float matrices, with row i, column j at m[4 * i + j], and moves them
 * to and from OpenGL, text files and binary streams. The operators and Scale return a new matrix,
 * while Transpose, Invert and the Build methods overwrite the object. A vector can be applied from
 * either side, and the side matters: a matrix read back from OpenGL expects PreMultiplyVector, one
 * from BuildTranslation expects MultiplyVector. The readers fill a local array first and copy it
 * over only when it is complete.
 */
#include "wq/Wq_Matrix4.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "utilities/ReplacingFile.h"

// Starts as the zero matrix, not the identity; call SetIdentity for a neutral start.
Wq_Matrix4::Wq_Matrix4()
{
    std::fill(m, m + 16, 0.0f);
}

Wq_Matrix4::Wq_Matrix4(const Wq_Matrix4& other)
{
    std::copy(other.m, other.m + 16, m);
}

Wq_Matrix4::~Wq_Matrix4() = default;

void Wq_Matrix4::SetIdentity()
{
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void Wq_Matrix4::GetFromGL()
{
    GLint mode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    // Reads the matrix of the current matrix mode; a mode other than model-view or texture falls
    // back to projection.
    GLenum which = GL_PROJECTION_MATRIX;
    if (mode == GL_MODELVIEW)
        which = GL_MODELVIEW_MATRIX;
    else if (mode == GL_TEXTURE)
        which = GL_TEXTURE_MATRIX;
    // OpenGL delivers column-major values; keeping their order is what makes
    // a read-back matrix act on row vectors.
    glGetFloatv(which, m);
}

Wq_Matrix4& Wq_Matrix4::operator=(const Wq_Matrix4& other)
{
    if (this != &other)
        std::copy(other.m, other.m + 16, m);
    return *this;
}

Wq_Matrix4 Wq_Matrix4::operator+(const Wq_Matrix4& other) const
{
    Wq_Matrix4 sum;
    for (int i = 0; i < 16; ++i)
        sum.m[i] = m[i] + other.m[i];
    return sum;
}

// Under MultiplyVector the right operand acts first, under PreMultiplyVector the left one. The
// product is built in a local, so a = a * b works.
Wq_Matrix4 Wq_Matrix4::operator*(const Wq_Matrix4& other) const
{
    Wq_Matrix4 product;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += m[4 * i + k] * other.m[4 * k + j];
            product.m[4 * i + j] = sum;
        }
    return product;
}

Wq_Matrix4 Wq_Matrix4::Scale(float s) const
{
    Wq_Matrix4 scaled;
    for (int i = 0; i < 16; ++i)
        scaled.m[i] = s * m[i];
    return scaled;
}

void Wq_Matrix4::Transpose()
{
    // Visits only the pairs above the diagonal; going over the whole square would swap each pair
    // back.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            std::swap(m[4 * i + j], m[4 * j + i]);
}

// Expands along row r1. Invert passes rows and columns in ascending order; exchanging two of them
// would flip the sign.
double Wq_Matrix4::Minor3(int r1, int r2, int r3, int c1, int c2, int c3) const
{
    auto e = [this](int i, int j) { return static_cast<double>(m[4 * i + j]); };
    return e(r1, c1) * (e(r2, c2) * e(r3, c3) - e(r2, c3) * e(r3, c2))
         - e(r1, c2) * (e(r2, c1) * e(r3, c3) - e(r2, c3) * e(r3, c1))
         + e(r1, c3) * (e(r2, c1) * e(r3, c2) - e(r2, c2) * e(r3, c1));
}

double Wq_Matrix4::Determinant() const
{
    // Full permutation expansion over the rows: sum of sign(p) times the
    // product of m[p[c]][c] over the columns c.
    int p[4] = {0, 1, 2, 3};
    double det = 0.0;
    // The array must start sorted for next_permutation to reach all 24 orders. {1, 0, 2, 3} has
    // one inversion and contributes -m[4] * m[1] * m[10] * m[15].
    do {
        int inversions = 0;
        for (int a = 0; a < 4; ++a)
            for (int b = a + 1; b < 4; ++b)
                if (p[a] > p[b])
                    ++inversions;
        double term = 1.0;
        for (int c = 0; c < 4; ++c)
            term *= m[4 * p[c] + c];
        det += (inversions % 2) ? -term : term;
    } while (std::next_permutation(p, p + 4));
    return det;
}

// Divides the transposed cofactors by the determinant, which must not be zero: the division would
// then fill the matrix with infinities or NaN. For diag(2, 1, 1, 1) the first element becomes 1 /
// 2.
void Wq_Matrix4::Invert()
{
    // The minors need the old values while m is being overwritten.
    const Wq_Matrix4 copy(*this);
    const double det = copy.Determinant();
    for (int i = 0; i < 4; ++i) {
        int rows[3];
        for (int r = 0, n = 0; r < 4; ++r)
            if (r != i)
                rows[n++] = r;
        for (int j = 0; j < 4; ++j) {
            int cols[3];
            for (int c = 0, n = 0; c < 4; ++c)
                if (c != j)
                    cols[n++] = c;
            const double cofactor = ((i + j) % 2 ? -1.0 : 1.0)
                * copy.Minor3(rows[0], rows[1], rows[2], cols[0], cols[1], cols[2]);
            m[4 * j + i] = static_cast<float>(cofactor / det);
        }
    }
}

void Wq_Matrix4::PreMultiplyVector(const float v[4], float out[4]) const
{
    // Collected locally so that v and out may be the same array.
    float result[4];
    for (int j = 0; j < 4; ++j) {
        double sum = 0.0;
        for (int i = 0; i < 4; ++i)
            sum += static_cast<double>(v[i]) * m[4 * i + j];
        result[j] = static_cast<float>(sum);
    }
    std::copy(result, result + 4, out);
}

// Treats v as a column: after BuildTranslation(5, 0, 0), (1, 2, 3, 1) becomes (6, 2, 3, 1), while
// a vector with a last component of 0 is not moved.
void Wq_Matrix4::MultiplyVector(const float v[4], float out[4]) const
{
    float result[4];
    for (int i = 0; i < 4; ++i) {
        float sum = 0.0f;
        for (int j = 0; j < 4; ++j)
            sum += m[4 * i + j] * v[j];
        result[i] = sum;
    }
    std::copy(result, result + 4, out);
}

// Blends element by element, from this matrix at t = 0 to the other at t = 1; out may be either of
// them. A blend of two rotations is generally no rotation: halfway from 0 to 180 degrees about z,
// the x and y axes shrink to almost nothing.
void Wq_Matrix4::Interpolate(const Wq_Matrix4& other, float t, Wq_Matrix4& out) const
{
    for (int i = 0; i < 16; ++i)
        out.m[i] = t * other.m[i] + (1.0f - t) * m[i];
}

void Wq_Matrix4::BuildTranslation(float x, float y, float z)
{
    SetIdentity();
    m[3] = x;
    m[7] = y;
    m[11] = z;
}

// In PreMultiplyVector, 90 degrees about z takes (1, 0, 0, 1) to about (0, 1, 0, 1);
// MultiplyVector turns the opposite way. An unknown axis leaves the identity.
void Wq_Matrix4::BuildRotation(float degrees, char axis)
{
    SetIdentity();
    const float angle = degrees * 3.14159f / 180.0f;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    switch (axis) {
    case 'x':
        m[5] = c;  m[6] = s;
        m[9] = -s; m[10] = c;
        break;
    case 'y':
        m[0] = c;  m[2] = -s;
        m[8] = s;  m[10] = c;
        break;
    case 'z':
        m[0] = c;  m[1] = s;
        m[4] = -s; m[5] = c;
        break;
    default:
        std::cerr << "UNKNOWN TRANSFORMATION MATRIX REQUESTED!\n";
        break;
    }
}

float* Wq_Matrix4::GetMatrixPTR()
{
    std::cerr << "Wq_Matrix4::GetMatrixPTR!\n";
    // Hands out the live storage: writes through the pointer change this matrix, and it must not
    // outlive the object.
    return m;
}

// Needs 16 readable floats in row order, outside this matrix, since memcpy forbids overlap.
void Wq_Matrix4::SetMatrixFromPTR(const float* p)
{
    std::cerr << "Wq_Matrix4::SetMatrixFromPTR!\n";
    std::memcpy(m, p, sizeof m);
}

void Wq_Matrix4::WriteToFile(const char* path) const
{
    // Written under a temporary name beside the target and renamed into
    // place, so a failed write never leaves a half-written matrix file.
    const std::string target = path ? path : "";
    ReplacingFile file(target);
    if (target.empty() || !file.Open()) {
        std::cerr << "ERROR: Trying to write Wq_Matrix to file: " << target << "\n";
        return;
    }
    FILE* out = file.Stream();
    for (int i = 0; i < 4; ++i) {
        // Six decimals are kept, so 0.0000001 is written as 0.000000; WriteBinary keeps the exact
        // values.
        for (int j = 0; j < 4; ++j)
            std::fprintf(out, "%f ", m[4 * i + j]);
        std::fputc('\n', out);
    }
    if (!file.Commit())
        std::cerr << "ERROR: Trying to write Wq_Matrix to file: " << target << "\n";
}

void Wq_Matrix4::ReadFromFile(const char* path)
{
    FILE* file = path ? std::fopen(path, "r") : nullptr;
    if (!file) {
        std::cerr << "ERROR: Trying to read Wq_Matrix to file: " << (path ? path : "") << "\n";
        return;
    }
    // All sixteen values or none: a short or malformed file leaves the
    // matrix as it was.
    float values[16];
    int count = 0;
    // %f skips spaces and line ends alike, so the layout in rows is optional; anything after the
    // sixteenth value is ignored.
    while (count < 16 && std::fscanf(file, "%f", &values[count]) == 1)
        ++count;
    std::fclose(file);
    if (count < 16) {
        std::cerr << "ERROR: Short or malformed Wq_Matrix file: " << path << "\n";
        return;
    }
    std::copy(values, values + 16, m);
}

void Wq_Matrix4::WriteBinary(FILE* file) const
{
    if (!file)
        return;
    // Raw floats in the machine's own byte order, written at the stream's current position; the
    // caller keeps the file open and closes it.
    if (std::fwrite(m, sizeof(float), 16, file) != 16)
        std::cerr << "ERROR: Trying to write Wq_Matrix binary data\n";
}

void Wq_Matrix4::ReadBinary(FILE* file)
{
    if (!file)
        return;
    float values[16];
    // A short read keeps the old matrix, but the stream has already moved on.
    if (std::fread(values, sizeof(float), 16, file) != 16) {
        std::cerr << "ERROR: Short Wq_Matrix binary data\n";
        return;
    }
    std::copy(values, values + 16, m);
}

std::ostream& operator<<(std::ostream& os, const Wq_Matrix4& matrix)
{
    for (int i = 0; i < 4; ++i) {
        os << (i == 0 ? "\t[ [" : "\t  [");
        for (int j = 0; j < 4; ++j) {
            if (j)
                os << ", ";
            // Digits follow the precision and format set on the caller's stream.
            os << matrix.GetElement(i, j);
        }
        os << (i == 3 ? "] ]" : "]") << std::endl;
    }
    return os;
}
