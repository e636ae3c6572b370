/*
 * Checks quaternion arithmetic against results worked out separately with plain 3x3 and 4x4
 * matrices in double precision. Each rotation in a shared table is built twice, once as a
 * quaternion and once as a matrix, both are applied to the same vectors, and the components are
 * compared. Composition is checked by multiplying pairs on both sides in the same order. The
 * remaining tests use fixed numbers for the raw product, the constructors, the angle readout and
 * the printed text.
 */
#include "utilities/Quaternion.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using Mat = std::array<std::array<double, 3>, 3>;
using Vec = std::array<double, 3>;
constexpr double PI = 3.141592653589793;

// Rotation matrix about a unit axis by Rodrigues' formula.
Mat rotationMatrix(double degrees, Vec axis)
{
    // The table's axes are not unit length, and the formula holds only for a unit axis. A zero
    // axis would divide by zero, so none may be added.
    double len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    double x = axis[0] / len, y = axis[1] / len, z = axis[2] / len;
    double a = degrees * PI / 180, c = std::cos(a), s = std::sin(a), t = 1 - c;
    // For 90 degrees about z, c is 0 and s and t are 1, giving rows (0,-1,0), (1,0,0), (0,0,1),
    // which carry x onto y.
    return {{{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
             {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
             {t * x * z - s * y, t * y * z + s * x, t * z * z + c}}};
}

Vec applyMatrix(const Mat& m, Vec v)
{
    Vec out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i] += m[i][j] * v[j];
    return out;
}

// With column vectors the product applies b first and then a.
Mat multiply(const Mat& a, const Mat& b)
{
    Mat out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                out[i][j] += a[i][k] * b[k][j];
    return out;
}

// Normalises the axis first because setAxisAngle takes it as given; a longer axis would yield a
// quaternion that is not of unit length and so not a pure rotation.
Quaternion unitRotation(double degrees, Vec axis)
{
    double len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    Quaternion q;
    q.setAxisAngle(degrees, axis[0] / len, axis[1] / len, axis[2] / len);
    return q;
}

struct Rotation {
    double degrees;
    Vec axis;
};

// Covers a negative angle, a half turn, no turn, nearly a full turn and axes that are not unit
// length.
const Rotation rotations[] = {
    {90, {0, 0, 1}}, {-37, {1, 2, 3}}, {180, {0, 1, 0}}, {123.4, {-1, 0.5, 2}},
    {0, {1, 0, 0}},  {359, {0.3, -0.2, 0.9}},
};

const Vec vectors[] = {{1, 0, 0}, {0, 1, 0}, {0.3, -4, 2.5}, {-1, -1, 7}};

}  // namespace

TEST(Quaternion, QuarterTurnAboutZ)
{
    Quaternion q;
    q.setAxisAngle(90, 0, 0, 1);
    float v[3] = {1, 0, 0};
    q.rotateVector(v);
    EXPECT_NEAR(v[0], 0, 1e-7);
    EXPECT_NEAR(v[1], 1, 1e-7);
    EXPECT_NEAR(v[2], 0, 1e-7);
    EXPECT_NEAR(q.angleDegrees(), 90, 1e-12);
}

TEST(Quaternion, RotationAgreesWithRotationMatrices)
{
    for (const Rotation& r : rotations) {
        Quaternion q = unitRotation(r.degrees, r.axis);
        Mat m = rotationMatrix(r.degrees, r.axis);
        for (const Vec& v : vectors) {
            // The vector travels as a quaternion with w of 0, and a rotation must leave that w at
            // 0.
            Quaternion p = q.rotate(Quaternion(v[0], v[1], v[2]));
            Vec expected = applyMatrix(m, v);
            EXPECT_NEAR(p.w, 0, 1e-12);
            EXPECT_NEAR(p.x, expected[0], 1e-12) << r.degrees;
            EXPECT_NEAR(p.y, expected[1], 1e-12) << r.degrees;
            EXPECT_NEAR(p.z, expected[2], 1e-12) << r.degrees;

            float f[3] = {float(v[0]), float(v[1]), float(v[2])};
            q.rotateVector(f);
            // rotateVector works in place on floats, so the tolerance is far wider than for the
            // double results above.
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(f[i], expected[i], 1e-5);
        }
    }
}

