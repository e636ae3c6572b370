// An object's pose history refuses samples whose time or position is not
// finite (a script's "nan", a damaged feed), so that the time order and
// the playback between the good samples stay as they were.

#include "relationships/ObjectHistory.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ObjectHistory, NonFiniteSamplesAreRefusedAndPlaybackStaysSound) {
    ObjectHistory history(nullptr);
    ASSERT_TRUE(history.addSnapshot(1.0, 0, 0, 0, nullptr, -1.0f));
    EXPECT_FALSE(history.addSnapshot(NAN, 5, 5, 5, nullptr, -1.0f));
    EXPECT_FALSE(history.addSnapshot(2.0, INFINITY, 0, 0, nullptr, -1.0f));
    EXPECT_FALSE(history.addSnapshot(2.0, 0, NAN, 0, nullptr, -1.0f));
    EXPECT_FALSE(history.addSnapshot(2.0, 0, 0, -INFINITY, nullptr, -1.0f));
    // Nor may a bad value move the last sample in place.
    EXPECT_FALSE(history.addSnapshot(1.0, NAN, 0, 0, nullptr, -1.0f));
    ASSERT_TRUE(history.addSnapshot(3.0, 10, 20, 30, nullptr, -1.0f));
    ASSERT_EQ(history.getSampleCount(), 2u);
    EXPECT_EQ(history.getSample(0).x, 0.0);
    EXPECT_EQ(history.getEndTime(), 3.0);

    double position[3] = {0, 0, 0};
    Orientation orientation;
    double value = 0;
    ASSERT_TRUE(history.getPoseAtTime(2.0, position, orientation, value));
    EXPECT_DOUBLE_EQ(position[0], 5.0);
    EXPECT_DOUBLE_EQ(position[1], 10.0);
    EXPECT_DOUBLE_EQ(position[2], 15.0);
}
