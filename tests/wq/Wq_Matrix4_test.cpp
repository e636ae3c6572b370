/*
 * Checks a 4x4 float matrix by working out the same results a second way in double precision and
 * comparing element by element. Random matrices are made as doubles that fit a float, copied into
 * the class with fromMat, put through one operation and compared by expectNear with the reference
 * result. Two fixtures extend this to matrix files in a scratch folder and to matrices read from
 * an offscreen OpenGL context. Matrices are indexed by row, then column; those built by the class
 * carry a translation in the last column, those read from OpenGL in the last row. Messages on
 * stderr are captured and, in most cases, compared word for word.
 */
#include "wq/Wq_Matrix4.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

#include <algorithm>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/wq/OffscreenGL.h"
#include "tests/wq/ScratchFolder.h"
#include "tests/support/ReplacingWrites.h"

namespace {

// Reference maths in double, written independently of the class: row-major
// 4x4 arrays, Gaussian elimination for determinants and inverses, and
// Rodrigues' formula for rotations.
using Mat = std::array<double, 16>;
using Vec = std::array<double, 4>;

// Widening float to double loses nothing, so two results of toMat can be compared with == to show
// that a matrix is unchanged.
Mat toMat(const Wq_Matrix4& m)
{
    Mat r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[4 * i + j] = m.GetElement(i, j);
    return r;
}

// Narrows to float: exact for values straight from randomMat, rounded for others, such as sums
// made later in double.
Wq_Matrix4 fromMat(const Mat& a)
{
    Wq_Matrix4 m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m.SetElement(i, j, static_cast<float>(a[4 * i + j]));
    return m;
}

Mat refProduct(const Mat& a, const Mat& b)
{
    // The braces zero the sums, which the loops then add to.
    Mat c{};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            for (int j = 0; j < 4; ++j)
                c[4 * i + j] += a[4 * i + k] * b[4 * k + j];
    return c;
}

// Determinant of an n x n row-major matrix by elimination with pivoting.
double refDeterminant(std::vector<double> a, int n)
{
    // The matrix is taken by value because elimination overwrites it. Once it is reduced to a
    // triangle, the determinant is the product of the pivots, negated for each row swap. For the
    // identity with its first two rows swapped, one swap and four pivots of 1 give -1.
    double det = 1.0;
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        for (int r = col + 1; r < n; ++r)
            if (std::fabs(a[r * n + col]) > std::fabs(a[pivot * n + col]))
                pivot = r;
        // The pivot is the largest entry left in its column, so a zero here means the rest of the
        // column is zero and so is the determinant. Returning now also avoids dividing by zero
        // below.
        if (a[pivot * n + col] == 0.0)
            return 0.0;
        if (pivot != col) {
            for (int c = 0; c < n; ++c)
                std::swap(a[col * n + c], a[pivot * n + c]);
            det = -det;
        }
        det *= a[col * n + col];
        for (int r = col + 1; r < n; ++r) {
            const double f = a[r * n + col] / a[col * n + col];
            // Starts at col because the entries further left are already zero.
            for (int c = col; c < n; ++c)
                a[r * n + c] -= f * a[col * n + c];
        }
    }
    return det;
}

// Applies the same row steps to the matrix and to an identity; when the matrix has become the
// identity, the other has become the inverse. The argument must be invertible, as a zero pivot is
// not caught before the division.
Mat refInverse(Mat a)
{
    Mat inv{};
    // Index 5 * i is the diagonal: 0, 5, 10 and 15.
    for (int i = 0; i < 4; ++i)
        inv[5 * i] = 1.0;
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[4 * r + col]) > std::fabs(a[4 * pivot + col]))
                pivot = r;
        for (int c = 0; c < 4; ++c) {
            std::swap(a[4 * col + c], a[4 * pivot + c]);
            std::swap(inv[4 * col + c], inv[4 * pivot + c]);
        }
        // Kept in a variable because the loop overwrites the pivot itself when c reaches col, and
        // later columns still need the old value. The factor f below is saved for the same reason.
        const double p = a[4 * col + col];
        for (int c = 0; c < 4; ++c) {
            a[4 * col + c] /= p;
            inv[4 * col + c] /= p;
        }
        // Rows above the pivot are cleared as well as those below, so no back substitution is
        // needed afterwards.
        for (int r = 0; r < 4; ++r) {
            if (r == col)
                continue;
            const double f = a[4 * r + col];
            for (int c = 0; c < 4; ++c) {
                a[4 * r + c] -= f * a[4 * col + c];
                inv[4 * r + c] -= f * inv[4 * col + c];
            }
        }
    }
    return inv;
}