TEST(Quaternion, ProductComposesRotations)
{
    for (const Rotation& a : rotations) {
        for (const Rotation& b : rotations) {
            // The left factor acts last, as in the matrix product below; swapping the operands on
            // one side only would fail for rotations about different axes.
            Quaternion q = unitRotation(a.degrees, a.axis) * unitRotation(b.degrees, b.axis);
            Mat m = multiply(rotationMatrix(a.degrees, a.axis),
                             rotationMatrix(b.degrees, b.axis));
            for (const Vec& v : vectors) {
                Quaternion p = q.rotate(Quaternion(v[0], v[1], v[2]));
                Vec expected = applyMatrix(m, v);
                EXPECT_NEAR(p.x, expected[0], 1e-11);
                EXPECT_NEAR(p.y, expected[1], 1e-11);
                EXPECT_NEAR(p.z, expected[2], 1e-11);
            }
        }
    }
}

TEST(Quaternion, HamiltonProductOfGeneralQuaternions)
{
    // The product as the left-multiplication matrix of a applied to b.
    const double qs[][4] = {{1, 2, 3, 4}, {-0.5, 0.25, 2, -1}, {0, 1, 0, 0}, {3, 0, -2, 5}};
    for (const auto& a : qs) {
        for (const auto& b : qs) {
            // Rows and columns run w, x, y, z. For (1,2,3,4) times itself the first row gives 1 -
            // 4 - 9 - 16 = -28 for w.
            const double left[4][4] = {{a[0], -a[1], -a[2], -a[3]},
                                       {a[1], a[0], -a[3], a[2]},
                                       {a[2], a[3], a[0], -a[1]},
                                       {a[3], -a[2], a[1], a[0]}};
            double expected[4] = {};
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    expected[i] += left[i][j] * b[j];
            Quaternion p = Quaternion(a[0], a[1], a[2], a[3]) * Quaternion(b[0], b[1], b[2], b[3]);
            EXPECT_DOUBLE_EQ(p.w, expected[0]);
            EXPECT_DOUBLE_EQ(p.x, expected[1]);
            EXPECT_DOUBLE_EQ(p.y, expected[2]);
            EXPECT_DOUBLE_EQ(p.z, expected[3]);
        }
    }
    // i j = k, j i = -k.
    Quaternion i(0, 1, 0, 0), j(0, 0, 1, 0);
    EXPECT_EQ((i * j).z, 1);
    EXPECT_EQ((j * i).z, -1);
}

TEST(Quaternion, BasicForms)
{
    // A default quaternion is all zeros, not the identity rotation, so it must be set before it
    // can rotate anything.
    Quaternion zero;
    EXPECT_EQ(zero.w, 0);
    EXPECT_EQ(zero.x, 0);
    Quaternion pure(1, 2, 3);
    EXPECT_EQ(pure.w, 0);
    EXPECT_EQ(pure.z, 3);

    Quaternion q;
    Quaternion& same = q.set(1, 2, 3, 4);
    EXPECT_EQ(&same, &q);
    Quaternion c = q.conjugate();
    EXPECT_EQ(c.w, 1);
    EXPECT_EQ(c.x, -2);
    EXPECT_EQ(c.y, -3);
    EXPECT_EQ(c.z, -4);
    // Adding the conjugate cancels the vector part and doubles w, here 1 + 1 = 2.
    Quaternion s = q + c;
    EXPECT_EQ(s.w, 2);
    EXPECT_EQ(s.x, 0);

    // The axis is not normalised.
    Quaternion a;
    a.setAxisAngle(60, 0, 0, 2);
    EXPECT_NEAR(a.w, std::cos(PI / 6), 1e-15);
    // Half of 60 degrees has a sine of 0.5, and the axis length of 2 carries through to make z
    // 1.0.
    EXPECT_NEAR(a.z, 1.0, 1e-15);
    Quaternion r;
    r.setAxisAngleRadians(PI, 1, 0, 0);
    EXPECT_NEAR(r.angleDegrees(), 180, 1e-12);

    // Rounding just past 1 still reads as no rotation.
    Quaternion nearlyOne(1 + 1e-15, 0, 0, 0);
    // The arc cosine of a value above 1 is not a number, so an exact 0 here shows that w is
    // limited before the angle is taken.
    EXPECT_EQ(nearlyOne.angleDegrees(), 0);
}

TEST(Quaternion, Print)
{
    Quaternion q;
    q.setAxisAngle(90, 0, 0, 1);
    testing::internal::CaptureStdout();
    q.print();
    Quaternion(1, 0, 0, 0).print();
    // Each line holds the raw components, then the angle in radians with the axis. With no
    // rotation there is no axis to recover, and zeros are printed.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[0.707107,[0,0,0.707107]] [1.5708,[0,0,1]]\n"
              "[1,[0,0,0]] [0,[0,0,0]]\n");
}
