/*
 * Drives a VesselHistory by hand and checks what it stores, interpolates and logs. startSample
 * adds a time and pose and hands back the snapshot node paired with it, and the setters on that
 * node then fill in the feed readings. The time queries blend the two snapshots around the asked
 * time and also move the cursor that the getCurrent readings come from. Samples and snapshots have
 * to stay paired by index through refills, late arrivals and dropping, so several tests store one
 * number on both sides and compare.
 */
#include "relationships/VesselHistory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Starts from the identity so that o2 alone differs between samples, which lets a test tell which
// orientation was kept by comparing o2.
Orientation heading(double degrees) {
    Orientation o = Orientation::identity(ORIENTATION_PITCH_HEADING);
    o.o2 = degrees;
    return o;
}

// The rewind is needed twice over: the writer leaves the position at the end, and C requires a
// repositioning call between writing and reading one stream. A short last block is appended by its
// real length, so no stale buffer bytes get in.
std::string readAll(FILE* file) {
    std::rewind(file);
    std::string text;
    char buffer[512];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    return text;
}

const float noOffset[3] = {0, 0, 0};

}  // namespace

TEST(VesselHistory, RepeatedTimeRefillsOneSnapshot) {
    VesselHistory history(nullptr);
    VesselSnapshotNode* first = history.startSample(5.0, 1, 2, 3, heading(10));
    first->setCogSog(45, 2);
    // The same time with a new pose must give back the same node, so a pointer held from the first
    // call stays good and the count stays at one.
    VesselSnapshotNode* again = history.startSample(5.0, 4, 5, 6, heading(20));
    EXPECT_EQ(first, again);
    EXPECT_EQ(history.getCurrentSnapshot(), first);
    ASSERT_EQ(history.getSampleCount(), 1u);
    const ObjectHistory::Sample& sample = history.getSample(0);
    EXPECT_EQ(sample.x, 4);
    EXPECT_EQ(sample.z, 6);
    // Unlike a plain history, the refill takes the new orientation too.
    EXPECT_EQ(sample.orientation.o2, 20);
    // Written through one pointer and read through the other, to show that both name one live
    // snapshot and not a copy.
    again->setCogSog(90, 3);
    EXPECT_EQ(first->getCog(), 90);
    EXPECT_EQ(first->getPosition()[0], 4);

    VesselSnapshotNode* next = history.startSample(6.0, 7, 8, 9, heading(30));
    EXPECT_NE(next, first);
    EXPECT_EQ(history.getSampleCount(), 2u);
    EXPECT_EQ(history.getCurrentSnapshot(), next);
}

TEST(VesselHistory, NonFiniteSamplesAreRefused) {
    VesselHistory history(nullptr);
    // A bad time and a bad coordinate are refused alike, with null instead of a node, so a caller
    // has to test the result before chaining a setter to it.
    EXPECT_EQ(history.startSample(NAN, 1, 2, 3, heading(0)), nullptr);
    EXPECT_EQ(history.startSample(1.0, INFINITY, 2, 3, heading(0)), nullptr);
    EXPECT_EQ(history.startSample(1.0, 1, NAN, 3, heading(0)), nullptr);
    EXPECT_EQ(history.getSampleCount(), 0u);
    EXPECT_EQ(history.getCurrentSnapshot(), nullptr);
}

