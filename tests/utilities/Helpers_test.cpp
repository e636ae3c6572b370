/*
 * Pins the results of the small numeric and text helpers and the exact values of the shared
 * constants. The tests share no state, and the tables of angles and words print the failing input.
 */
#include "utilities/Helpers.h"

#include <cmath>
#include <gtest/gtest.h>

#include "utilities/Constants.h"

TEST(Helpers, InterpolateAngleTakesTheShortWay)
{
    struct Case {
        double a, b, t, expected;
    } cases[] = {
        {350, 10, 0.5, 0},     // a becomes -10
        {10, 350, 0.5, 360},   // a becomes 370
        {0, 90, 0.5, 45},
        {-170, 170, 0.25, 185},  // a becomes 190
        {720, 10, 0, 0},       // whole turns away
        {10, 190, 0.5, 100},   // exactly 180 apart: a stays
        {190, 10, 0.5, 100},
        {1e6 + 5, 15, 1, 15},
        {-1e6, 40, 0, -1e6 + 2778 * 360},
        {30, 60, 2, 90},
    };
    // The first angle moves by whole turns until it is within 180 of the second: -1e6 + 1000080 =
    // 80, which is 40 from b. The result is not wrapped into 0 to 360, and t is not clamped, so 30
    // to 60 at t = 2 gives 90.
    for (const Case& c : cases)
        EXPECT_NEAR(interpolateAngle(c.a, c.b, c.t), c.expected, 1e-9)
            << c.a << " " << c.b << " " << c.t;

    // Far-apart or unknown angles answer at once.
    EXPECT_TRUE(std::isfinite(interpolateAngle(1e300, 0, 0.5)));
    EXPECT_TRUE(std::isnan(interpolateAngle(NAN, 0, 0.5)));
    EXPECT_TRUE(std::isnan(interpolateAngle(INFINITY, 0, 0.5)));
}

TEST(Helpers, StringToBool)
{
    for (const char* word : {"true", "TRUE", "Yes", "on", "ON", "1", "t", "T", "y", "Y", "tRuE"})
        EXPECT_TRUE(stringToBool(word)) << word;
    // The whole word has to match: a space, a newline, a missing letter or one letter too many
    // makes it false.
    for (const char* word : {" yes", "yes ", "", "0", "false", "no", "off", "tr", "yess", "11",
                             "onn", "true\n"})
        EXPECT_FALSE(stringToBool(word)) << "[" << word << "]";
    EXPECT_FALSE(stringToBool(nullptr));
    // Starts with an accepted letter, so a test of the first character alone would wrongly answer
    // true.
    std::string longText(100000, 'y');
    EXPECT_FALSE(stringToBool(longText.c_str()));
}

TEST(Helpers, SmallArithmetic)
{
    EXPECT_DOUBLE_EQ(lerp(2, 6, 0.25), 3);
    EXPECT_DOUBLE_EQ(lerp(2, 6, 1.5), 8);
    EXPECT_TRUE(isEven(0));
    EXPECT_TRUE(isEven(-4));
    EXPECT_FALSE(isEven(-3));
    EXPECT_FALSE(isEven(7));

    // The raw product is (0, 0, 6); dividing by its length 6 leaves (0, 0, 1).
    const float a[3] = {2, 0, 0}, b[3] = {0, 3, 0};
    float out[3];
    EXPECT_EQ(unitCrossProduct(a, b, out), out);
    EXPECT_FLOAT_EQ(out[0], 0);
    EXPECT_FLOAT_EQ(out[1], 0);
    EXPECT_FLOAT_EQ(out[2], 1);
    const float c[3] = {1, 2, 3}, d[3] = {-2, 0.5f, 4};
    unitCrossProduct(c, d, out);
    // (2*4 - 3*0.5, 3*-2 - 1*4, 1*0.5 - 2*-2) = (6.5, -10, 4.5)
    float len = std::sqrt(6.5f * 6.5f + 100 + 4.5f * 4.5f);
    EXPECT_FLOAT_EQ(out[0], 6.5f / len);
    EXPECT_FLOAT_EQ(out[1], -10 / len);
    EXPECT_FLOAT_EQ(out[2], 4.5f / len);
}

TEST(Helpers, SharedConstants)
{
    EXPECT_EQ(CM_PER_INCH, 2.54f);
    EXPECT_EQ(PIXELS_PER_CM, 37.64706f);
    EXPECT_EQ(PIXELS_PER_INCH, 95.62353515625f);
    EXPECT_EQ(SCREEN_DPI, PIXELS_PER_INCH);
    // Compared exactly. This differs from a double pi / 180 from the ninth decimal on, and
    // RAD_TO_DEG is its reciprocal, so recomputing either from a double pi fails here.
    EXPECT_EQ(DEG_TO_RAD, 0.017453293005625408);
    EXPECT_EQ(RAD_TO_DEG, 57.29577791868205);
}
