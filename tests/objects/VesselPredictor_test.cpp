// The manoeuvre predictor: its sample ring and older-sample rule, the
// course through the water, and what it draws (through GL_FEEDBACK).

#include "objects/VesselPredictor.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/events/CategoryNodes.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "objects/BasicVessel.h"
#include "tests/support/FeedbackLines.h"
#include "tests/wq/OffscreenGL.h"

namespace {

void feed(VesselPredictor& p, double time, float heading = 0, float rudder = 0) {
    p.update(time, rudder, heading, heading, 5.0f, 0.0f, 0.0f);
}

}  // namespace

TEST(VesselPredictor, SlotsFillOverwriteAndWrap) {
    VesselPredictor p(nullptr, 40);
    EXPECT_EQ(p.getWriteIndex(), -1);
    feed(p, 1.0);
    EXPECT_EQ(p.getWriteIndex(), 0);
    feed(p, 1.0, 7.0f);  // same time: same slot
    EXPECT_EQ(p.getWriteIndex(), 0);
    EXPECT_EQ(p.getSample(0).heading, 7.0f);
    feed(p, 2.0);
    EXPECT_EQ(p.getWriteIndex(), 1);
    for (int i = 3; i <= 40; ++i)
        feed(p, i);
    EXPECT_EQ(p.getWriteIndex(), 39);
    EXPECT_FALSE(p.hasWrapped());
    feed(p, 41.0);  // the 41st time
    EXPECT_EQ(p.getWriteIndex(), 0);
    EXPECT_TRUE(p.hasWrapped());
    EXPECT_EQ(p.getSample(0).time, 41.0);
}

TEST(VesselPredictor, OlderSampleIsAboutASecondBack) {
    VesselPredictor p(nullptr, 40);
    // Every half second from 0: the third takes the first, later ones the
    // sample 1.5 s before.
    feed(p, 0.0, 0.0f, 1.0f);
    feed(p, 0.5, 1.0f, 2.0f);
    EXPECT_EQ(p.getPreviousIndex(), -1);
    feed(p, 1.0, 2.0f, 3.0f);
    EXPECT_EQ(p.getSample(p.getPreviousIndex()).time, 0.0);
    EXPECT_EQ(p.getSample(2).headingChange, 2.0f);
    EXPECT_EQ(p.getSample(2).previousRudder, 1.0f);
    for (double t = 1.5; t <= 5.0; t += 0.5) {
        feed(p, t, static_cast<float>(t * 2));
        EXPECT_DOUBLE_EQ(p.getSample(p.getPreviousIndex()).time, t - 1.5) << t;
    }
    // After a gap of more than 3 s the older sample is the latest itself.
    feed(p, 10.0, 40.0f, 9.0f);
    EXPECT_EQ(p.getPreviousIndex(), p.getWriteIndex());
    const VesselPredictor::Sample& latest = p.getSample(p.getWriteIndex());
    EXPECT_EQ(latest.headingChange, 0.0f);
    EXPECT_EQ(latest.courseChange, 0.0f);
    EXPECT_EQ(latest.previousRudder, latest.rudder);
}

TEST(VesselPredictor, WaterTrackAndWrappedChanges) {
    VesselPredictor p(nullptr, 40);
    // Course 90 at 5 m/s with a current of 1 m/s toward 0.
    p.update(0.0, 0, 90, 90, 5.0f, 0.0f, 1.0f);
    EXPECT_NEAR(p.getSample(0).course, 101.31f, 0.01f);
    EXPECT_NEAR(p.getSample(0).speed, 5.099f, 0.001f);
    p.update(1.0, 0, 10, 10, 5, 0, 0);
    p.update(2.0, 0, 10, 10, 5, 0, 0);
    p.update(3.0, 0, 350, 350, 5, 0, 0);
    EXPECT_EQ(p.getSample(3).headingChange, -20.0f);  // not 340
    EXPECT_EQ(p.getSample(3).courseChange, -20.0f);
    EXPECT_EQ(VesselPredictor::wrapAngle(181.0f), -179.0f);
    EXPECT_EQ(VesselPredictor::wrapAngle(-181.0f), 179.0f);
}

