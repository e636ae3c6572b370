// An object's pose history: samples whose time or position is not finite
// are refused (a script's "nan", a damaged feed), a sample at the last
// time moves the last point, the pose between samples follows the scale
// and angle rules, the live cap drops from the front, the cursor of the
// idle step, and the history's page.

#include "relationships/ObjectHistory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "lines/Line.h"

// Two good samples, at times 1 and 3, enclose five bad ones: a NaN time, an infinite x, a NaN y, a
// negative infinite z, and a NaN x at the time already stored. The count of 2 shows that a refused
// sample leaves nothing behind.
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
    // Time 2 is halfway from 1 to 3, so each coordinate is the mean of its two samples: 0 and 10
    // give 5, 0 and 20 give 10, 0 and 30 give 15.
    ASSERT_TRUE(history.getPoseAtTime(2.0, position, orientation, value));
    EXPECT_DOUBLE_EQ(position[0], 5.0);
    EXPECT_DOUBLE_EQ(position[1], 10.0);
    EXPECT_DOUBLE_EQ(position[2], 15.0);
}

namespace {

// Identity fills the other fields, so two results differ only in o2, the heading of this kind.
Orientation historyHeading(double degrees) {
    Orientation o = Orientation::identity(ORIENTATION_PITCH_HEADING);
    o.o2 = degrees;
    return o;
}

// The path line's chain, x only.
std::vector<double> historyChainX(const ObjectHistory& history) {
    std::vector<double> xs;
    // Follows the line's own linked points and not the samples, so a test notices when the two
    // disagree.
    for (const LinePoint* p = history.getPathLine()->getFirstPoint(); p; p = p->next)
        xs.push_back(p->x);
    return xs;
}

}  // namespace

TEST(ObjectHistory, ASampleAtTheLastTimeOnlyMovesTheLastPoint) {
    ObjectHistory history(nullptr);
    const Orientation first = historyHeading(10);
    const Orientation second = historyHeading(20);
    ASSERT_TRUE(history.addSnapshot(5, 1, 2, 3, &first, 2.0f));
    // Only the position of this second call is taken. Its heading 20 and scale 7 are dropped; the
    // first call's 10 and 2 stay with the sample.
    ASSERT_TRUE(history.addSnapshot(5, 4, 5, 6, &second, 7.0f));
    ASSERT_EQ(history.getSampleCount(), 1u);
    const ObjectHistory::Sample sample = history.getSample(0);
    EXPECT_EQ(sample.x, 4);
    EXPECT_EQ(sample.z, 6);
    EXPECT_EQ(sample.orientation.o2, 10);
    EXPECT_EQ(sample.value, 2.0f);
    // The line has to move its point as well. A second point at the same time would give 1 and 4
    // here.
    EXPECT_EQ(historyChainX(history), (std::vector<double>{4}));
}

TEST(ObjectHistory, InterpolatesScalesAndAnglesAsThePoseRuleSays) {
    const struct {
        const char* what;
        float scaleA, scaleB;
        double headingA, headingB;
        double scale, heading;
    } cases[] = {
        {"both scales", 2, 4, 0, 90, 3, 45},
        {"only the earlier scale", 2, -1, 0, 0, 2, 0},
        {"only the later scale", -1, 3, 0, 0, 3, 0},
        {"no scale", -1, -1, 0, 0, -1, 0},
        {"headings the short way", -1, -1, 350, 10, -1, 0},
    };
    // Each case asks for time 15 between samples at 10 and 20, so the weight is one half and
    // scales 2 and 4 give 3. Where one side has -1, meaning no scale, the other is taken whole:
    // averaging 2 with -1 would give 0.5.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectHistory history(nullptr);
        const Orientation a = historyHeading(c.headingA);
        const Orientation b = historyHeading(c.headingB);
        history.addSnapshot(10, 0, 0, 0, &a, c.scaleA);
        history.addSnapshot(20, 10, 0, 0, &b, c.scaleB);
        double position[3];
        Orientation orientation;
        double scale = 0;
        ASSERT_TRUE(history.getPoseAtTime(15, position, orientation, scale));
        EXPECT_DOUBLE_EQ(position[0], 5);
        EXPECT_DOUBLE_EQ(scale, c.scale);
        // The short way from 350 to 10 covers 20 degrees, and its middle can be written as 0 or
        // 360. Adding 360 and taking the remainder turns both into 0.
        EXPECT_NEAR(std::fmod(orientation.o2 + 360.0, 360.0), c.heading, 1e-9);
        // Asking for a pose also puts the cursor on the sample that opens the interval, here the
        // one at time 10.
        EXPECT_EQ(history.getCurrentPose(), history.getSnapshotAt(0));
    }
    // An angle-and-axis kind interpolates its angle alone.
    ObjectHistory turning(nullptr);
    Orientation axis = Orientation::identity(ORIENTATION_ANGLE_AXIS);
    axis.o0 = 340;
    axis.o3 = 1;
    turning.addSnapshot(0, 0, 0, 0, &axis, -1);
    axis.o0 = 20;
    turning.addSnapshot(1, 0, 0, 0, &axis, -1);
    double position[3];
    Orientation orientation;
    double scale = 0;
    // The short way from 340 to 20 is 40 degrees upwards, counted from -20. A quarter of that is
    // 10, hence -10; the long way would give 340 - 80 = 260.
    ASSERT_TRUE(turning.getPoseAtTime(0.25, position, orientation, scale));
    EXPECT_EQ(orientation.kind, ORIENTATION_ANGLE_AXIS);
    EXPECT_NEAR(orientation.o0, -10, 1e-9);  // the short way, not normalised
    EXPECT_EQ(orientation.o3, 1);
}