// Rotates v by the angle (degrees, counter-clockwise seen from the tip of
// the axis) about a unit axis.
std::array<double, 3> rodrigues(const std::array<double, 3>& v, const std::array<double, 3>& k,
                                double degrees)
{
    // Needs k to have length 1. Turning (1, 0, 0) by 90 degrees about z gives kv = 0 and kxv = (0,
    // 1, 0), so the result is (0, 1, 0) apart from rounding.
    const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    const double kv = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
    const std::array<double, 3> kxv = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2],
                                       k[0] * v[1] - k[1] * v[0]};
    std::array<double, 3> r;
    for (int i = 0; i < 3; ++i)
        r[i] = v[i] * c + kxv[i] * s + k[i] * kv * (1 - c);
    return r;
}

// Rounding to float here makes fromMat lossless, which is what lets tests compare with a tolerance
// of 0. The callers seed the generator with fixed numbers, so a run can be repeated.
Mat randomMat(std::mt19937& rng, double range = 5.0)
{
    std::uniform_real_distribution<double> dist(-range, range);
    Mat a;
    for (double& x : a)
        x = static_cast<float>(dist(rng)); // exactly representable as float
    return a;
}

// The tolerance is absolute for expected values up to 1 and relative above that: 1e-6 allows 4e-5
// around 40. A tolerance of 0 demands equality, and a NaN in the actual matrix fails at any
// tolerance.
void expectNear(const Mat& expected, const Wq_Matrix4& actual, double tolerance,
                const std::string& what)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(expected[4 * i + j], actual.GetElement(i, j),
                        tolerance * std::max(1.0, std::fabs(expected[4 * i + j])))
                << what << " element (" << i << ", " << j << ")";
}

// A single finite element makes this false. The index splits into row and column: 6 is (1, 2).
bool allNonFinite(const Wq_Matrix4& m)
{
    for (int i = 0; i < 16; ++i)
        if (std::isfinite(m.GetElement(i / 4, i % 4)))
            return false;
    return true;
}

} // namespace

TEST(Wq_Matrix4, StartsAllZeroAndCopiesByValue)
{
    Wq_Matrix4 m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(0.0f, m.GetElement(i, j));
    EXPECT_EQ(0.0, m.Determinant());

    m.SetIdentity();
    EXPECT_EQ(1.0, m.Determinant());
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(i == j ? 1.0f : 0.0f, m.GetElement(i, j));

    m.SetElement(2, 3, 7.5f);
    // Both copies are made before m changes, so storage shared with m would show up as -1 below.
    Wq_Matrix4 copy(m);
    Wq_Matrix4 assigned;
    assigned = m;
    m.SetElement(2, 3, -1.0f);
    EXPECT_EQ(7.5f, copy.GetElement(2, 3));
    EXPECT_EQ(7.5f, assigned.GetElement(2, 3));
    assigned = assigned; // self-assignment keeps the values
    EXPECT_EQ(7.5f, assigned.GetElement(2, 3));
}