TEST(VesselHistory, InterpolatesFeedValues) {
    VesselHistory history(nullptr);
    const float sounderAt[3] = {1, 2, 3};
    VesselSnapshotNode* a = history.startSample(10.0, 0, 0, 0, heading(0));
    // The course crosses north on purpose: a plain average of 350 and 10 would give 180, while the
    // short way round gives 0 at the midpoint.
    a->setCogSog(350, 2);
    a->setSounder(10, sounderAt);
    a->setRudder(-10, noOffset);
    a->setCrossTrackError(2, 4, 0);
    VesselSnapshotNode* b = history.startSample(20.0, 10, 0, 0, heading(0));
    b->setCogSog(10, 4);
    b->setSounder(20, sounderAt);
    b->setRudder(10, noOffset);
    b->setCrossTrackError(4, 8, 0);

    float cog = -1, sog = -1;
    ASSERT_TRUE(history.getCogSogAt(15.0, cog, sog));
    // Adding 360 before the fmod lets an answer of 0 or of 360 count as the same course.
    EXPECT_NEAR(std::fmod(cog + 360.0f, 360.0f), 0.0f, 1e-4);  // the short way round
    EXPECT_FLOAT_EQ(sog, 3.0f);
    double depth = -1;
    // A quarter of the way from 10 to 20 in time, so the depth is 10 + 0.25 * 10 = 12.5.
    ASSERT_TRUE(history.getSounderAt(12.5, depth));
    EXPECT_DOUBLE_EQ(depth, 12.5);
    Orientation rudder;
    ASSERT_TRUE(history.getRudderAt(15.0, rudder));
    EXPECT_EQ(rudder.kind, ORIENTATION_PITCH_HEADING);
    EXPECT_NEAR(rudder.o2, 0.0, 1e-9);
    float x = -1, y = -1;
    ASSERT_TRUE(history.getCrossTrackAt(15.0, x, y));
    EXPECT_FLOAT_EQ(x, 3.0f);
    EXPECT_FLOAT_EQ(y, 6.0f);

    // The cursor stays on the earlier snapshot of the interval.
    EXPECT_DOUBLE_EQ(history.getCurrentSounder(), 10.0);
    EXPECT_DOUBLE_EQ(history.getCurrentCog(), 350.0);
    // An assertion, because the next line dereferences the pointer.
    ASSERT_NE(history.getCurrentRudder(), nullptr);
    EXPECT_EQ(history.getCurrentRudder()->o2, -10);
    // The total is the length of the two parts, 2 * 2 + 4 * 4 = 20 under the root. The root is
    // taken in float because a double root would differ by more than EXPECT_DOUBLE_EQ tolerates.
    EXPECT_DOUBLE_EQ(history.getCurrentXTE(), std::sqrt(20.0f));

    // Outside the history nothing is written.
    cog = sog = 77;
    // One second before the first sample and one after the last: there is no extrapolation, and
    // the 77s must survive.
    EXPECT_FALSE(history.getCogSogAt(9.0, cog, sog));
    EXPECT_FALSE(history.getCogSogAt(21.0, cog, sog));
    EXPECT_EQ(cog, 77);
    EXPECT_EQ(sog, 77);
    depth = 77;
    EXPECT_FALSE(history.getSounderAt(NAN, depth));
    EXPECT_EQ(depth, 77);
}

TEST(VesselHistory, EmptyHistoryAnswersNothing) {
    VesselHistory history(nullptr);
    Orientation rudder;
    double depth = 5;
    EXPECT_FALSE(history.getRudderAt(0.0, rudder));
    EXPECT_FALSE(history.getSounderAt(0.0, depth));
    EXPECT_EQ(history.getCurrentRudder(), nullptr);
    // The numeric getters fall back to zero where the rudder getter gives null, so a zero alone
    // does not tell an empty history from a real reading.
    EXPECT_EQ(history.getCurrentSounder(), 0.0);
    EXPECT_EQ(history.getCurrentSog(), 0.0);
    EXPECT_EQ(history.getCurrentXTEx(), 0.0);
}

TEST(VesselHistory, RudderMissingOnOneSideTakesTheOther) {
    VesselHistory history(nullptr);
    history.startSample(0.0, 0, 0, 0, heading(0));
    history.startSample(1.0, 0, 0, 0, heading(0))->setRudder(8, noOffset);
    Orientation rudder;
    ASSERT_TRUE(history.getRudderAt(0.5, rudder));
    // The single known value is taken whole. Blending it with an assumed zero would give 4 here.
    EXPECT_EQ(rudder.o2, 8);

    VesselHistory bare(nullptr);
    bare.startSample(0.0, 0, 0, 0, heading(0));
    bare.startSample(1.0, 0, 0, 0, heading(0));
    EXPECT_FALSE(bare.getRudderAt(0.5, rudder));
}

