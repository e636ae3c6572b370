/*
 * Checks a float spline laid through an array of values at t = 0, 1, 2 and so on, with zero slope
 * at both ends. Second derivatives and curve points are compared with hand-worked numbers and with
 * a separate double-precision spline. The later tests change the array in place or swap it, and
 * compare the result with a spline built afresh from the same numbers. Failed evaluations are
 * expected outside the range from 0 to count - 1 and when there are no values.
 */
#include "utilities/Spline1D.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

#include "ReferenceSpline.h"

namespace {

std::vector<double> toDouble(const std::vector<float>& v)
{
    return std::vector<double>(v.begin(), v.end());
}

}  // namespace

TEST(Spline1D, KnownCurves)
{
    // On a span from a to b whose start slope is zero, the curve is a + M0/2 t^2 + (M1 - M0)/6
    // t^3, with M0 and M1 the second derivatives at its ends. For 0, 1, 0 that gives 3t^2 - 2t^3,
    // so t = 0.25 yields 0.1875 - 0.03125 = 0.15625.
    struct Case {
        std::vector<float> values;
        std::vector<float> second;
        std::vector<std::pair<float, float>> points;  // t, value
    } cases[] = {
        {{0, 1, 0}, {6, -6, 6}, {{0.25f, 0.15625f}, {0.5f, 0.5f}, {1.0f, 1.0f}}},
        // Zero end slopes bend even a straight run.
        {{0, 1, 2, 3}, {3.6f, -1.2f, 1.2f, -3.6f},
         {{0.5f, 0.35f}, {1.5f, 1.5f}, {2.5f, 2.65f}, {3.0f, 3.0f}}},
        {{2, 5}, {18, -18}, {{0.0f, 2.0f}, {1.0f, 5.0f}, {0.5f, 3.5f}}},
    };
    for (const Case& c : cases) {
        Spline1D spline(c.values.data(), static_cast<int>(c.values.size()));
        const float* second = spline.secondDerivatives();
        ASSERT_NE(second, nullptr);
        for (std::size_t i = 0; i < c.second.size(); ++i)
            EXPECT_NEAR(second[i], c.second[i], 1e-5) << "knot " << i;
        for (auto [t, expected] : c.points) {
            float out = -99;
            ASSERT_TRUE(spline.evaluate(t, out)) << t;
            EXPECT_NEAR(out, expected, 1e-6) << "t = " << t;
        }
    }
}

TEST(Spline1D, OutsideTheRangeFailsAndLeavesOutput)
{
    std::vector<float> values = {4, 7};
    Spline1D spline(values.data(), 2);
    float out = 0;
    EXPECT_TRUE(spline.evaluate(0.0f, out));
    EXPECT_EQ(out, 4.0f);
    EXPECT_TRUE(spline.evaluate(1.0f, out));
    EXPECT_EQ(out, 7.0f);
    // With two values the valid range is 0 to 1. NaN fails every ordered comparison, and 3e9 does
    // not fit a 32-bit int, so the range has to be settled before t is turned into a span index.
    for (float t : {-0.01f, 1.01f, NAN, INFINITY, -INFINITY, 3e9f}) {
        out = -42;
        EXPECT_FALSE(spline.evaluate(t, out)) << t;
        EXPECT_EQ(out, -42.0f);
    }
}