TEST(Wq_Matrix4, ArithmeticMatchesReferenceAndLeavesOperandsAlone)
{
    // Each round tests a fresh pair. The class matrices are const, so the operators and Scale have
    // to return new matrices.
    std::mt19937 rng(17);
    for (int round = 0; round < 20; ++round) {
        const Mat a = randomMat(rng), b = randomMat(rng);
        const Wq_Matrix4 ma = fromMat(a), mb = fromMat(b);

        expectNear(refProduct(a, b), ma * mb, 1e-5, "product");
        Mat sum, scaled;
        for (int i = 0; i < 16; ++i) {
            sum[i] = a[i] + b[i];
            scaled[i] = -2.5 * a[i];
        }
        expectNear(sum, ma + mb, 1e-6, "sum");
        expectNear(scaled, ma.Scale(-2.5f), 1e-6, "scale");

        // The operands are unchanged.
        expectNear(a, ma, 0.0, "left operand");
        expectNear(b, mb, 0.0, "right operand");
    }
    // The product is not commutative: the order of the operands matters.
    Wq_Matrix4 t, r;
    // With t * r the last column keeps the translation (1, 0, 0); with r * t it is turned to about
    // (0, -1, 0).
    t.BuildTranslation(1, 0, 0);
    r.BuildRotation(90, 'z');
    const Mat tr = toMat(t * r), rt = toMat(r * t);
    EXPECT_NE(tr, rt);
}

TEST(Wq_Matrix4, TransposeSwapsRowsAndColumnsInPlace)
{
    std::mt19937 rng(3);
    const Mat a = randomMat(rng);
    Wq_Matrix4 m = fromMat(a);
    // Transpose works on the matrix itself, so the expected values come from the untouched array:
    // element (0, 1) must now be a[4]. Swapping moves values without arithmetic, hence the exact
    // comparison.
    m.Transpose();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(static_cast<float>(a[4 * j + i]), m.GetElement(i, j));
    m.Transpose();
    expectNear(a, m, 0.0, "transposed twice");
}