TEST(VesselHistory, OutOfOrderSampleKeepsSnapshotsAligned) {
    VesselHistory history(nullptr);
    history.startSample(10.0, 10, 0, 0, heading(0))->setSounder(10, noOffset);
    history.startSample(30.0, 30, 0, 0, heading(0))->setSounder(30, noOffset);
    // Arrives last but belongs in the middle. Position, depth and time carry the same number, so a
    // snapshot left at the wrong index shows up in the loop below.
    history.startSample(20.0, 20, 0, 0, heading(0))->setSounder(20, noOffset);
    ASSERT_EQ(history.getSampleCount(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(history.getSample(i).x, history.getSnapshot(i)->getSounder());
        EXPECT_EQ(history.getSample(i).time, history.getSnapshot(i)->getTime());
    }
}

TEST(VesselHistory, LogHeaderAndRow) {
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    writeVesselLogHeader(file);
    VesselHistory history(nullptr);
    VesselSnapshotNode* node = history.startSample(12.5, 100, 200, -3, heading(0));
    node->setCogSog(90, 2.5f);
    // The parts 3 and 4 give 5.000 in the XTE column, and the third argument comes out under
    // dHeading.
    node->setCrossTrackError(3, 4, 1);
    node->setRudder(10, noOffset);
    node->writeLogRow(node->getTime(), file);
    // A node without any feed readings still writes every column, as zeros, so the rows stay
    // aligned.
    VesselSnapshotNode* bare = history.startSample(13.0, 0, 0, 0, heading(0));
    bare->writeLogRow(bare->getTime(), file);
    EXPECT_EQ(readAll(file),
              "time          cog       sog   XTE      XTEx     XTEy       X          Y          "
              "Z        Yaw     dHeading\n"
              "        12.50  90.000   2.500    5.000    3.000    4.000    100.000    200.000"
              "     -3.000   10.00    1.00\n"
              "        13.00   0.000   0.000    0.000    0.000    0.000      0.000      0.000"
              "      0.000    0.00    0.00\n");
    std::fclose(file);
}

TEST(VesselHistory, DestroyedThroughTheBase) {
    // The object owns its history as an ObjectHistory.
    std::unique_ptr<ObjectHistory> owned = std::make_unique<VesselHistory>(nullptr);
    static_cast<VesselHistory*>(owned.get())
        ->startSample(1.0, 0, 0, 0, heading(0))
        ->setRudder(1, noOffset);
    // Deletes the derived object through a base pointer, which is defined only if the base
    // destructor is virtual. Getting past this line is the whole check.
    owned.reset();
    SUCCEED();
}

TEST(VesselHistory, DroppingTheOldestKeepsSnapshotsAligned) {
    VesselHistory history(nullptr);
    for (int i = 0; i < 5; ++i)
        history.startSample(i, static_cast<float>(i), 0, 0, heading(0))
            ->setSounder(static_cast<float>(i), noOffset);
    ObjectHistory& base = history;
    // The argument is how many samples to keep, not how many to drop: of 0 to 4, the samples 3 and
    // 4 remain.
    base.dropOldest(2);
    ASSERT_EQ(history.getSampleCount(), 2u);
    EXPECT_EQ(history.getSnapshot(0)->getSounder(), 3.0f);
    EXPECT_EQ(history.getSample(0).x, 3.0);
    EXPECT_NE(history.getCurrentSnapshot(), nullptr);
    // The snapshot being filled goes when everything goes.
    base.dropOldest(0);
    EXPECT_EQ(history.getCurrentSnapshot(), nullptr);
    EXPECT_EQ(history.getSnapshot(0), nullptr);
}
