#ifndef WQ_MATRIX4_H
#define WQ_MATRIX4_H

#include <cstdio>
#include <iosfwd>

// A 4x4 single-precision matrix, stored row by row: element (i, j) lives at
// index 4*i + j. A new matrix is all zero, not the identity.
//
// PreMultiplyVector treats a vector as a row (v * M), MultiplyVector as a
// column (M * v). BuildRotation turns row vectors counter-clockwise seen from
// the positive end of the axis; BuildTranslation puts the offsets in the last
// column, for column vectors. GetFromGL keeps OpenGL's element order, so a
// matrix read back from OpenGL transforms row vectors.
class Wq_Matrix4
{
public:
    Wq_Matrix4();
    Wq_Matrix4(const Wq_Matrix4& other);
    ~Wq_Matrix4();

    void SetIdentity();

    // Reads the matrix of the current OpenGL matrix mode (model-view,
    // texture, or else the projection matrix). Needs a current GL context.
    void GetFromGL();

    Wq_Matrix4& operator=(const Wq_Matrix4& other);
    Wq_Matrix4 operator+(const Wq_Matrix4& other) const;
    // C[i][j] = sum over k of this[i][k] * other[k][j].
    Wq_Matrix4 operator*(const Wq_Matrix4& other) const;
    Wq_Matrix4 Scale(float s) const;

    void Transpose();

    // Determinant of the 3x3 submatrix made of the given rows and columns.
    double Minor3(int r1, int r2, int r3, int c1, int c2, int c3) const;
    double Determinant() const;

    // Replaces the matrix by its adjugate over its determinant. A singular
    // matrix is not refused: its inverse comes out with non-finite elements.
    void Invert();

    // out = v * M (v a row vector); sums in double. out may be v.
    void PreMultiplyVector(const float v[4], float out[4]) const;
    // out = M * v (v a column vector); sums in float. out may be v.
    void MultiplyVector(const float v[4], float out[4]) const;

    // out = t * other + (1 - t) * this, element by element.
    void Interpolate(const Wq_Matrix4& other, float t, Wq_Matrix4& out) const;

    void BuildTranslation(float x, float y, float z);
    // A rotation by the angle about the axis 'x', 'y' or 'z'; any other axis
    // letter leaves the identity and says so on the error stream.
    void BuildRotation(float degrees, char axis);

    float GetElement(int i, int j) const { return m[4 * i + j]; }
    void SetElement(int i, int j, float value) { m[4 * i + j] = value; }

    float* GetMatrixPTR();
    void SetMatrixFromPTR(const float* p);

    // Text form: four lines of four "%f " values.
    void WriteToFile(const char* path) const;
    void ReadFromFile(const char* path);
    // Binary form: sixteen native floats at the file's current position.
    void WriteBinary(FILE* file) const;
    void ReadBinary(FILE* file);

private:
    float m[16];
};

std::ostream& operator<<(std::ostream& os, const Wq_Matrix4& matrix);

#endif