TEST(Wq_Matrix4, DeterminantAndMinorsMatchElimination)
{
    std::mt19937 rng(5);
    std::vector<Mat> cases;
    for (int i = 0; i < 20; ++i)
        cases.push_back(randomMat(rng));
    // A row swap of the identity (det -1), a diagonal, a matrix with two
    // equal rows (det 0) and one with a zero column.
    cases.push_back({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    // The determinant is 2 * -3 * 0.5 * 4 = -12.
    cases.push_back({2, 0, 0, 0, 0, -3, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 4});
    cases.push_back({1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 9, 1, 2, 3});
    cases.push_back({1, 0, 3, 4, 5, 0, 7, 8, 2, 0, 3, 4, 9, 0, 2, 3});

    for (const Mat& a : cases) {
        const Wq_Matrix4 m = fromMat(a);
        const double expected = refDeterminant(std::vector<double>(a.begin(), a.end()), 4);
        // A relative 1e-9 is finer than float arithmetic, which is good to about 1e-7. The
        // determinant, and the minors below, therefore have to be computed in double.
        EXPECT_NEAR(expected, m.Determinant(), 1e-9 * std::max(1.0, std::fabs(expected)));

        // Every 3x3 minor, taking rows and columns in a scrambled order too.
        for (int skipRow = 0; skipRow < 4; ++skipRow)
            for (int skipCol = 0; skipCol < 4; ++skipCol) {
                // Collects the three indices that remain, in rising order: skipRow 1 gives rows 0,
                // 2 and 3. The 16 pairs of skipped row and column cover the sixteen 3x3 minors.
                int rows[3], cols[3];
                for (int r = 0, n = 0; r < 4; ++r)
                    if (r != skipRow)
                        rows[n++] = r;
                for (int c = 0, n = 0; c < 4; ++c)
                    if (c != skipCol)
                        cols[n++] = c;
                std::vector<double> sub(9);
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c)
                        sub[3 * r + c] = a[4 * rows[r] + cols[c]];
                const double minor = refDeterminant(sub, 3);
                EXPECT_NEAR(minor, m.Minor3(rows[0], rows[1], rows[2], cols[0], cols[1], cols[2]),
                            1e-9 * std::max(1.0, std::fabs(minor)));
                // Swapping two rows of the minor changes its sign.
                EXPECT_NEAR(-minor, m.Minor3(rows[1], rows[0], rows[2], cols[0], cols[1], cols[2]),
                            1e-9 * std::max(1.0, std::fabs(minor)));
            }
    }
}

TEST(Wq_Matrix4, InvertMatchesGaussJordanAndGivesIdentity)
{
    std::mt19937 rng(11);
    std::vector<Mat> cases;
    for (int i = 0; i < 20; ++i) {
        Mat a = randomMat(rng);
        // Adds to the diagonal only. The sums may no longer fit a float, so the class may invert a
        // slightly rounded matrix while refInverse uses the doubles; the tolerance has room for
        // that.
        for (int d = 0; d < 4; ++d)
            a[5 * d] += 12.0; // diagonally dominant: well conditioned
        cases.push_back(a);
    }
    // A rigid transform as OpenGL would hold it.
    Wq_Matrix4 rot, trans;
    rot.BuildRotation(33, 'y');
    trans.BuildTranslation(4, -2, 9);
    cases.push_back(toMat(rot * trans));

    for (const Mat& a : cases) {
        Wq_Matrix4 m = fromMat(a);
        // Invert overwrites m, so the original is kept for the products below.
        const Wq_Matrix4 original = m;
        m.Invert();
        expectNear(refInverse(a), m, 1e-5, "inverse");
        Mat identity{};
        for (int i = 0; i < 4; ++i)
            identity[5 * i] = 1.0;
        // The inverse has to work from both sides, so it is multiplied onto the original from the
        // left and from the right.
        for (const Wq_Matrix4& p : {m * original, original * m})
            for (int i = 0; i < 16; ++i)
                EXPECT_NEAR(identity[i], p.GetElement(i / 4, i % 4), 1e-5);
    }
}

TEST(Wq_Matrix4, InvertingASingularMatrixGivesNonFiniteElements)
{
    // No inverse exists; the result says so through non-finite elements
    // rather than passing for a valid matrix.
    Wq_Matrix4 zero;
    // A new matrix is all zeros, so it can be inverted as it stands; here not one element may come
    // out finite.
    zero.Invert();
    EXPECT_TRUE(allNonFinite(zero));

    const Mat equalRows = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 9, 1, 2, 3};
    Wq_Matrix4 m = fromMat(equalRows);
    // Makes sure the class itself finds a determinant of exactly 0, since a tiny rounding error
    // would lead to huge but finite elements.
    ASSERT_EQ(0.0, m.Determinant());
    m.Invert();
    // Asks for less than the zero matrix does: one non-finite element is enough.
    bool anyNonFinite = false;
    for (int i = 0; i < 16; ++i)
        anyNonFinite = anyNonFinite || !std::isfinite(m.GetElement(i / 4, i % 4));
    EXPECT_TRUE(anyNonFinite);
}

TEST(Wq_Matrix4, RowAndColumnVectorProducts)
{
    std::mt19937 rng(23);
    for (int round = 0; round < 10; ++round) {
        const Mat a = randomMat(rng);
        const Wq_Matrix4 m = fromMat(a);
        float v[4] = {1.5f, -2.0f, 0.25f, 3.0f};
        // "row" is the vector times the matrix, the reference for PreMultiplyVector; "column" is
        // the matrix times the vector, for MultiplyVector. For a matrix that isn't symmetric the
        // two differ, so mixing up the methods would fail.
        Vec row{}, column{};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                row[j] += v[i] * a[4 * i + j];
                column[i] += a[4 * i + j] * v[j];
            }
        float out[4];
        m.PreMultiplyVector(v, out);
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(row[j], out[j], 1e-5 * std::max(1.0, std::fabs(row[j])));
        m.MultiplyVector(v, out);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(column[i], out[i], 1e-5 * std::max(1.0, std::fabs(column[i])));

        // The output may be the input vector itself.
        float inPlace[4] = {v[0], v[1], v[2], v[3]};
        // Works only if the products are finished before the input is overwritten: storing out[0]
        // early would spoil the sums for the other three.
        m.PreMultiplyVector(inPlace, inPlace);
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(row[j], inPlace[j], 1e-5 * std::max(1.0, std::fabs(row[j])));
        // The previous call replaced the input, so it is put back first.
        std::copy(v, v + 4, inPlace);
        m.MultiplyVector(inPlace, inPlace);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(column[i], inPlace[i], 1e-5 * std::max(1.0, std::fabs(column[i])));
    }

    Wq_Matrix4 t;
    t.BuildTranslation(1, 2, 3);
    // With zeros and a final 1, MultiplyVector returns the last column of the matrix and
    // PreMultiplyVector its last row, here (0, 0, 0, 1).
    const float origin[4] = {0, 0, 0, 1};
    float moved[4];
    t.MultiplyVector(origin, moved);
    EXPECT_EQ(1.0f, moved[0]);
    EXPECT_EQ(2.0f, moved[1]);
    EXPECT_EQ(3.0f, moved[2]);
    EXPECT_EQ(1.0f, moved[3]);
    // The translation is in the last column: row vectors do not see it.
    t.PreMultiplyVector(origin, moved);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(origin[k], moved[k]);
}

