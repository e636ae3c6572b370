/*
 * Checks how a position is measured against a line of points: the offset from the nearest foot on
 * a segment, and the heading minus the bearing of that offset. A table covers single calls,
 * including short segments, bends and positions past the end. A second test makes several calls on
 * one line. The segment index is passed in and updated by the call, so it carries the progress
 * along the line from one measurement to the next.
 */
#include "objects/CrossTrack.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

struct TrackPoints {
    std::vector<std::array<double, 3>> points;
    // The cast relies on std::array<double, 3> being laid out like double[3]. The pointer holds
    // until the vector is changed or destroyed.
    const double (*data() const)[3] {
        return reinterpret_cast<const double(*)[3]>(points.data());
    }
};

struct Case {
    const char* what;
    std::vector<std::array<double, 3>> points;
    int startSegment;
    float x, y, heading;
    bool found;
    float offsetX, offsetY, headingDifference;
    int segmentAfter;
};

}  // namespace

TEST(CrossTrack, Cases) {
    const std::vector<std::array<double, 3>> straight = {{0, 0, 0}, {0, 100, 0}};
    const std::vector<std::array<double, 3>> bend = {{0, 0, 0}, {0, 100, 0}, {100, 100, 0}};
    // In the first case the foot of (10, 50) is (0, 50), so the offset is (10, 0), its bearing 90
    // and the difference 0 - 90 = -90. In the last case the first leg is just 2 away, but the
    // search starts on the second, giving (0, -50).
    const Case cases[] = {
        {"beside a straight line", straight, 0, 10, 50, 0, true, 10, 0, -90, 0},
        {"before the first point", straight, 0, -5, -20, 0, true, -5, -20,
         static_cast<float>(0 - std::atan2(-5.0, -20.0) * 180 / M_PI), 0},
        {"past the end", straight, 0, 3, 150, 0, false, 0, 0, 0, 1},
        {"degenerate first segment", {{0, 0, 0}, {0, 0.001, 0}, {0, 100, 0}}, 0, 10, 50, 0,
         true, 10, 0, -90, 1},
        {"all segments degenerate", {{0, 0, 0}, {0.001, 0, 0}, {0.002, 0, 0}}, 0, 1, 1, 0, false,
         0, 0, 0, 2},
        {"one point", {{5, 5, 0}}, 0, 1, 1, 0, false, 0, 0, 0, 0},
        // Near the bend the first foot (x offset 2) is nearer than the
        // second (y offset 2.5): the index steps back to the first segment.
        {"bend, first foot nearer", bend, 0, 2, 97.5, 0, true, 2, 0, -90, 0},
        // Here the second foot is nearer (1 below the second leg).
        {"bend, second foot nearer", bend, 0, 5, 99, 0, true, 0, -1, 0 - 180, 1},
        {"index out of range restarts", straight, 7, 10, 50, 0, true, 10, 0, -90, 0},
        {"search starts at the index", bend, 1, 2, 50, 0, true, 0, -50, -180, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrackPoints line{c.points};
        int segment = c.startSegment;
        // Starting at 99 shows that a failed measurement sets the outputs to 0 and does not leave
        // them untouched.
        float ox = 99, oy = 99, dh = 99;
        const bool found = CrossTrack::measure(line.data(), line.points.size(), segment, c.x, c.y,
                                               c.heading, ox, oy, dh);
        EXPECT_EQ(found, c.found);
        EXPECT_NEAR(ox, c.offsetX, 1e-4);
        EXPECT_NEAR(oy, c.offsetY, 1e-4);
        EXPECT_NEAR(dh, c.headingDifference, 1e-3);
        EXPECT_EQ(segment, c.segmentAfter);
    }
}

TEST(CrossTrack, FollowsALineSailedInOrder) {
    const TrackPoints line{{{0, 0, 0}, {0, 100, 0}, {100, 100, 0}, {100, 0, 0}}};
    int segment = 0;
    float ox, oy, dh;
    ASSERT_TRUE(CrossTrack::measure(line.data(), 4, segment, 3, 50, 0, ox, oy, dh));
    EXPECT_EQ(segment, 0);
    ASSERT_TRUE(CrossTrack::measure(line.data(), 4, segment, 50, 96, 90, ox, oy, dh));
    EXPECT_EQ(segment, 1);
    EXPECT_NEAR(oy, -4, 1e-4);
    // The third leg lies at x = 100, so the offset is 4 to the east and the difference 180 - 90 =
    // 90.
    ASSERT_TRUE(CrossTrack::measure(line.data(), 4, segment, 104, 40, 180, ox, oy, dh));
    EXPECT_EQ(segment, 2);
    EXPECT_NEAR(ox, 4, 1e-4);
    EXPECT_NEAR(dh, 90, 1e-3);
    // Sailing back does not walk the index back.
    CrossTrack::measure(line.data(), 4, segment, 3, 50, 0, ox, oy, dh);
    EXPECT_GE(segment, 1);
    // An empty line has to be refused before any point is read.
    EXPECT_FALSE(CrossTrack::measure(nullptr, 0, segment, 0, 0, 0, ox, oy, dh));
}