TEST(Spline1D, MatchesIndependentClampedSpline)
{
    std::vector<float> values = {1, -2, 0.5f, 3, 3, -1, 2, 2.5f};
    Spline1D spline(values.data(), static_cast<int>(values.size()));
    // The two zeros are the end slopes, which must match the slopes the spline under test imposes.
    ReferenceSpline ref(unitKnots(values.size()), toDouble(values), 0.0, 0.0);

    const float* second = spline.secondDerivatives();
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(second[i], ref.m[i], 1e-4) << "knot " << i;

    float tMax = static_cast<float>(values.size() - 1);
    // A step of 0.125 is exact in binary, so the loop lands on each knot and on tMax = 7 itself.
    for (float t = 0; t <= tMax; t += 0.125f) {
        float out;
        ASSERT_TRUE(spline.evaluate(t, out));
        EXPECT_NEAR(out, ref.value(t), 2e-5) << "t = " << t;
    }
    // Slopes between and at the knots, from central differences.
    const float dt = 1e-2f;
    // Starting at dt and ending at tMax - dt keeps both neighbours inside the range, where
    // evaluate succeeds.
    for (float t = dt; t <= tMax - dt; t += 0.25f) {
        float lo, hi;
        ASSERT_TRUE(spline.evaluate(t - dt, lo));
        ASSERT_TRUE(spline.evaluate(t + dt, hi));
        EXPECT_NEAR((hi - lo) / (2 * dt), ref.slope(t), 5e-3) << "t = " << t;
    }
    // Zero slopes at both ends (one-sided second-order differences).
    const float h = 1e-2f;
    float f0, f1, f2;
    ASSERT_TRUE(spline.evaluate(0.0f, f0));
    ASSERT_TRUE(spline.evaluate(h, f1));
    ASSERT_TRUE(spline.evaluate(2 * h, f2));
    // The weights -3, 4, -1 cancel the quadratic term: for f = x^2 they give 4h^2 - 4h^2 = 0, the
    // true slope at 0. A plain (f1 - f0) / h would leave an error of h.
    EXPECT_NEAR((-3 * f0 + 4 * f1 - f2) / (2 * h), 0.0, 5e-3);
    ASSERT_TRUE(spline.evaluate(tMax, f0));
    ASSERT_TRUE(spline.evaluate(tMax - h, f1));
    ASSERT_TRUE(spline.evaluate(tMax - 2 * h, f2));
    EXPECT_NEAR((3 * f0 - 4 * f1 + f2) / (2 * h), 0.0, 5e-3);
}

TEST(Spline1D, InPlaceChangeMatchesFreshSpline)
{
    std::vector<float> values = {0, 2, 1, 4, 3};
    Spline1D spline(values.data(), 5);
    float before;
    // Evaluating before the first change means that derivatives kept from the old values would
    // show up as wrong answers below.
    ASSERT_TRUE(spline.evaluate(1.5f, before));

    for (int i : {0, 2, 4}) {
        values[i] += 1.5f;
        // Only the index is passed, so the spline has to read the new number from the caller's
        // array. That array must stay alive and in place while the spline uses it.
        spline.valueChanged(i);
        std::vector<float> copy = values;
        Spline1D fresh(copy.data(), 5);
        for (float t = 0; t <= 4; t += 0.25f) {
            float got, expected;
            ASSERT_TRUE(spline.evaluate(t, got));
            ASSERT_TRUE(fresh.evaluate(t, expected));
            EXPECT_FLOAT_EQ(got, expected) << "entry " << i << " t " << t;
        }
    }
    // Indices outside the array are ignored.
    spline.valueChanged(-1);
    spline.valueChanged(5);
    spline.valueChanged(1000000);
}

TEST(Spline1D, NewArraysOfOtherSizes)
{
    std::vector<float> three = {0, 1, 0};
    std::vector<float> seven = {0, 1, 2, 3, 2, 1, 0};
    Spline1D spline(three.data(), 3);
    float out;
    ASSERT_TRUE(spline.evaluate(0.5f, out));

    // A null array records the count only; evaluation then fails.
    spline.setValues(nullptr, 7);
    EXPECT_FALSE(spline.evaluate(0.5f, out));
    EXPECT_EQ(spline.getCount(), 7);

    // The same count with a real array must still size the work arrays.
    spline.setValues(seven.data(), 7);
    Spline1D fresh(seven.data(), 7);
    for (float t = 0; t <= 6; t += 0.5f) {
        float got, expected;
        ASSERT_TRUE(spline.evaluate(t, got));
        ASSERT_TRUE(fresh.evaluate(t, expected));
        EXPECT_FLOAT_EQ(got, expected) << t;
    }
    // Seven values end at t = 6, so 6.5 is already outside.
    EXPECT_FALSE(spline.evaluate(6.5f, out));

    spline.setValues(three.data(), 3);
    ASSERT_TRUE(spline.evaluate(0.25f, out));
    EXPECT_NEAR(out, 0.15625f, 1e-6);
}

TEST(Spline1D, TooFewValues)
{
    float one = 5;
    Spline1D single(&one, 1);
    float out = 0;
    // One value leaves a range of the single point t = 0.
    EXPECT_TRUE(single.evaluate(0.0f, out));
    EXPECT_EQ(out, 5.0f);
    EXPECT_FALSE(single.evaluate(0.5f, out));

    Spline1D none(&one, 0);
    EXPECT_FALSE(none.evaluate(0.0f, out));
    Spline1D null(nullptr, 4);
    EXPECT_FALSE(null.evaluate(0.0f, out));
}