TEST(Wq_Matrix4, InterpolateBlendsElementByElement)
{
    std::mt19937 rng(29);
    const Mat a = randomMat(rng), b = randomMat(rng);
    const Wq_Matrix4 ma = fromMat(a), mb = fromMat(b);
    for (float t : {0.0f, 0.25f, 1.0f, 1.5f}) {
        Wq_Matrix4 out;
        // The argument gets weight t and the matrix itself 1 - t, so 0 gives ma and 1 gives mb.
        // The factor isn't clamped: at t = 1.5, elements 2 and 4 give 1.5 * 4 - 0.5 * 2 = 5.
        ma.Interpolate(mb, t, out);
        Mat expected;
        for (int i = 0; i < 16; ++i)
            expected[i] = t * b[i] + (1 - t) * a[i];
        expectNear(expected, out, 1e-6, "interpolation");
    }
    // Into one of its own operands.
    Wq_Matrix4 self = ma;
    // Output and left operand are the same object here, so an element must not be read again once
    // its result is stored.
    self.Interpolate(mb, 0.5f, self);
    Mat half;
    for (int i = 0; i < 16; ++i)
        half[i] = 0.5 * (a[i] + b[i]);
    expectNear(half, self, 1e-6, "in-place interpolation");
}

TEST(Wq_Matrix4, RotationsTurnRowVectorsCounterClockwise)
{
    struct Axis {
        char name;
        std::array<double, 3> unit;
    };
    const Axis axes[] = {{'x', {1, 0, 0}}, {'y', {0, 1, 0}}, {'z', {0, 0, 1}}};
    const std::array<double, 3> probes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.3, -1.2, 2.5}};
    // The angles include a negative one and 725, which is two full turns and 5 degrees.
    for (const Axis& axis : axes)
        for (float degrees : {0.0f, 30.0f, 90.0f, -45.0f, 180.0f, 270.0f, 725.0f}) {
            Wq_Matrix4 m;
            m.BuildRotation(degrees, axis.name);
            // A determinant of 1 rules out scaling and mirroring.
            EXPECT_NEAR(1.0, m.Determinant(), 1e-5);
            for (const auto& p : probes) {
                const auto expected = rodrigues(p, axis.unit, degrees);
                const float v[4] = {float(p[0]), float(p[1]), float(p[2]), 1.0f};
                float out[4];
                m.PreMultiplyVector(v, out);
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(expected[k], out[k], 5e-5)
                        << degrees << " degrees about " << axis.name;
                // The fourth component must come through exactly, as a rotation has nothing to add
                // to it.
                EXPECT_EQ(1.0f, out[3]);
            }
        }

    // The direction spelled out without the reference formula: a quarter turn about z takes x to
    // y. A transposed matrix would give -1 instead.
    Wq_Matrix4 z90;
    z90.BuildRotation(90, 'z');
    const float ex[4] = {1, 0, 0, 1};
    float out[4];
    z90.PreMultiplyVector(ex, out);
    EXPECT_NEAR(0.0f, out[0], 1e-5);
    EXPECT_NEAR(1.0f, out[1], 1e-5);
    EXPECT_NEAR(0.0f, out[2], 1e-5);
}

