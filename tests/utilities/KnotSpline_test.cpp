/*
 * Compares KnotSpline with a separately written reference spline, then checks its sampling and its
 * answers for degenerate knots. The spline is built from the knot arrays, yet evaluate and sample
 * take them again, so each test keeps its arrays alive and unchanged. Messages on stderr are part
 * of the checked behaviour.
 */
#include "utilities/KnotSpline.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

#include "ReferenceSpline.h"

TEST(KnotSpline, MatchesIndependentClampedSpline)
{
    std::vector<float> x = {0, 0.7f, 1.5f, 3, 3.4f, 5};
    std::vector<float> y = {1, 2, -1, 0.5f, 0.5f, 3};
    KnotSpline spline(x.data(), y.data(), 6);
    ReferenceSpline ref(std::vector<double>(x.begin(), x.end()),
                        std::vector<double>(y.begin(), y.end()), 0.0, 0.0);
    // Second derivatives are compared directly, since an error in them would vanish at the knots,
    // where the curve meets y whatever they are.
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(spline.secondDerivatives()[i], ref.m[i], 1e-4) << i;
        EXPECT_NEAR(spline.evaluate(x.data(), y.data(), x[i]), y[i], 1e-5) << i;
    }
    for (float at = 0; at <= 5; at += 0.1f)
        EXPECT_NEAR(spline.evaluate(x.data(), y.data(), at), ref.value(at), 1e-4) << at;
}

TEST(KnotSpline, SampleIncludesBothEnds)
{
    std::vector<float> x = {1, 2, 4};
    std::vector<float> y = {0, 3, 1};
    KnotSpline spline(x.data(), y.data(), 3);
    float outX[5], outY[5];
    testing::internal::CaptureStderr();
    spline.sample(x.data(), y.data(), outX, outY, 5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "RES\n");
    // Five samples over 1 to 4 are (4 - 1) / (5 - 1) = 0.75 apart.
    const float expectedX[5] = {1, 1.75f, 2.5f, 3.25f, 4};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(outX[i], expectedX[i]);
        EXPECT_FLOAT_EQ(outY[i], spline.evaluate(x.data(), y.data(), outX[i]));
    }
    EXPECT_FLOAT_EQ(outY[4], 1);

    testing::internal::CaptureStderr();
    // A single sample leaves no interval to divide the range by; it has to land on the first knot,
    // (1, 0).
    spline.sample(x.data(), y.data(), outX, outY, 1);
    testing::internal::GetCapturedStderr();
    EXPECT_FLOAT_EQ(outX[0], 1);
    EXPECT_FLOAT_EQ(outY[0], 0);
}

TEST(KnotSpline, CoincidingKnotsAreReportedNotTurnedIntoNaN)
{
    // Two knots at x = 1 give an interval of width zero; the intervals on either side must still
    // evaluate to finite values.
    std::vector<float> x = {0, 1, 1, 2};
    std::vector<float> y = {0, 1, 3, 4};
    KnotSpline spline(x.data(), y.data(), 4);
    EXPECT_TRUE(std::isfinite(spline.evaluate(x.data(), y.data(), 0.5f)));
    EXPECT_TRUE(std::isfinite(spline.evaluate(x.data(), y.data(), 1.5f)));

    std::vector<float> same = {2, 2};
    std::vector<float> vals = {1, 5};
    KnotSpline flat(same.data(), vals.data(), 2);
    testing::internal::CaptureStderr();
    float v = flat.evaluate(same.data(), vals.data(), 2.0f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bad xa input to routine splint \n");
    // With no width to interpolate over, the answer is the mean of the two values, (1 + 5) / 2.
    EXPECT_FLOAT_EQ(v, 3);

    float one = 4, oneY = 9;
    KnotSpline single(&one, &oneY, 1);
    EXPECT_FLOAT_EQ(single.evaluate(&one, &oneY, 10.0f), 9);
}
