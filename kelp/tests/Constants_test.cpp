/*
 * Pins kelp::NaN as a double-sized NaN that is unequal to itself and survives addition.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kelp/Constants.h"

TEST(Constants, NaNIsAQuietNotANumber) {
    EXPECT_TRUE(std::isnan(kelp::NaN));
    EXPECT_FALSE(kelp::NaN == kelp::NaN);
    static_assert(sizeof(kelp::NaN) == sizeof(double), "a double");
    // Arithmetic keeps it.
    EXPECT_TRUE(std::isnan(kelp::NaN + 1.0));
}
