// The wake tube: its ring of samples (anchoring, shrinking on repeats,
// wrapping), the colour bands, the course and speed of its tail, and what
// it draws on a real GL context (segments, tube or line by view scale).

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/scene/ObjectPoseState.h"
#include "engine/pose/PoseRecord.h"
#include "objects/WakeTube.h"
// After the engine's headers: X11's macros would clash with them.
#include "tests/wq/OffscreenGL.h"
#include "tests/support/FeedbackLines.h"

namespace {

void feed(WakeTube& wake, double x, double y, double z = 0.0) {
    const double p[3] = {x, y, z};
    wake.addSample(p);
}

TEST(WakeTube, FirstSampleAnchorsRepeatsShrinkAndCapacityHolds) {
    WakeTube wake(60, 0.5f);
    feed(wake, 1, 1);
    EXPECT_EQ(wake.getCount(), 1);
    EXPECT_EQ(wake.segmentsToDraw(), 0);
    feed(wake, 2, 1);
    EXPECT_EQ(wake.segmentsToDraw(), 0);
    feed(wake, 3, 1);
    EXPECT_EQ(wake.segmentsToDraw(), 1);
    feed(wake, 4, 1);
    feed(wake, 5, 1);
    ASSERT_EQ(wake.getCount(), 5);
    // A stationary object's wake shrinks one sample per repeat until gone.
    for (int repeat = 1; repeat <= 10; ++repeat) {
        feed(wake, 5, 1);
        EXPECT_EQ(wake.getCount(), std::max(5 - repeat, 0)) << repeat;
    }
    feed(wake, 6, 1);
    EXPECT_EQ(wake.getCount(), 1);  // a new anchor only

    WakeTube small(8, 0.5f);
    for (int i = 1; i <= 20; ++i)
        feed(small, i, 0);
    EXPECT_EQ(small.getCount(), 8);
    EXPECT_EQ(small.getHead(), 20 % 8);
}

TEST(WakeTube, PositionsThatAreNoPlaceAreSkipped) {
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    WakeTube wake(60, 0.5f);
    // Not even the anchor takes a non-finite position.
    feed(wake, nan, 0);
    EXPECT_EQ(wake.getCount(), 0);
    feed(wake, 0, 1);
    feed(wake, 0, 2);
    for (const auto& p : std::vector<std::vector<double>>{{nan, 3, 0}, {0, inf, 0}, {0, 3, -inf}})
        feed(wake, p[0], p[1], p[2]);
    EXPECT_EQ(wake.getCount(), 2);
    // A finite step too large for a float gives no direction: normals of 0.
    feed(wake, 0, 1e300);
    ASSERT_EQ(wake.getCount(), 3);
    for (int k = 0; k < WakeTube::sides; ++k)
        for (int i = 0; i < 3; ++i)
            EXPECT_LE(std::abs(wake.ringNormal(2, k)[i]), 32767);
}

TEST(WakeTube, ColourBandsFadeFromPaleToBlueStartingDark) {
    WakeTube wake(60, 0.5f);
    const float* newest = wake.colour(0);
    EXPECT_FLOAT_EQ(newest[0], 0.7f);
    EXPECT_FLOAT_EQ(newest[2], 0.8f * 0.7f);
    const float* light = wake.colour(3);  // second band: not darkened
    EXPECT_FLOAT_EQ(light[0], 1.0f - 3.0f / 60.0f);
    EXPECT_FLOAT_EQ(light[2], 0.8f);
    const float* last = wake.colour(59);  // band 19: odd, light
    EXPECT_NEAR(last[0], 1.0 / 60.0, 1e-6);
}

TEST(WakeTube, RingsSurroundTheTrackAtTheRadius) {
    WakeTube wake(60, 0.5f);
    feed(wake, 0, 1);
    feed(wake, 0, 2);
    feed(wake, 0, 3);
    for (int slot : {1, 2})
        for (int k = 0; k < WakeTube::sides; ++k) {
            const double* v = wake.ringVertex(slot, k);
            // Around (0, slot + 1, 0), across the track along y.
            EXPECT_NEAR(std::hypot(v[0], v[2]), 0.5, 1e-5) << slot << " " << k;
            EXPECT_NEAR(v[1], slot + 1.0, 1e-9);
            const std::int16_t* n = wake.ringNormal(slot, k);
            EXPECT_NEAR(std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]),
                        32767.0, 3.0);
        }
}

TEST(WakeTube, AFirstStepParallelToTheSeedStillMakesARing) {
    // A step with three equal components lies along the seeded axis.
    WakeTube wake(60, 0.5f);
    feed(wake, 0, 0, 1);
    feed(wake, 1, 1, 2);
    for (int k = 0; k < WakeTube::sides; ++k) {
        const double* v = wake.ringVertex(1, k);
        const double offset[3] = {v[0] - 1, v[1] - 1, v[2] - 2};
        EXPECT_NEAR(std::sqrt(offset[0] * offset[0] + offset[1] * offset[1] + offset[2] * offset[2]),
                    0.5, 1e-5)
            << k;
        // Across the step.
        EXPECT_NEAR(offset[0] + offset[1] + offset[2], 0.0, 1e-5) << k;
    }
}

