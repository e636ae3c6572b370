// Tubes and vectors read from real TUBE and VECTOR files: per-point colours
// and radii (also through a spline), the ring mesh, the detail steps, bad
// tubes that draw nothing, frames in time (each time its own frame, however
// it was reached) with their objectChanged events,
// zero-length and frameless vectors, and what GL is fed.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/events/Interactor.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "objects/Tube.h"
#include "objects/Vector.h"
#include "tests/objects/ObjectsTestSupport.h"
#include "tests/support/FeedbackLines.h"
#include "tests/wq/OffscreenGL.h"

using namespace objects_test;

namespace {

template <class T>
std::unique_ptr<T> loadShapeFile(const std::string& extension, const std::string& text, int* code = nullptr,
                                 std::string* out = nullptr) {
    static ScratchFolder shapeFolder;
    static int serial = 0;
    const auto file = shapeFolder.write("s" + std::to_string(++serial) + extension, text);
    std::unique_ptr<T> object(dynamic_cast<T*>(ObjectTypeRegistry::createByExtension(extension)));
    object->setFileName(file);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int result = object->Load();
    testing::internal::GetCapturedStderr();
    const std::string printed = testing::internal::GetCapturedStdout();
    if (code)
        *code = result;
    if (out)
        *out = printed;
    return object;
}

class FrameChangeCounter : public Interactor {
public:
    FrameChangeCounter() : Interactor(0) { InputMediator::getInternal()->push(this); }
    ~FrameChangeCounter() override { InputMediator::getInternal()->remove(this); }
    int HandleInput(int type, Event*) override {
        if (type == objectChangedEvent())
            ++count;
        return 0;
    }
    int count = 0;
};

float ringRadius(const Tube& tube, int i) {
    const float* v = tube.ringVertex(i, 0);
    const auto& p = tube.pointAt(i);
    return static_cast<float>(std::sqrt((v[0] - p[0]) * (v[0] - p[0]) + (v[1] - p[1]) * (v[1] - p[1]) +
                                        (v[2] - p[2]) * (v[2] - p[2])));
}

}  // namespace

TEST(Tube, ColoursRadiiAndRings) {
    int code = -1;
    auto tube = loadShapeFile<Tube>(".tube",
                                    "BEGIN TUBE 1.0\nN_RECORDS 3\nXYZ 2\nDIA 2\nCOLOR 1 0 0 0 0 1\n"
                                    "LOCAL_ORIGIN 0 0 0\n0 0 0 0.25 3\n10 0 0 1 1\n20 0 0 0 1\n",
                                    &code);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(tube->pointCount(), 3);
    EXPECT_FLOAT_EQ(tube->colourAt(0)[0], 0.25f);
    EXPECT_FLOAT_EQ(tube->colourAt(0)[1], 0.0f);
    EXPECT_FLOAT_EQ(tube->colourAt(0)[2], 0.75f);
    // 3 x DIA stored, times DIA again in the ring.
    EXPECT_NEAR(ringRadius(*tube, 0), 12.0f, 1e-3f);
    EXPECT_NEAR(ringRadius(*tube, 2), 4.0f, 1e-3f);
    EXPECT_EQ(tube->stepFor(0.2f), 2);
    EXPECT_EQ(tube->stepFor(0.0f), 1);
}

TEST(Tube, SplinesResampleColoursAndRadiiAndBadTubesDrawNothing) {
    auto tube = loadShapeFile<Tube>(".tube", "BEGIN TUBE 1.0\nN_RECORDS 2\nXYZ 2\nSPLINE\nCOLOR 1 1 1 0 0 0\n"
                                             "LOCAL_ORIGIN 0 0 0\n0 0 0 0 1\n10 0 0 1 3\n");
    ASSERT_EQ(tube->pointCount(), 18);
    // Every sample has its colour and radius, running between the ends.
    EXPECT_FLOAT_EQ(tube->colourAt(0)[0], 0.0f);
    EXPECT_GT(tube->colourAt(17)[0], 0.9f);
    EXPECT_NEAR(tube->radiusAt(0), 2.0f, 1e-4f);
    EXPECT_GT(tube->radiusAt(17), 5.5f);
    // No N_RECORDS, one point, no XYZ or COLOR: nothing unset is read.
    auto none = loadShapeFile<Tube>(".tube", "BEGIN TUBE 1.0\nLOCAL_ORIGIN 0 0 0\n0 0 0\n1 1 1\n");
    EXPECT_EQ(none->pointCount(), 0);
    auto one = loadShapeFile<Tube>(".tube", "BEGIN TUBE 1.0\nN_RECORDS 5\nLOCAL_ORIGIN 0 0 0\n0 0 0\n");
    EXPECT_EQ(one->pointCount(), 1);
    auto white = loadShapeFile<Tube>(".tube", "BEGIN TUBE 1.0\nN_RECORDS 2\nLOCAL_ORIGIN 0 0 0\n0 0 0\n1 1 1\n");
    EXPECT_EQ(white->getColourMode(), 0);
    EXPECT_FLOAT_EQ(white->stripeColour(0)[0], 1.0f);
    EXPECT_FLOAT_EQ(white->stripeColour(1)[2], 1.0f);
}