TEST(Wq_Matrix4, UnknownRotationAxisLeavesIdentityAndSaysSo)
{
    Wq_Matrix4 m;
    // Set beforehand so that the test can tell a matrix reset to the identity from one left as it
    // was.
    m.SetElement(0, 1, 5.0f);
    testing::internal::CaptureStderr();
    m.BuildRotation(90, 'q');
    EXPECT_EQ("UNKNOWN TRANSFORMATION MATRIX REQUESTED!\n", testing::internal::GetCapturedStderr());
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(i == j ? 1.0f : 0.0f, m.GetElement(i, j));
}

TEST(Wq_Matrix4, RawPointerAccessAnnouncesItself)
{
    Wq_Matrix4 m;
    m.BuildTranslation(1, 2, 3);
    testing::internal::CaptureStderr();
    // The message is part of the behaviour under test. Reading the captured text ends the capture,
    // so a new one is started before the setter below.
    const float* p = m.GetMatrixPTR();
    EXPECT_EQ("Wq_Matrix4::GetMatrixPTR!\n", testing::internal::GetCapturedStderr());
    EXPECT_EQ(1.0f, p[3]); // row by row: (0, 3) at index 3
    EXPECT_EQ(3.0f, p[11]);

    const float values[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    testing::internal::CaptureStderr();
    // Takes sixteen floats row by row, the same layout the getter hands out: index 8, holding 9,
    // becomes element (2, 0).
    m.SetMatrixFromPTR(values);
    EXPECT_EQ("Wq_Matrix4::SetMatrixFromPTR!\n", testing::internal::GetCapturedStderr());
    EXPECT_EQ(2.0f, m.GetElement(0, 1));
    EXPECT_EQ(9.0f, m.GetElement(2, 0));
    EXPECT_EQ(16.0f, m.GetElement(3, 3));
}

TEST(Wq_Matrix4, PrintsRowsInBrackets)
{
    Wq_Matrix4 m;
    m.SetIdentity();
    // Both odd values are exact in binary, and they sit off the diagonal, so printing columns in
    // place of rows would be noticed. The numbers use the stream's default format, without
    // trailing zeros.
    m.SetElement(0, 3, 2.5f);
    m.SetElement(2, 1, -0.125f);
    std::ostringstream os;
    os << m;
    EXPECT_EQ("\t[ [1, 0, 0, 2.5]\n"
              "\t  [0, 1, 0, 0]\n"
              "\t  [0, -0.125, 1, 0]\n"
              "\t  [0, 0, 0, 1] ]\n",
              os.str());
}

// Adds nothing to the scratch folder but needs a name of its own, because googletest doesn't allow
// TEST and TEST_F in the same suite.
class Wq_Matrix4Files : public ScratchFolder
{
};

TEST_F(Wq_Matrix4Files, TextFormRoundTrips)
{
    const std::string path = dir + "/identity.mat";
    Wq_Matrix4 identity;
    identity.SetIdentity();
    identity.WriteToFile(path.c_str());
    // Each row ends in a space before the newline, and the exact comparison includes it.
    EXPECT_EQ("1.000000 0.000000 0.000000 0.000000 \n"
              "0.000000 1.000000 0.000000 0.000000 \n"
              "0.000000 0.000000 1.000000 0.000000 \n"
              "0.000000 0.000000 0.000000 1.000000 \n",
              readFile(path));
    EXPECT_EQ(1u, listing().size()) << "no temporary file is left behind";

    std::mt19937 rng(31);
    // The wider range gives values with two digits before the point as well as small ones.
    const Mat a = randomMat(rng, 100.0);
    fromMat(a).WriteToFile(path.c_str()); // replaces the earlier file
    Wq_Matrix4 back;
    back.ReadFromFile(path.c_str());
    expectNear(a, back, 1e-6, "read back"); // six decimals
    EXPECT_EQ(1u, listing().size());
}

TEST_F(Wq_Matrix4Files, WritesAsAnOrdinaryOpenWould)
{
    Wq_Matrix4 identity;
    identity.SetIdentity();
    testing::internal::CaptureStderr();
    // The writer answers nothing: it wrote when the file holds the matrix.
    expectWritesAsAnOrdinaryOpen("Wq_Matrix4::WriteToFile", ".mat", [&](const std::string& path) {
        identity.WriteToFile(path.c_str());
        return readFile(path).rfind("1.000000 0.000000", 0) == 0;
    });
    testing::internal::GetCapturedStderr();
}

TEST_F(Wq_Matrix4Files, TextFormAcceptsAnyWhitespace)
{
    const std::string path = dir + "/loose.mat";
    // Line breaks fall in the middle of rows and tabs and blank lines are mixed in, so the reader
    // has to count numbers and not lines. The number i + 1 belongs at index i.
    writeFile(path, "1 2\t3\n\n4 5 6 7 8\n 9 10 11 12 13 14 15 16");
    Wq_Matrix4 m;
    m.ReadFromFile(path.c_str());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(float(i + 1), m.GetElement(i / 4, i % 4));
}

TEST_F(Wq_Matrix4Files, UnusableFilesLeaveTheMatrixAndSaySo)
{
    Wq_Matrix4 m;
    // The elements are 0, 1, 2 and 3, while the bad files hold nines, so even a partly stored
    // matrix would show.
    m.BuildTranslation(1, 2, 3);
    const Mat before = toMat(m);

    const std::string missing = dir + "/missing.mat";
    const std::string shortFile = dir + "/short.mat";
    const std::string malformed = dir + "/malformed.mat";
    // Eight numbers where sixteen are needed. The next file has sixteen entries, but the seventh
    // is not a number, so counting alone would not catch it.
    writeFile(shortFile, "9 9 9 9\n9 9 9 9\n");
    writeFile(malformed, "9 9 9 9 9 9 x 9 9 9 9 9 9 9 9 9\n");
    for (const std::string& path : {missing, shortFile, malformed}) {
        testing::internal::CaptureStderr();
        m.ReadFromFile(path.c_str());
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string expected = path == missing
            ? "ERROR: Trying to read Wq_Matrix to file: " + path + "\n"
            : "ERROR: Short or malformed Wq_Matrix file: " + path + "\n";
        EXPECT_EQ(expected, err);
        // Nothing may be stored until the sixteen numbers have been read, even though both bad
        // files begin with good ones.
        EXPECT_EQ(before, toMat(m)) << path;
    }

    const std::string unwritable = dir + "/no/such/folder/m.mat";
    testing::internal::CaptureStderr();
    m.WriteToFile(unwritable.c_str());
    EXPECT_EQ("ERROR: Trying to write Wq_Matrix to file: " + unwritable + "\n",
              testing::internal::GetCapturedStderr());

    // A failed rename (the target is a folder) leaves neither the folder
    // touched nor a temporary file behind.
    const std::string folder = dir + "/folder.mat";
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    testing::internal::CaptureStderr();
    m.WriteToFile(folder.c_str());
    EXPECT_EQ("ERROR: Trying to write Wq_Matrix to file: " + folder + "\n",
              testing::internal::GetCapturedStderr());
    EXPECT_EQ(3u, listing().size()); // the short and malformed files and the folder
    rmdir(folder.c_str());
}

TEST_F(Wq_Matrix4Files, BinaryFormIsSixteenNativeFloats)
{
    std::mt19937 rng(37);
    const Mat a = randomMat(rng);
    const Wq_Matrix4 m = fromMat(a);

    // The temporary file removes itself when it is closed.
    FILE* file = std::tmpfile();
    ASSERT_NE(nullptr, file);
    std::fputs("head", file); // written at the current position
    m.WriteBinary(file);
    // Four bytes of "head" and sixteen floats of four bytes: the position must be 68.
    EXPECT_EQ(4 + 64, std::ftell(file));

    // C requires a repositioning call between writing to a stream and reading from it. Offset 4
    // skips "head".
    std::fseek(file, 4, SEEK_SET);
    float raw[16];
    ASSERT_EQ(16u, std::fread(raw, sizeof(float), 16, file));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(static_cast<float>(a[i]), raw[i]); // row by row

    // Goes back to the same floats for the class's own reader, which then leaves the position at
    // the end of the file for the check below.
    std::fseek(file, 4, SEEK_SET);
    Wq_Matrix4 back;
    back.ReadBinary(file);
    expectNear(a, back, 0.0, "binary read");

    // At the end of the file there is nothing left to read.
    testing::internal::CaptureStderr();
    // A failed read has to report something and keep the elements from the read before.
    back.ReadBinary(file);
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    expectNear(a, back, 0.0, "after a short read");
    std::fclose(file);

    // A null file does nothing.
    back.WriteBinary(nullptr);
    back.ReadBinary(nullptr);
    expectNear(a, back, 0.0, "after a null file");
}

class Wq_Matrix4GL : public OffscreenGLSuite
{
};

TEST_F(Wq_Matrix4GL, ReadsTheMatrixOfTheCurrentMode)
{
    REQUIRE_OFFSCREEN_GL(*gl);
    float modelview[16], projection[16], texture[16];
    // The three sets share no value, so a matrix read from the wrong stack is caught. They are
    // exact floats, which allows comparison without a tolerance.
    for (int i = 0; i < 16; ++i) {
        modelview[i] = 1.0f + i;
        projection[i] = -0.5f * i;
        texture[i] = 100.0f + i;
    }
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection);
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(texture);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(modelview);
    // Confirms that OpenGL accepted the setup, so that later differences point to GetFromGL.
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());

    const struct {
        GLenum mode;
        const float* values;
    } cases[] = {{GL_MODELVIEW, modelview}, {GL_PROJECTION, projection}, {GL_TEXTURE, texture}};
    for (const auto& c : cases) {
        // GetFromGL takes no argument: the current matrix mode decides which matrix it reads, so
        // the mode has to be set first.
        glMatrixMode(c.mode);
        Wq_Matrix4 m;
        m.GetFromGL();
        // OpenGL's order is kept: its k-th value lands at index k.
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(c.values[k], m.GetElement(k / 4, k % 4)) << "mode " << c.mode;
    }
    // Matrix mode is state of the context, so it is set back to modelview for code that runs
    // later.
    glMatrixMode(GL_MODELVIEW);
}

