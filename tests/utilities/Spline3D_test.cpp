/*
 * Checks the double-precision spline through 3D points, which are stored flat as x, y, z triples.
 * Each component is compared with its own one-dimensional reference spline, so the three must not
 * influence each other. Further tests cover exact values at the knots, evenly spaced sampling, and
 * points changed in place or replaced by another array.
 */
#include "utilities/Spline3D.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

#include "ReferenceSpline.h"

namespace {

const std::vector<double> points = {
    0, 0, 0,   1, 2, -1,   3, 1, 0.5,   4, -2, 2,   2, 0, 5,   -1, 1, 1,
};
constexpr int COUNT = 6;

// Picks one coordinate out of the triples: point i keeps component c at 3 * i + c, so component(1)
// is 0, 2, 1, -2, 0, 1.
std::vector<double> component(int c)
{
    std::vector<double> out;
    for (int i = 0; i < COUNT; ++i)
        out.push_back(points[3 * i + c]);
    return out;
}

}  // namespace

TEST(Spline3D, MatchesIndependentClampedSplinePerComponent)
{
    Spline3D spline(points.data(), COUNT);
    const double* second = spline.secondDerivatives();
    ASSERT_NE(second, nullptr);
    for (int c = 0; c < 3; ++c) {
        ReferenceSpline ref(unitKnots(COUNT), component(c), 0.0, 0.0);
        for (int i = 0; i < COUNT; ++i)
            EXPECT_NEAR(second[3 * i + c], ref.m[i], 1e-12) << "knot " << i << " c " << c;
        for (double t = 0; t <= COUNT - 1; t += 0.1) {
            double out[3];
            ASSERT_TRUE(spline.evaluate(t, out));
            EXPECT_NEAR(out[c], ref.value(t), 1e-12) << "t " << t << " c " << c;
        }
        // Doubles allow a far smaller step here than the float test can use before rounding swamps
        // the difference.
        const double dt = 1e-5;
        for (double t = dt; t <= COUNT - 1 - dt; t += 0.3) {
            double lo[3], hi[3];
            ASSERT_TRUE(spline.evaluate(t - dt, lo));
            ASSERT_TRUE(spline.evaluate(t + dt, hi));
            EXPECT_NEAR((hi[c] - lo[c]) / (2 * dt), ref.slope(t), 1e-6) << "t " << t;
        }
    }
}

TEST(Spline3D, KnotsAndRange)
{
    Spline3D spline(points.data(), COUNT);
    for (int i = 0; i < COUNT; ++i) {
        double out[3];
        ASSERT_TRUE(spline.evaluate(i, out));
        // Exact equality: at a knot the point itself must come back, with no rounding from the
        // cubic terms.
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(out[c], points[3 * i + c]);
    }
    double out[3] = {7, 7, 7};
    EXPECT_FALSE(spline.evaluate(-0.01, out));
    EXPECT_FALSE(spline.evaluate(COUNT - 1 + 0.01, out));
    EXPECT_FALSE(spline.evaluate(NAN, out));
    EXPECT_EQ(out[0], 7);
    // The time is valid, so the null output alone causes the failure.
    EXPECT_FALSE(spline.evaluate(1.0, nullptr));
}

TEST(Spline3D, SampleStopsOneStepShortOfTheEnd)
{
    Spline3D spline(points.data(), 5);
    double out[4 * 3];
    // Five points span 0 to 4, and the step is 4 / 4 = 1. The samples therefore fall on knots 0 to
    // 3, and the last point is not produced.
    ASSERT_TRUE(spline.sample(out, 4));
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(out[3 * i + c], points[3 * i + c]) << "sample " << i;

    std::vector<double> many(3 * 10);
    ASSERT_TRUE(spline.sample(many.data(), 10));
    double expected[3];
    // Ten samples over the same span are 0.4 apart, which puts sample 7 at t = 2.8.
    ASSERT_TRUE(spline.evaluate(0.4 * 7, expected));
    EXPECT_DOUBLE_EQ(many[3 * 7 + 1], expected[1]);

    // A null buffer is accepted when nothing is to be written, and refused as soon as a sample is
    // asked for.
    EXPECT_TRUE(spline.sample(nullptr, 0));
    EXPECT_FALSE(spline.sample(nullptr, 3));
    Spline3D empty(nullptr, 5);
    EXPECT_FALSE(empty.sample(out, 2));
}

TEST(Spline3D, PointChangeAndNewArrays)
{
    std::vector<double> pts = points;
    Spline3D spline(pts.data(), COUNT);
    double out[3];
    ASSERT_TRUE(spline.evaluate(2.5, out));

    // Moves the y of point 3 from -2 to 10 behind the spline's back; pointChanged then has to
    // bring the derivatives up to date.
    pts[3 * 3 + 1] = 10;
    spline.pointChanged(3);
    spline.pointChanged(-1);
    spline.pointChanged(COUNT);
    std::vector<double> copy = pts;
    Spline3D fresh(copy.data(), COUNT);
    for (double t = 0; t <= COUNT - 1; t += 0.25) {
        double got[3], expected[3];
        ASSERT_TRUE(spline.evaluate(t, got));
        ASSERT_TRUE(fresh.evaluate(t, expected));
        for (int c = 0; c < 3; ++c)
            EXPECT_DOUBLE_EQ(got[c], expected[c]);
    }

    // A null array records a count; the next array of that count is sized.
    spline.setPoints(nullptr, 3);
    EXPECT_FALSE(spline.evaluate(0.5, out));
    spline.setPoints(pts.data(), 3);
    Spline3D three(pts.data(), 3);
    double expected[3];
    ASSERT_TRUE(spline.evaluate(1.5, out));
    ASSERT_TRUE(three.evaluate(1.5, expected));
    EXPECT_DOUBLE_EQ(out[2], expected[2]);
    // 2.5 was valid with six points, but three points end at t = 2.
    EXPECT_FALSE(spline.evaluate(2.5, out));
}