TEST(Vector, FramesFollowTheSceneTime) {
    auto vector = loadShapeFile<Vector>(".vector", "BEGIN VECTOR 1.0\nSCALE 2\nLOCAL_ORIGIN 0 0 0\n"
                                                   "TIME 20\n1 1 1 0 0 1\nTIME 0\n0 0 0 1 0 0\n"
                                                   "TIME 10\n2 2 2 0 0 0\n");
    ASSERT_EQ(vector->frameCount(), 3);
    EXPECT_DOUBLE_EQ(vector->frameAt(0).time, 0.0);
    EXPECT_DOUBLE_EQ(vector->frameAt(2).time, 20.0);
    EXPECT_FLOAT_EQ(vector->frameAt(0).arrows[0].tip[0], 2.0f);
    // A zero-length vector has no direction: its cone is its base, no NaN.
    for (const auto& point : vector->frameAt(1).arrows[0].ring)
        EXPECT_FLOAT_EQ(point[0], 2.0f);
    FrameChangeCounter changes;
    vector->Idle(10.0);
    EXPECT_EQ(vector->getCurrentFrame(), 0);
    EXPECT_EQ(changes.count, 1);
    vector->Idle(10.001);
    EXPECT_EQ(vector->getCurrentFrame(), 1);
    EXPECT_EQ(changes.count, 2);
    // Past the range the last frame shows, and the windows are told of
    // the change; staying there tells them nothing more.
    vector->Idle(25.0);
    EXPECT_EQ(vector->getCurrentFrame(), 2);
    EXPECT_EQ(changes.count, 3);
    vector->Idle(26.0);
    EXPECT_EQ(changes.count, 3);
    // Each time has its frame, whichever time came before it: after leaving
    // the range at either end, and played backwards across frame times.
    auto timed = loadShapeFile<Vector>(".vector", "BEGIN VECTOR 1.0\nLOCAL_ORIGIN 0 0 0\nTIME 1000\n0 0 0 1 0 0\n"
                                                  "TIME 1010\n0 0 0 0 1 0\nTIME 1020\n0 0 0 0 0 1\n");
    const struct {
        std::vector<double> before;
        double time;
        int frame;
    } walks[] = {
        {{1015.0, 1025.0}, 1015.0, 1}, {{1015.0, 995.0}, 1015.0, 1}, {{1005.0, 995.0}, 1005.0, 0},
        {{1015.0, 1025.0}, 1020.0, 1}, {{1019.0, 1015.0, 1011.0}, 1010.0, 0}, {{1005.0}, 1010.0, 0},
        {{995.0}, 1000.0, 0},          {{1025.0}, 1010.5, 1},
    };
    for (const auto& walk : walks) {
        for (double t : walk.before)
            timed->Idle(t);
        timed->Idle(walk.time);
        EXPECT_EQ(timed->getCurrentFrame(), walk.frame) << "at " << walk.time << " after " << walk.before.back();
    }
    // UTM is no reader's keyword: the load fails.
    int code = 0;
    std::string printed;
    loadShapeFile<Vector>(".vector", "BEGIN VECTOR 1.0\nUTM\nLOCAL_ORIGIN 0 0 0\n", &code, &printed);
    EXPECT_EQ(code, 1);
    EXPECT_NE(printed.find("Invalid keyword UTM"), std::string::npos);
    // Without frames: no frame is read, nothing drawn.
    auto empty = loadShapeFile<Vector>(".vector", "BEGIN VECTOR 1.0\nLOCAL_ORIGIN 0 0 0\n");
    EXPECT_EQ(empty->frameCount(), 0);
    empty->Idle(5.0);
    empty->Draw(0.0f, nullptr);
}

class ShapesGL : public OffscreenGLSuite {};

TEST_F(ShapesGL, DetailChoosesConesOrLinesAndTubeSteps) {
    REQUIRE_OFFSCREEN_GL(*gl);
    feedbacklines::setUpFrame();
    auto vector = loadShapeFile<Vector>(".vector", "BEGIN VECTOR 1.0\nLOCAL_ORIGIN 0 0 0\n0 0 0 0 0 100\n");
    const auto lines = feedbacklines::captureAll([&] { vector->Draw(0.8f, nullptr); });
    EXPECT_EQ(lines.polygons, 0);
    EXPECT_EQ(lines.lines.size(), 1u);
    // Step 6: ring points 0, 6, 12, then 0 again, each with the tip.
    const auto cones = feedbacklines::captureAll([&] { vector->Draw(0.7f, nullptr); });
    EXPECT_GT(cones.polygons, 0);
    EXPECT_LE(cones.polygons, 6);
    EXPECT_EQ(cones.lines.size(), 1u);
    auto tube = loadShapeFile<Tube>(".tube", "BEGIN TUBE 1.0\nN_RECORDS 5\nLOCAL_ORIGIN 0 0 0\n"
                                             "0 0 0\n10 0 0\n20 0 0\n30 0 0\n40 0 0\n");
    const auto fine = feedbacklines::captureAll([&] { tube->Draw(0.0f, nullptr); });
    EXPECT_EQ(fine.polygons, 4 * 2 * (Tube::SIDES + 1) - 4 * 2);
    // At 0.2 every second point and side: two segments of 10 + 1 quads.
    const auto coarse = feedbacklines::captureAll([&] { tube->Draw(0.2f, nullptr); });
    EXPECT_EQ(coarse.polygons, 2 * 2 * (10 + 1) - 2 * 2);
}