TEST(WakeTube, CourseFromTailGivesSpeedAndTurnsThePoseAlongTheTrack) {
    WakeTube wake(60, 0.5f);
    for (int i = 0; i < 6; ++i)
        feed(wake, 0, i + 1);  // north, one unit a sample
    ObjectPoseState pose(nullptr, "");
    EXPECT_FLOAT_EQ(wake.courseFromTail(3, &pose), 1.0f);
    const double* angles = pose.getAngles(PoseMask::CURRENT | PoseMask::ORIENTATION);
    ASSERT_NE(angles, nullptr);
    EXPECT_NEAR(std::fabs(angles[1]), 180.0, 1e-4);  // heading
    EXPECT_NEAR(std::fabs(angles[0]), 180.0, 1e-4);  // pitch
    // Without a pose only the speed; east at two units a sample.
    WakeTube east(60, 0.5f);
    for (int i = 0; i < 5; ++i)
        feed(east, 2.0 * (i + 1), 0);
    EXPECT_FLOAT_EQ(east.courseFromTail(3, nullptr), 2.0f);
    // Past the capacity the older slot wraps into the ring.
    WakeTube wrapped(4, 0.5f);
    for (int i = 0; i < 9; ++i)
        feed(wrapped, 0, i + 1);
    EXPECT_FLOAT_EQ(wrapped.courseFromTail(3, nullptr), 1.0f);
    EXPECT_FLOAT_EQ(wrapped.courseFromTail(10, nullptr), 1.0f);  // limited to 3

    // A young wake far from the origin measures only between its rings.
    WakeTube young(60, 0.5f);
    ObjectPoseState untouched(nullptr, "");
    feed(young, 500000, 5000000);
    feed(young, 500000, 5000001);
    EXPECT_FLOAT_EQ(young.courseFromTail(3, &untouched), 0.0f);
    EXPECT_NEAR(untouched.getAngles(PoseMask::CURRENT | PoseMask::ORIENTATION)[1], 0.0, 1e-9);
    feed(young, 500000, 5000002);
    EXPECT_FLOAT_EQ(young.courseFromTail(3, nullptr), 1.0f);
    feed(young, 500000, 5000003);
    EXPECT_FLOAT_EQ(young.courseFromTail(3, nullptr), 1.0f);
}

TEST(WakeTube, CourseFromTailAfterAPauseMeasuresTheNewestSamples) {
    // A pause shrinks the wake while the head stays: the tail is then found
    // behind the head around the ring, wherever the head stands.
    for (const int samples : {16, 17, 18}) {
        WakeTube wake(8, 0.5f);
        for (int i = 1; i <= samples; ++i)
            feed(wake, i, 0);  // east, one unit a sample
        feed(wake, samples, 0);  // two stationary repeats
        feed(wake, samples, 0);
        ASSERT_EQ(wake.getCount(), 6) << samples;
        EXPECT_FLOAT_EQ(wake.courseFromTail(3, nullptr), 1.0f) << samples;
        feed(wake, samples + 1, 0);  // under way again
        EXPECT_FLOAT_EQ(wake.courseFromTail(3, nullptr), 1.0f) << samples;
    }
}

TEST(WakeTube, DrawLengthLimitsOrFreezes) {
    WakeTube wake(60, 0.5f);
    for (int i = 0; i < 20; ++i)
        feed(wake, i + 1, 0);
    wake.setDrawLength(10);
    EXPECT_EQ(wake.segmentsToDraw(), 8);
    wake.setDrawLength(-1);
    EXPECT_EQ(wake.getDrawLimit(), 20);
    for (int i = 20; i < 30; ++i)
        feed(wake, i + 1, 0);
    EXPECT_EQ(wake.segmentsToDraw(), 18);
}

class WakeTubeGL : public OffscreenGLSuite {
protected:
    struct Drawn {
        int polygons = 0, lines = 0;
    };
    static Drawn drawn(WakeTube& wake, double viewScale) {
        glViewport(0, 0, 64, 64);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-1000, 1000, -1000, 1000, -1000, 1000);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        const double view[3] = {0, 0, 0};
        const feedbacklines::Capture seen = feedbacklines::captureAll([&] { wake.draw(view, viewScale); });
        Drawn result;
        result.polygons = seen.polygons;
        result.lines = static_cast<int>(seen.lines.size());
        return result;
    }
};

TEST_F(WakeTubeGL, SegmentsAreTubesUpCloseAndLinesFarOut) {
    REQUIRE_OFFSCREEN_GL(*gl);
    WakeTube wake(60, 0.5f);
    feed(wake, 0, 10);
    feed(wake, 0, 20);
    EXPECT_EQ(drawn(wake, 1.0).polygons, 0);
    feed(wake, 0, 30);
    // One segment: a quad strip of 20 quads, each fed back as two triangles.
    const Drawn one = drawn(wake, 1.0);
    EXPECT_EQ(one.polygons, 2 * WakeTube::sides);
    EXPECT_EQ(one.lines, 0);
    for (int i = 4; i <= 20; ++i)
        feed(wake, 0, 10.0 * i);
    wake.setDrawLength(10);
    EXPECT_EQ(drawn(wake, 1.0).polygons, 8 * 2 * WakeTube::sides);
    // At a view scale of exactly 0.001 lines, one per segment.
    const Drawn far = drawn(wake, 0.001);
    EXPECT_EQ(far.polygons, 0);
    EXPECT_EQ(far.lines, 8);
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
}

}  // namespace
