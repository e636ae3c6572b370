// Drogue trails from ncgen-made netCDF scenes: the ring of steps (forward
// steps and jumps), the gliding trail of one step, box and stride colours,
// refused and missing data, and the scene's elements after a flow.
#include <gtest/gtest.h>
#include <GL/gl.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "acoustics/Flow.h"
#include "engine/scene/Scene3D.h"
#include "tests/acoustics/AcousticsTestSupport.h"
#include "tests/acoustics/CurrentScene.h"
#include "tests/support/FeedbackLines.h"
#include "tests/support/TempFolder.h"
// After the engine's headers: X11's macros would clash with them.
#include "tests/wq/OffscreenGL.h"

namespace {

using acoustics_test::TclScene;

using currents_test::drogueAt;
using currents_test::drogueCdl;

struct FlowScene {
    explicit FlowScene(const std::string& cdl) {
        const std::string path = currents_test::makeNetcdf(folder.path.string(), "flow", cdl);
        testing::internal::CaptureStderr();
        loaded = tcl.scene.LoadXML(path, tcl.tcl, nullptr);
        err = testing::internal::GetCapturedStderr();
        flow = tcl.find<Flow>("drogues");
    }
    TempFolder folder{"flow"};
    TclScene tcl;
    bool loaded = false;
    std::string err;
    Flow* flow = nullptr;
};

TEST(FlowLoad, TheRingStepsForwardAndReloadsOnAJump) {
    FlowScene scene(drogueCdl("<Object type=\"Flow\" label=\"drogues\" length=\"2\"/>"));
    ASSERT_NE(scene.flow, nullptr) << scene.err;
    Flow& flow = *scene.flow;
    EXPECT_EQ(flow.getDrogueCount(), 12);
    EXPECT_TRUE(flow.isThreeD());
    EXPECT_EQ(flow.getTrailLength(), 2);
    // Placed on the first drogue's first position.
    EXPECT_DOUBLE_EQ(flow.getPosition()[0], 1000.0);
    EXPECT_DOUBLE_EQ(flow.getPosition()[2], 0.0);
    BBox box;
    flow.getBBox(box);
    EXPECT_DOUBLE_EQ(box.end, 60.0);
    // Buffers hold steps k - 2 .. k + 1, clamped to the axis.
    auto expectRing = [&](int k, const char* when) {
        for (int j = 0; j < 4; ++j) {
            const int step = std::min(std::max(k - 2 + j, 0), 5);
            for (int i : {0, 11})
                for (int a = 0; a < 3; ++a)
                    EXPECT_DOUBLE_EQ(flow.positionOf(a, j, i), drogueAt(step, i, a)) << when << " buffer " << j;
        }
    };
    expectRing(0, "loaded");
    flow.Idle(15.0);  // one step on
    EXPECT_EQ(flow.getCurrentStep(), 1);
    EXPECT_DOUBLE_EQ(flow.getFraction(), 0.5);
    expectRing(1, "forward");
    flow.Idle(45.0);  // a jump
    EXPECT_EQ(flow.getCurrentStep(), 4);
    expectRing(4, "jump");
    flow.Idle(55.0);  // the last step: the next buffer repeats it
    expectRing(5, "last");
    flow.Idle(80.0);  // past the end: nothing loads, the fraction clamps
    EXPECT_EQ(flow.getCurrentStep(), 5);
    EXPECT_DOUBLE_EQ(flow.getFraction(), 1.0);
}

TEST(FlowDrawing, OneStepTrailGlidesWithThreeVerticesPerDrogue) {
    OffscreenGL gl;
    REQUIRE_OFFSCREEN_GL(gl);
    for (const char* length : {"0", "-3"}) {
        FlowScene scene(drogueCdl(std::string("<Object type=\"Flow\" label=\"drogues\" length=\"") + length +
                                      "\" headcolor=\"1 0 0\" tailcolor=\"0 0 1\"/>",
                                  6, 3, 2));
        ASSERT_NE(scene.flow, nullptr) << scene.err;
        EXPECT_FALSE(scene.flow->isThreeD());
        scene.flow->Idle(12.5);
        feedbacklines::setUpFrame();
        const feedbacklines::Capture seen = feedbacklines::captureAll([&] { scene.flow->Draw(0.0f, nullptr); });
        ASSERT_EQ(seen.lines.size(), 6u) << length;
        // Drogue 1 (x = 1010 + t, relative to drogue 0's first x 1000):
        // tail glides from step 0 to 1, head from 1 to 2, by 0.25.
        const auto& first = seen.lines[2];
        EXPECT_NEAR(first.a[0], 10.25f, 1e-2);
        EXPECT_NEAR(first.b[0], 11.0f, 1e-2);
        EXPECT_NEAR(seen.lines[3].b[0], 11.25f, 1e-2);
        EXPECT_NEAR(first.rgb[2], 1.0f, 1e-3);
        EXPECT_NEAR(first.rgb[0], 0.0f, 1e-3);
    }
}

TEST(FlowColours, BoxesAndHighlightsAmongChildrenAndFollowingSiblings) {
    const std::string xml =
        "<Object type=\"Flow\" label=\"drogues\" headcolor=\"0.5 0.5 0.5\">"
        "<BBox west=\"1000\" east=\"1030\" south=\"1999\" north=\"2100\" headcolor=\"1 0 0\"/>"
        "</Object>"
        "<Highlight step=\"5\" headcolor=\"0 1 0\"/>"
        "<BBox west=\"1000\" east=\"1200\" south=\"1999\" north=\"2100\" top=\"-9\" bottom=\"-11\""
        " headcolor=\"0 0 1\"/>"
        "<Highlight step=\"0\" headcolor=\"1 1 1\"/>"
        "<Collection label=\"after\"/>";
    FlowScene scene(drogueCdl(xml));
    ASSERT_NE(scene.flow, nullptr) << scene.err;
    auto head = [&](int i) { return scene.flow->coloursOf(i).head; };
    // Drogues 0..3 start in the first box; every fifth is highlighted
    // after it; the 3-D box takes drogues 9 to 11 (z = -9 .. -11).
    EXPECT_EQ(head(1)[0], 1.0);
    EXPECT_EQ(head(3)[0], 1.0);
    EXPECT_EQ(head(0)[1], 1.0);
    EXPECT_EQ(head(5)[1], 1.0);
    EXPECT_EQ(head(4)[0], 0.5);
    EXPECT_EQ(head(10)[2], 1.0);
    EXPECT_EQ(head(10)[1], 0.0);
    EXPECT_EQ(head(9)[2], 1.0);
    EXPECT_EQ(head(11)[2], 1.0);
    // The highlight with a step below 1 is ignored, with a message.
    EXPECT_EQ(head(5)[0], 0.0);
    EXPECT_NE(scene.err.find("Highlight step 0 ignored"), std::string::npos) << scene.err;
    // The scene's elements after the flow still load.
    EXPECT_NE(scene.tcl.scene.findObjectByName("after"), nullptr);
}

// Drogue tracks stored as a writer chose: the variable's type and
// attributes, and the text of each stored value (drogue i, step t,
// coordinate a).
std::string storedDrogues(const std::string& xml, const std::string& type, const std::string& attributes,
                          const std::function<std::string(int, int, int)>& stored, int steps = 6, int count = 4,
                          int coordinates = 3) {
    std::ostringstream out;
    out << "netcdf flow {\ndimensions:\n Time = " << steps << " ;\n Count = " << count << " ;\n Coordinate = "
        << coordinates << " ;\nvariables:\n " << type << " Drogues(Time, Count, Coordinate) ;\n  Drogues:Timestep = 10 ;\n"
        << attributes << " :tqx = \"" << currents_test::cdlQuoted("<TQ>" + xml + "</TQ>") << "\" ;\ndata:\n Drogues = ";
    for (int t = 0; t < steps; ++t)
        for (int i = 0; i < count; ++i)
            for (int a = 0; a < coordinates; ++a)
                out << (t + i + a ? ", " : "") << stored(t, i, a);
    out << " ;\n}\n";
    return out.str();
}

// Positions packed as 32-bit integers with scale_factor 0.01 read as the
// numbers they stand for, in the ring and as the flow's place.
TEST(FlowLoad, PackedPositionsReadAsTheirDecodedNumbers) {
    FlowScene scene(storedDrogues("<Object type=\"Flow\" label=\"drogues\" length=\"2\"/>", "int",
                                  "  Drogues:scale_factor = 0.01 ;\n", [](int t, int i, int a) {
                                      return std::to_string(std::lround(drogueAt(t, i, a) * 100.0));
                                  }));
    ASSERT_NE(scene.flow, nullptr) << scene.err;
    EXPECT_DOUBLE_EQ(scene.flow->getPosition()[0], 100000 * 0.01);
    EXPECT_DOUBLE_EQ(scene.flow->getPosition()[1], 200000 * 0.01);
    scene.flow->Idle(35.0);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            for (int a = 0; a < 3; ++a)
                EXPECT_DOUBLE_EQ(scene.flow->positionOf(a, j, i),
                                 std::lround(drogueAt(1 + j, i, a) * 100.0) * 0.01)
                    << j << " " << i << " " << a;
}

// The first drogue deployed at step 2 (NaN, xarray's fill for floats,
// before it): the flow stands where the second drogue first is; the late
// drogue is not drawn before it is there, and then from its first known
// position on; the others are drawn throughout. A file with no position at
// all is refused, saying so.
TEST(FlowDrawing, ADrogueDeployedLateIsDrawnFromItsFirstKnownPosition) {
    OffscreenGL gl;
    REQUIRE_OFFSCREEN_GL(gl);
    const std::string element = "<Object type=\"Flow\" label=\"drogues\" length=\"2\"/>";
    FlowScene scene(storedDrogues(element, "double", "  Drogues:_FillValue = NaN ;\n", [](int t, int i, int a) {
        return t < 2 && i == 0 ? std::string("NaN") : currents_test::number(drogueAt(t, i, a));
    }));
    ASSERT_NE(scene.flow, nullptr) << scene.err;
    const double* at = scene.flow->getPosition();
    EXPECT_DOUBLE_EQ(at[0], drogueAt(0, 1, 0));
    EXPECT_DOUBLE_EQ(at[1], drogueAt(0, 1, 1));
    EXPECT_DOUBLE_EQ(at[2], drogueAt(0, 1, 2));
    auto drawn = [&](double time) {
        scene.flow->Idle(time);
        feedbacklines::setUpFrame();
        return feedbacklines::captureAll([&] { scene.flow->Draw(0.0f, nullptr); });
    };
    // Step 1: the late drogue is not there; three segments for each other.
    feedbacklines::Capture seen = drawn(12.5);
    ASSERT_EQ(seen.lines.size(), 9u);
    for (const auto& line : seen.lines)
        for (float value : {line.a[0], line.a[1], line.a[2], line.b[0], line.b[1], line.b[2]})
            ASSERT_TRUE(std::isfinite(value));
    // Step 2: its trail starts where it first was, relative to the flow.
    seen = drawn(25.0);
    ASSERT_EQ(seen.lines.size(), 12u);
    const auto& first = seen.lines[0];
    EXPECT_NEAR(first.a[0], drogueAt(2, 0, 0) - at[0], 1e-2);
    EXPECT_NEAR(first.a[1], drogueAt(2, 0, 1) - at[1], 1e-2);
    EXPECT_NEAR(seen.lines[2].b[0], (drogueAt(2, 0, 0) + drogueAt(3, 0, 0)) / 2 - at[0], 1e-2);

    FlowScene empty(storedDrogues(element, "double", "  Drogues:_FillValue = NaN ;\n",
                                  [](int, int, int) { return std::string("NaN"); }));
    EXPECT_EQ(empty.flow, nullptr);
    EXPECT_NE(empty.err.find("variable \"Drogues\" holds no drogue position that can be read"), std::string::npos)
        << empty.err;
}

TEST(FlowLoad, MissingOrUnusableDataIsSaidAndLosesNothing) {
    // A plain XML scene: the message, and an empty flow that stays.
    TempFolder folder("flow");
    const std::string path = (folder.path / "plain.tqx").string();
    std::ofstream(path) << "<TQ><Object type=\"Flow\" label=\"drogues\"/><Collection label=\"after\"/></TQ>";
    {
        TclScene tcl;
        testing::internal::CaptureStderr();
        tcl.scene.LoadXML(path, tcl.tcl, nullptr);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Flow: problem with varaible\n"), std::string::npos) << err;
        Flow* flow = tcl.find<Flow>("drogues");
        ASSERT_NE(flow, nullptr);
        EXPECT_EQ(flow->getDrogueCount(), 0);
        flow->Idle(10.0);
        EXPECT_NE(tcl.scene.findObjectByName("after"), nullptr);
    }
    struct Case {
        const char* what;
        std::string cdl;
        const char* said;
    };
    const std::string element = "<Object type=\"Flow\" label=\"drogues\"/>";
    const Case cases[] = {
        {"time step 0", drogueCdl(element, 6, 12, 3, "0"), "\"Timestep\""},
        {"one coordinate", drogueCdl(element, 6, 12, 1), "\"Coordinate\""},
    };
    for (const Case& c : cases) {
        FlowScene scene(c.cdl);
        EXPECT_EQ(scene.flow, nullptr) << c.what;
        EXPECT_NE(scene.err.find(c.said), std::string::npos) << c.what << ": " << scene.err;
    }
}

}  // namespace
