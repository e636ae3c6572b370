/*
 * Checks the inverse of a one-dimensional spline: given ascending values, evaluate() finds the
 * fractional index at which the curve takes a value, and returns false outside their range.
 * Results are compared with hand-written answers, with an independent reference spline and with a
 * freshly built instance. The spline remembers the bracket of knots it used last, so the tests
 * vary the order of the questions and set brackets from outside; neither may change an answer.
 */
#include "utilities/Spline1DInverse.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "ReferenceSpline.h"

TEST(Spline1DInverse, KnownAnswersWhateverWasAskedBefore)
{
    // The knots lie on a straight line, yet 0.5 gives 0.333333 and not 0.5, because the slopes
    // imposed at the ends bend the curve between knots.
    std::vector<float> values = {0, 1, 2, 3};
    struct Case {
        float value;
        bool ok;
        float index;
    } cases[] = {
        {1, true, 1},           {2, true, 2},           {0.5f, true, 0.333333f},
        {1.5f, true, 1.583333f}, {2.5f, true, 2.333333f}, {3, true, 3},
        {0, true, 0},           {3.0001f, false, 0},    {-0.0001f, false, 0},
        {NAN, false, 0},
    };
    std::vector<int> order(std::size(cases));
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    // A fixed seed repeats the same orders in each run. The spline is built anew for each round,
    // so a different question comes first on an unused one.
    std::mt19937 shuffle(7);
    for (int round = 0; round < 20; ++round) {
        Spline1DInverse spline(values.data(), 4);
        std::shuffle(order.begin(), order.end(), shuffle);
        for (int k : order) {
            // A marker no valid answer can equal: when evaluate() fails it must leave the output
            // untouched. NAN belongs to the failures although it compares neither below nor above
            // the range.
            float index = -7;
            ASSERT_EQ(spline.evaluate(cases[k].value, index), cases[k].ok) << cases[k].value;
            if (cases[k].ok)
                EXPECT_NEAR(index, cases[k].index, 1e-5) << cases[k].value;
            else
                EXPECT_EQ(index, -7);
        }
    }
}

TEST(Spline1DInverse, MatchesIndependentSpline)
{
    // Knots (values[i], i); zero slope at the first knot and, as this spline
    // is defined, twice the last interval's slope at the last; the cubic
    // term is not scaled by the interval width.
    std::vector<float> values = {0, 0.5f, 2, 2.3f, 4, 7, 7.5f};
    int n = static_cast<int>(values.size());
    std::vector<double> xs(values.begin(), values.end());
    double lastWidth = xs[n - 1] - xs[n - 2];
    // The last interval goes from 7 to 7.5, so its slope is 1 / 0.5 = 2 and the end slope passed
    // is 2.0 / 0.5 = 4.
    ReferenceSpline ref(xs, unitKnots(n), 0.0, 2.0 / lastWidth);

    Spline1DInverse spline(values.data(), n);
    for (int i = 0; i < n; ++i) {
        float index;
        ASSERT_TRUE(spline.evaluate(values[i], index));
        EXPECT_NEAR(index, i, 1e-5);
    }
    // Sweep up, down and in random order: the cached bracket only saves work.
    std::vector<float> probes;
    // The condition keeps rounding in the repeated addition from carrying a probe past the last
    // knot, where evaluate() would rightly fail.
    for (float v = 0; v <= 7.5f; v += 0.05f)
        probes.push_back(v);
    std::vector<float> down(probes.rbegin(), probes.rend());
    std::vector<float> shuffled = probes;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
    for (const auto& sweep : {probes, down, shuffled}) {
        for (float v : sweep) {
            float index;
            ASSERT_TRUE(spline.evaluate(v, index)) << v;
            EXPECT_NEAR(index, ref.value(v, false), 2e-4) << "value " << v;
        }
    }
}

TEST(Spline1DInverse, ChangesAndDegenerateArrays)
{
    std::vector<float> values = {0, 1, 2, 3, 4};
    Spline1DInverse spline(values.data(), 5);
    float index;
    ASSERT_TRUE(spline.evaluate(3.5f, index));

    // The spline works on the caller's array and is told just the index, so the value must be
    // written first and reported afterwards. The earlier evaluate() makes sure there are results
    // to go stale.
    values[2] = 2.5f;
    spline.valueChanged(2);
    // Index 7 lies outside the five values and must have no effect.
    spline.valueChanged(7);
    std::vector<float> copy = values;
    Spline1DInverse fresh(copy.data(), 5);
    for (float v = 0; v <= 4; v += 0.1f) {
        float got, expected;
        ASSERT_TRUE(spline.evaluate(v, got));
        ASSERT_TRUE(fresh.evaluate(v, expected));
        EXPECT_FLOAT_EQ(got, expected) << v;
    }

    spline.setValues(nullptr, 5);
    EXPECT_FALSE(spline.evaluate(1.0f, index));

    // Equal neighbours must not turn the answers into NaN or infinity.
    std::vector<float> flat = {0, 1, 1, 2, 3};
    spline.setValues(flat.data(), 5);
    for (float v = 0; v <= 3; v += 0.05f) {
        ASSERT_TRUE(spline.evaluate(v, index)) << v;
        EXPECT_TRUE(std::isfinite(index)) << v;
        EXPECT_GE(index, 0.0f);
        EXPECT_LE(index, 4.0f);
    }

    float one = 2;
    // With a single knot there is no interval: its own value gives index 0 and anything else is
    // out of range.
    Spline1DInverse single(&one, 1);
    EXPECT_TRUE(single.evaluate(2.0f, index));
    EXPECT_EQ(index, 0.0f);
    EXPECT_FALSE(single.evaluate(2.5f, index));
}

TEST(Spline1DInverse, ABracketGivenFromOutsideOnlySavesWork) {
    std::vector<float> values = {0, 1, 2, 3, 4, 5};
    Spline1DInverse spline(values.data(), 6);
    Spline1DInverse fresh(values.data(), 6);
    int lower = -1, upper = -1;
    // Brackets that do not fit the knots start from the whole range.
    for (auto bracket : std::vector<std::pair<int, int>>{{-3, 2}, {2, 2}, {4, 1}, {0, 6}, {3, 4}}) {
        // The first four fail in different ways: a negative lower end, an empty range, a reversed
        // one, and an upper end past the last index 5. The fifth, {3, 4}, is valid.
        spline.setBracket(bracket.first, bracket.second);
        spline.getBracket(lower, upper);
        EXPECT_GE(lower, 0);
        EXPECT_LT(lower, upper);
        EXPECT_LE(upper, 5);
        for (float v : {0.5f, 2.25f, 4.75f}) {
            float got, expected;
            ASSERT_TRUE(spline.evaluate(v, got));
            ASSERT_TRUE(fresh.evaluate(v, expected));
            EXPECT_FLOAT_EQ(got, expected) << v;
        }
    }
    spline.getBracket(lower, upper);
    // The last value asked was 4.75, outside the bracket {3, 4} set before, so evaluate() has
    // moved it to the interval from 4 to 5.
    EXPECT_EQ(lower, 4);
    EXPECT_EQ(upper, 5);
}