TEST_F(Wq_Matrix4GL, ReadBackMatrixTransformsRowVectorsAsOpenGLDoes)
{
    REQUIRE_OFFSCREEN_GL(*gl);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1, 2, 3);
    glRotatef(90, 0, 0, 1);
    Wq_Matrix4 m;
    // OpenGL stores by column and its order is kept, so the result is the transpose of the usual
    // notation. The translation, values 12 to 14 in OpenGL's order, lands in elements (3, 0) to
    // (3, 2).
    m.GetFromGL();
    // The translation sits in the last row.
    EXPECT_EQ(1.0f, m.GetElement(3, 0));
    EXPECT_EQ(2.0f, m.GetElement(3, 1));
    EXPECT_EQ(3.0f, m.GetElement(3, 2));
    // GL maps (1, 0, 0) to translate(rotate(x)) = (1, 3, 3).
    const float x[4] = {1, 0, 0, 1};
    float out[4];
    // Because of that transposed layout, the row vector product gives what OpenGL computes for a
    // column vector; MultiplyVector would not apply the translation to x, y and z.
    m.PreMultiplyVector(x, out);
    EXPECT_NEAR(1.0f, out[0], 1e-6);
    EXPECT_NEAR(3.0f, out[1], 1e-6);
    EXPECT_NEAR(3.0f, out[2], 1e-6);
    EXPECT_NEAR(1.0f, out[3], 1e-6);
    // Clears the transform from the context, as the matrix would otherwise stay loaded.
    glLoadIdentity();
}