TEST(ObjectHistory, TheCapDropsFromTheFrontAndLeavesAJoinedPath) {
    ObjectHistory history(nullptr);
    for (int i = 0; i < 1000; ++i) {
        history.addSnapshot(i, i, 0, 0, nullptr, -1);
        // The argument is how many samples to keep, not how many to drop. Trimming after each
        // insertion leaves times 990 to 999.
        history.dropOldest(10);
    }
    ASSERT_EQ(history.getSampleCount(), 10u);
    EXPECT_EQ(history.getStartTime(), 990);
    EXPECT_EQ(historyChainX(history).size(), 10u);
    EXPECT_EQ(historyChainX(history).front(), 990);
    // The path keeps no segment object per sample: it makes them as it draws.
    EXPECT_EQ(history.getPathLine()->getElementCount(), 0u);
    // A cursor on a dropped sample moves to the first one kept.
    history.seek(991);
    // Keeps 995 to 999, so the sample at 991 under the cursor goes.
    history.dropOldest(5);
    EXPECT_EQ(history.getCurrentPose(), history.getSnapshotAt(0));
    EXPECT_EQ(historyChainX(history).size(), 5u);
    // Keeping none empties the history, cursor and line included, yet it still takes new samples
    // afterwards.
    history.dropOldest(0);
    EXPECT_EQ(history.getCurrentPose(), nullptr);
    EXPECT_EQ(history.getPathLine()->getFirstPoint(), nullptr);
    EXPECT_TRUE(history.addSnapshot(5000, 1, 1, 1, nullptr, -1));
}

TEST(ObjectHistory, TheCursorHoldsWhileTheTimeStaysInItsInterval) {
    ObjectHistory history(nullptr);
    for (int i = 0; i < 3; ++i)
        history.addSnapshot(10 * i, i, 0, 0, nullptr, -1);
    const struct {
        double time;
        bool moved;
        double x;
    } steps[] = {{5, true, 0}, {-100, false, 0}, {9, false, 0}, {10, true, 1},
                 {25, true, 2}, {1000, false, 2}, {0, true, 0}};
    // The samples at 0, 10 and 20 have x 0, 1 and 2. The result tells whether the cursor changed
    // sample: 9 is still in the first interval, 10 already opens the second, and times before the
    // start or past the end hold the first or last sample.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.time);
        EXPECT_EQ(history.moveCursorTo(step.time), step.moved);
        ObjectHistory::Sample sample;
        ASSERT_TRUE(history.getCurrentSample(sample));
        EXPECT_EQ(sample.x, step.x);
    }
    ObjectHistory::Sample next;
    EXPECT_TRUE(history.nextSample(next));
    EXPECT_EQ(next.x, 1);
}

TEST(ObjectHistory, PathSettingsAndThePage) {
    ObjectHistory history(nullptr);
    const float red[3] = {1, 0, 0};
    history.setPathColor(red);
    history.setPathAlpha(0.25f);
    EXPECT_EQ(history.getPathLine()->getColor()[0], 1);
    EXPECT_EQ(history.getPathLine()->getColor()[1], 0);
    EXPECT_EQ(history.getPathLine()->getAlpha(), 0.25f);
    EXPECT_FALSE(history.getPathLine()->usesDisplayList());
    history.addSnapshot(100, 1, 2, 3, nullptr, -1);
    history.addSnapshot(200, 4, 5, 6, nullptr, -1);
    std::ostringstream page;
    history.htmlInfo(page, 1);
    const std::string text = page.str();
    // A backward search from position 0 can match only at the very start, so this checks how the
    // page opens.
    EXPECT_EQ(text.rfind("<h1>ObjectHostory</h1>Path is off, turn <a href=\"/command/tq/"
                         "tellObject/0/path/visible/on\">on</a><br>",
                         0),
              0u);
    EXPECT_NE(text.find("value=\"0.25\""), std::string::npos);
    const std::string ending = "<h1>TimeSequence</h1>start: 100<br>end: 200<br><h1>TimeLine</h1>"
                               "<h0>Line</h0>First node: 1, 2, 3<br><hr><br>";
    // Checked first because the sizes are unsigned: with a shorter page the subtraction below
    // would wrap round and substr would throw.
    ASSERT_GE(text.size(), ending.size());
    EXPECT_EQ(text.substr(text.size() - ending.size()), ending);
}