TEST(VesselPredictor, LookaheadAndFanSettings) {
    VesselPredictor p(nullptr, 40);
    EXPECT_EQ(p.setLookahead(25), 10);
    EXPECT_EQ(p.setLookahead(3), 3);
    EXPECT_EQ(p.setLookahead(-3), 3);
    EXPECT_EQ(p.setLookahead(0), 0);
    EXPECT_EQ(p.setFanShown(2), 2);
    EXPECT_EQ(p.setFanShown(-1), 2);
    // The registry's predictor has no vessel and no samples.
    std::unique_ptr<Object> made(ObjectTypeRegistry::create("VesselPredictor"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getTypeInfo()->name, "VesselPredictor");
}

class VesselPredictorGL : public OffscreenGLSuite {
protected:
    static void SetUpTestSuite() {
        OffscreenGLSuite::SetUpTestSuite();
        CategoryNodes::attachToRoot();
    }
    void SetUp() override {
        if (!gl || !gl->ok())
            GTEST_SKIP() << "no GL";
        feedbacklines::setUpFrame();
    }
};

TEST_F(VesselPredictorGL, TrackAndFanInOrderAndColour) {
    VesselPredictor p(nullptr, 40);
    p.setLookahead(3);
    p.setFanShown(1);
    // Straight ahead at 2 m/s, rudder amidships, no turn.
    for (int t = 0; t < 4; ++t)
        p.update(t, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f);
    const std::vector<feedbacklines::Line> lines =
        feedbacklines::capture([&] { p.Draw(0.0f, nullptr); });
    // Three track segments, then five fan strips of three segments each.
    ASSERT_EQ(lines.size(), 3u + 5u * 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(lines[i].rgb[0], 0.9f, 0.01f);
        EXPECT_NEAR(lines[i].rgb[2], 0.5f, 0.01f);
    }
    EXPECT_NEAR(lines[0].a[0], 0.0f, 0.01f);
    EXPECT_NEAR(lines[0].a[1], 0.0f, 0.01f);
    // Each step moves on by the speed in the predicted course.
    for (int i = 0; i < 3; ++i) {
        const float* b = lines[i].b;
        const float* a = lines[i].a;
        EXPECT_NEAR(std::hypot(b[0] - a[0], b[1] - a[1]), 2.0f, 0.01f) << i;
        EXPECT_NEAR(b[2], 0.0f, 0.01f);
    }
    const float blueish[3] = {0.7f, 0.7f, 0.9f};
    const float reddish[3] = {0.9f, 0.7f, 0.7f};
    const float* expected[5] = {blueish, reddish, blueish, reddish, blueish};
    for (int strip = 0; strip < 5; ++strip)
        for (int i = 0; i < 3; ++i) {
            const feedbacklines::Line& line = lines[3 + strip * 3 + i];
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(line.rgb[c], expected[strip][c], 0.01f) << strip;
        }
    // Held hard to port, the fan's first strip bends to port (x < 0) and
    // each point is the straight run after i + 1 seconds.
    const feedbacklines::Line& port = lines[3 + 2];
    EXPECT_LT(port.b[0], 0.0f);
    EXPECT_NEAR(std::hypot(port.b[0], port.b[1]), 6.0f, 0.01f);
    const feedbacklines::Line& starboard = lines[3 + 4 * 3 + 2];
    EXPECT_GT(starboard.b[0], 0.0f);
}

TEST_F(VesselPredictorGL, NothingAtZeroSpeedOrWithoutSamples) {
    VesselPredictor p(nullptr, 40);
    EXPECT_TRUE(feedbacklines::capture([&] { p.Draw(0.0f, nullptr); }).empty());
    std::unique_ptr<Object> registered(ObjectTypeRegistry::create("VesselPredictor"));
    const feedbacklines::Capture none =
        feedbacklines::captureAll([&] { registered->Draw(0.0f, nullptr); });
    EXPECT_TRUE(none.lines.empty());
    EXPECT_TRUE(none.polygonVertices.empty());
    p.setFanShown(1);
    p.update(0.0, 10.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(feedbacklines::capture([&] { p.Draw(0.0f, nullptr); }).empty());
}

TEST_F(VesselPredictorGL, SilhouetteAtTheTrackEnd) {
    BasicVessel vessel;
    vessel.updateGeometry(0.0f);
    VesselPredictor p(&vessel, 40);
    p.setLookahead(0);
    p.update(0.0, 0.0f, 0.0f, 0.0f, 3.0f, 0.0f, 0.0f);
    const feedbacklines::Capture at = feedbacklines::captureAll([&] { p.Draw(0.0f, nullptr); });
    EXPECT_TRUE(at.lines.empty());
    ASSERT_FALSE(at.polygonVertices.empty());
    // Lookahead 0: at the vessel itself; the box hull reaches back to the
    // transom at -20.
    float minY = 1e9f;
    for (const auto& v : at.polygonVertices)
        minY = std::min(minY, v[1]);
    EXPECT_NEAR(minY, -20.0f, 0.05f);
    p.setLookahead(10);
    const feedbacklines::Capture ahead =
        feedbacklines::captureAll([&] { p.Draw(0.0f, nullptr); });
    float aheadMinY = 1e9f;
    for (const auto& v : ahead.polygonVertices)
        aheadMinY = std::min(aheadMinY, v[1]);
    // Ten seconds at 3 m/s further on.
    EXPECT_GT(aheadMinY, minY + 20.0f);
}
