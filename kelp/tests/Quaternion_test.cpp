/*
 * Compares kelp::Quaternion with rotation formulas in double over random input, then pins its
 * conventions with fixed values. The fixture draws angles, axes and points, and rodrigues supplies
 * the expected rotation without using the class. Components are stored x, y, z, w, and a product
 * applies its right factor first.
 */
#include "kelp/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "VectorTestSupport.h"

using kelp::Quaternion;

namespace {

// Rodrigues' rotation formula in double.
V3 rodrigues(double angle, const V3& axis, const V3& p)
{
    // The axis may have any length except zero, since its components are divided by n.
    const double n = std::sqrt(double(axis[0]) * axis[0] + double(axis[1]) * axis[1] +
                               double(axis[2]) * axis[2]);
    const double kx = axis[0] / n, ky = axis[1] / n, kz = axis[2] / n;
    const double c = std::cos(angle), s = std::sin(angle);
    // kp is the dot product of axis and point, and cx, cy, cz their cross product. For a quarter
    // turn of (1, 0, 0) about z, kp is 0 and the cross product (0, 1, 0), which is the result.
    const double kp = kx * p[0] + ky * p[1] + kz * p[2];
    const double cx = ky * p[2] - kz * p[1], cy = kz * p[0] - kx * p[2], cz = kx * p[1] - ky * p[0];
    return v3(p[0] * c + cx * s + kx * kp * (1 - c), p[1] * c + cy * s + ky * kp * (1 - c),
              p[2] * c + cz * s + kz * kp * (1 - c));
}

class QuaternionRandom : public ::testing::Test {
protected:
    // Each test gets a new fixture, so its sequence does not depend on the tests run before it.
    std::mt19937 rng{25};
    std::uniform_real_distribution<double> angles{-6.0, 6.0};
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> points{-10.0, 10.0};

    // Three independent normal values favour no direction, and their varying length exercises
    // normalisation.
    V3 axis() { return v3(normal(rng), normal(rng), normal(rng)); }
    V3 point() { return v3(points(rng), points(rng), points(rng)); }
};

}  // namespace

TEST_F(QuaternionRandom, RotateFollowsRodrigues)
{
    for (int round = 0; round < 500; ++round) {
        const double angle = angles(rng);
        const V3 k = axis(), p = point();
        // Both sides take the angle rounded to float, so that rounding does not count as an error.
        expectNear(Quaternion(float(angle), k).rotate(p), rodrigues(float(angle), k, p), 1e-4);
    }
}

TEST_F(QuaternionRandom, ProductComposesRotations)
{
    for (int round = 0; round < 500; ++round) {
        const Quaternion a(float(angles(rng)), axis()), b(float(angles(rng)), axis());
        const V3 p = point();
        expectNear((a * b).rotate(p), a.rotate(b.rotate(p)), 1e-4);
        const Quaternion identity = a * a.conjugate();
        EXPECT_NEAR(identity[3], 1.0f, 1e-6f);
        EXPECT_NEAR(identity[0], 0.0f, 1e-6f);
        expectNear(a.conjugate().rotate(a.rotate(p)), p, 1e-4);
    }
}

TEST_F(QuaternionRandom, AngleAndAxisGiveBackTheConstruction)
{
    // Between 0 and pi the answer is unique: a larger turn equals a smaller one about the opposite
    // axis.
    std::uniform_real_distribution<double> positive(0.01, 3.1);
    for (int round = 0; round < 500; ++round) {
        const double angle = positive(rng);
        const V3 k = axis();
        const Quaternion q(float(angle), k);
        EXPECT_NEAR(q.Angle(), angle, 1e-5);
        expectNear(q.Axis(), k.normal(), 1e-5);
    }
}

TEST(Quaternion, ComponentsAndConventions)
{
    const Quaternion identity;
    EXPECT_EQ(identity[3], 1.0f);
    EXPECT_EQ(identity[0], 0.0f);
    const Quaternion q(1, 2, 3, 4);
    // Four numbers are stored as given, without normalising.
    EXPECT_EQ(q[0], 1.0f);
    EXPECT_EQ(q[3], 4.0f);
    // Hamilton: i·j = k.
    const Quaternion k = Quaternion(1, 0, 0, 0) * Quaternion(0, 1, 0, 0);
    EXPECT_EQ(k[2], 1.0f);
    EXPECT_EQ(k[3], 0.0f);
    // Right-handed: a quarter turn about z takes x to y.
    expectNear(Quaternion(float(M_PI / 2), v3(0, 0, 1)).rotate(v3(1, 0, 0)), v3(0, 1, 0), 1e-6);
    // A zero axis or angle is no rotation; the axis then reads as x.
    const Quaternion none(1.0f, v3(0, 0, 0));
    EXPECT_EQ(none[3], 1.0f);
    EXPECT_EQ(none.Angle(), 0.0f);
    EXPECT_EQ(none.Axis()[0], 1.0f);
    const Quaternion c = q.conjugate();
    EXPECT_EQ(c[0], -1.0f);
    EXPECT_EQ(c[3], 4.0f);
}
