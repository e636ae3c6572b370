// The off-screen buffer record and its process-wide flags.

#include <gtest/gtest.h>

#include "utilities/PBuffer.h"

namespace {

TEST(PBuffer, EachConstructionSetsTheActiveFlagOnce) {
    PBuffer first(640, 480);
    EXPECT_TRUE(PBuffer::isInitialised());
    EXPECT_EQ(first.getWidth(), 640);
    EXPECT_EQ(first.getHeight(), 480);
    EXPECT_TRUE(PBuffer::isActive());
    // Taking the flag reads and clears it in one step, whereas isActive above only looks, so a
    // second take finds nothing until something raises the flag again.
    EXPECT_TRUE(PBuffer::takeActive());
    EXPECT_FALSE(PBuffer::isActive());
    EXPECT_FALSE(PBuffer::takeActive());

    PBuffer second(32, 16);
    EXPECT_TRUE(PBuffer::isInitialised());
    EXPECT_TRUE(PBuffer::takeActive());
    EXPECT_FALSE(PBuffer::takeActive());
    // Changing the size raises the flag just as construction does, so the take after it succeeds.
    second.set(8, 4);
    EXPECT_EQ(second.getWidth(), 8);
    EXPECT_TRUE(PBuffer::takeActive());
}

TEST(PBuffer, ReportsOneLineOnStandardError) {
    testing::internal::CaptureStderr();
    PBuffer::report("cannot be made");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "PBuffer cannot be made\n");
}

}  // namespace
