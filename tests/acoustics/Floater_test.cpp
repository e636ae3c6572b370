// Floaters and the layer's drawing from ncgen-made current scenes: the
// track in a uniform flow and at the grid's edge, the floater's head, tail
// and colours, the arrows (skipped cells, the blend at the last step), the
// streak lattice and the pending markers, read back through GL_FEEDBACK.
#include <gtest/gtest.h>
#include <GL/gl.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "acoustics/Current.h"
#include "acoustics/CurrentLayer.h"
#include "acoustics/Floater.h"
#include "textures/ImageMap.h"
#include "tests/acoustics/AcousticsTestSupport.h"
#include "tests/acoustics/CurrentScene.h"
#include "tests/support/FeedbackLines.h"
#include "tests/support/TempFolder.h"
// After the engine's headers: X11's macros would clash with them.
#include "tests/wq/OffscreenGL.h"

namespace {

using acoustics_test::TclScene;
using currents_test::CurrentModel;
using currents_test::makeNetcdf;

struct FloaterScene {
    explicit FloaterScene(const CurrentModel& model) {
        const std::string path = makeNetcdf(folder.path.string(), "scene", model.cdl());
        testing::internal::CaptureStderr();
        tcl.scene.LoadXML(path, tcl.tcl, nullptr);
        err = testing::internal::GetCapturedStderr();
        Current* current = tcl.find<Current>("Current");
        layer = current ? dynamic_cast<CurrentLayer*>(current->findByName("Layer")) : nullptr;
    }
    TempFolder folder{"floaters"};
    TclScene tcl;
    std::string err;
    CurrentLayer* layer = nullptr;
};

CurrentModel uniformFlow(int rows, int cols) {
    CurrentModel model;
    model.times = {0.0, 1000.0};
    model.rows = rows;
    model.cols = cols;
    model.globals = ":localx = 0. ; :localy = 0. ; :localz = 0. ; :cellsize = 10.f ;";
    model.xml = "<Object type=\"Current\"><Layer/></Object>";
    return model;
}

struct Vertex {
    std::array<float, 3> at;
    std::array<float, 3> rgb;
};

// Points and line vertices drawn, in the drawing's own coordinates.
struct Drawn {
    std::vector<Vertex> points;
    std::vector<std::array<Vertex, 2>> lines;
};

Drawn drawnBy(const std::function<void()>& draw) {
    static std::vector<GLfloat> buffer(1 << 21);
    feedbacklines::setUpFrame();
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint used = glRenderMode(GL_RENDER);
    Drawn seen;
    auto vertexAt = [&](GLint i) {
        Vertex v{};
        feedbacklines::toModel(&buffer[i], v.at.data());
        v.rgb = {buffer[i + 3], buffer[i + 4], buffer[i + 5]};
        return v;
    };
    for (GLint i = 0; i < used;) {
        const int token = int(buffer[i++]);
        if (token == GL_POINT_TOKEN) {
            seen.points.push_back(vertexAt(i));
            i += 7;
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            seen.lines.push_back({vertexAt(i), vertexAt(i + 7)});
            i += 14;
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            i += 1;
        } else {
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
    }
    return seen;
}

TEST(FloaterTrack, UniformFlowAndTheGridsEdge) {
    FloaterScene scene(uniformFlow(200, 200));
    ASSERT_NE(scene.layer, nullptr) << scene.err;
    Floater floater;
    floater.setPositionXYZ(100.0, 100.0, 0.0);
    floater.computeTrack(scene.layer, 0.0);
    ASSERT_EQ(floater.getTrack().size(), 1000u);
    EXPECT_DOUBLE_EQ(floater.getTrackStep(), 1.0);
    for (int i : {0, 1, 2, 500, 999}) {
        EXPECT_NEAR(floater.getTrack()[size_t(i)].dx, i, 1e-9) << i;
        EXPECT_NEAR(floater.getTrack()[size_t(i)].dy, 0.5 * i, 1e-9) << i;
    }
    // From x = 35 on a grid whose interior ends at x = 40, the floater
    // stops at its first point outside and stays there.
    FloaterScene small(uniformFlow(200, 5));
    ASSERT_NE(small.layer, nullptr) << small.err;
    Floater edge;
    edge.setPositionXYZ(35.0, 100.0, 0.0);
    edge.computeTrack(small.layer, 0.0);
    EXPECT_NEAR(edge.getTrack()[5].dx, 5.0, 1e-9);
    EXPECT_NEAR(edge.getTrack()[999].dx, 5.0, 1e-9);
    EXPECT_NEAR(edge.getTrack()[999].dy, 2.5, 1e-9);
    // Placed outside the grid, it stands still.
    Floater outside;
    outside.setPositionXYZ(-50.0, -50.0, 0.0);
    outside.computeTrack(small.layer, 0.0);
    EXPECT_EQ(outside.getTrack()[999].dx, 0.0);
}

TEST(FloaterDrawing, HeadTailAndColoursAtTheSceneTime) {
    OffscreenGL gl;
    REQUIRE_OFFSCREEN_GL(gl);
    FloaterScene scene(uniformFlow(200, 200));
    ASSERT_NE(scene.layer, nullptr) << scene.err;
    Floater floater;
    floater.setPositionXYZ(100.0, 100.0, 0.0);
    floater.computeTrack(scene.layer, 0.0);
    floater.setTailLength(3);
    floater.Idle(10.25);
    const Drawn seen = drawnBy([&] { floater.Draw(0.0f, nullptr); });
    // The head twice (red, then yellow), blended a quarter toward record 11.
    ASSERT_EQ(seen.points.size(), 2u);
    EXPECT_NEAR(seen.points[0].at[0], 10.25f, 1e-2);
    EXPECT_NEAR(seen.points[0].at[1], 5.125f, 1e-2);
    EXPECT_EQ(seen.points[0].rgb, (std::array<float, 3>{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(seen.points[1].rgb, (std::array<float, 3>{1.0f, 1.0f, 0.0f}));
    // Two strips of three segments from record 10 - 3 = 7 to the head.
    ASSERT_EQ(seen.lines.size(), 6u);
    EXPECT_NEAR(seen.lines[0][0].at[0], 7.25f, 1e-2);
    EXPECT_NEAR(seen.lines[2][1].at[0], 10.25f, 1e-2);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(seen.lines[size_t(i)][0].rgb, (std::array<float, 3>{1.0f, 0.0f, 0.0f}));
    // Second pass: (a, a, 1 - a), blue at the tail end, yellow at the head.
    for (int i = 0; i < 3; ++i) {
        const float a = float(i) / 3.0f;
        EXPECT_NEAR(seen.lines[size_t(3 + i)][0].rgb[0], a, 1e-3);
        EXPECT_NEAR(seen.lines[size_t(3 + i)][0].rgb[2], 1.0f - a, 1e-3);
    }
    EXPECT_NEAR(seen.lines[5][1].rgb[1], 1.0f, 1e-3);
    // At the very end the last record holds; outside the span nothing.
    floater.Idle(1000.0);
    const Drawn atEnd = drawnBy([&] { floater.Draw(0.0f, nullptr); });
    ASSERT_EQ(atEnd.points.size(), 2u);
    EXPECT_NEAR(atEnd.points[0].at[0], 999.0f, 1e-1);
    floater.Idle(1000.5);
    EXPECT_TRUE(drawnBy([&] { floater.Draw(0.0f, nullptr); }).points.empty());
    // A floater without a track draws nothing.
    Floater empty;
    empty.Idle(5.0);
    EXPECT_TRUE(drawnBy([&] { empty.Draw(0.0f, nullptr); }).points.empty());
}

TEST(CurrentDisplay, ArrowsSkipStillCellsAndBlendToTheLastStep) {
    OffscreenGL gl;
    REQUIRE_OFFSCREEN_GL(gl);
    CurrentModel model = uniformFlow(3, 3);
    model.times = {0.0, 100.0, 200.0};
    // Cell (1, 1) is still at step 0 but not at step 1.
    model.u = [](int t, int, int r, int c) { return t == 0 && r == 1 && c == 1 ? 0.0f : float(t + 1); };
    model.v = [](int t, int, int r, int c) { return t == 0 && r == 1 && c == 1 ? 0.0f : 0.0f; };
    model.xml = "<Object type=\"Current\" scale=\"2\"><Layer headColor=\"1 0 0\" tailColor=\"0 0 1\"/></Object>";
    FloaterScene scene(model);
    ASSERT_NE(scene.layer, nullptr) << scene.err;
    scene.layer->Idle(50.0);
    Drawn seen = drawnBy([&] { scene.layer->Draw(0.0f, nullptr); });
    EXPECT_EQ(seen.lines.size(), 8u);
    EXPECT_EQ(seen.points.size(), 8u);
    for (const auto& line : seen.lines) {
        EXPECT_FALSE(line[0].at[0] == 10.0f && line[0].at[1] == 10.0f);
        // Half way from 1 to 2, times the scale 2.
        EXPECT_NEAR(line[1].at[0] - line[0].at[0], 3.0f, 1e-2);
        EXPECT_EQ(line[0].rgb, (std::array<float, 3>{0.0f, 0.0f, 1.0f}));
        EXPECT_EQ(line[1].rgb, (std::array<float, 3>{1.0f, 0.0f, 0.0f}));
    }
    // The last step: blend 1, that step's velocity (3), every cell moving.
    scene.layer->Idle(200.0);
    seen = drawnBy([&] { scene.layer->Draw(0.0f, nullptr); });
    ASSERT_EQ(seen.lines.size(), 9u);
    EXPECT_NEAR(seen.lines[0][1].at[0] - seen.lines[0][0].at[0], 6.0f, 1e-2);
}

TEST(CurrentDisplay, StreakLatticeFollowsTheSpacing) {
    OffscreenGL gl;
    REQUIRE_OFFSCREEN_GL(gl);
    struct Case {
        const char* spacing;
        int step;
        int traces;
    };
    const Case cases[] = {{"5", 5, 4 * 4}, {"120", 12, 2 * 2}};
    for (const Case& c : cases) {
        CurrentModel model = uniformFlow(20, 20);
        model.u = [](int, int, int, int) { return 0.01f; };
        model.v = [](int, int, int, int) { return 0.005f; };
        model.xml = std::string("<Object type=\"Current\"><Layer displayType=\"streaks\" spacing=\"") + c.spacing +
                    "\"/></Object>";
        FloaterScene scene(model);
        ASSERT_NE(scene.layer, nullptr) << scene.err;
        EXPECT_EQ(scene.layer->getTraceStep(), c.step);
        EXPECT_EQ(scene.layer->getTraceCount(), c.traces);
        EXPECT_NE(scene.err.find("NUMBER of Traces :  " + std::to_string(c.traces)), std::string::npos);
        scene.layer->Idle(100.0);
        const Drawn seen = drawnBy([&] { scene.layer->Draw(0.0f, nullptr); });
        EXPECT_GE(seen.lines.size(), size_t(c.traces));
        // Streaks crawl at scene units per second: within the grid's reach.
        for (const auto& line : seen.lines)
            EXPECT_LT(std::fabs(line[1].at[0]), 1000.0f);
    }
    // One time step: arrows, with a message.
    CurrentModel single = uniformFlow(20, 20);
    single.times = {0.0};
    single.xml = "<Object type=\"Current\"><Layer displayType=\"streaks\"/></Object>";
    FloaterScene scene(single);
    ASSERT_NE(scene.layer, nullptr) << scene.err;
    EXPECT_EQ(scene.layer->getDisplayType(), 1);
    EXPECT_NE(scene.err.find("streaks need two time steps"), std::string::npos) << scene.err;
}

TEST(CurrentDisplay, PendingFloatersShowWhereTheyWouldDrop) {
    OffscreenGL gl;
    REQUIRE_OFFSCREEN_GL(gl);
    FloaterScene scene(uniformFlow(20, 20));
    ASSERT_NE(scene.layer, nullptr) << scene.err;
    ASSERT_EQ(scene.tcl.eval("tq tellObject Current.Layer addGridOfFloaters"), TCL_OK) << scene.tcl.result;
    const auto offsets = scene.layer->pendingOffsets();
    ASSERT_EQ(offsets.size(), 100u);
    EXPECT_NEAR(offsets[0][0], -0.05, 1e-12);
    EXPECT_NEAR(offsets[99][0], 0.04, 1e-12);
    EXPECT_NEAR(offsets[99][1], 0.04, 1e-12);
    EXPECT_NEAR(offsets[13][0], -0.04, 1e-12);
    EXPECT_NEAR(offsets[13][1], -0.02, 1e-12);
    scene.layer->Idle(0.0);
    const Drawn seen = drawnBy([&] { scene.layer->Draw(0.0f, nullptr); });
    // Every marker twice; the arrows of the uniform flow besides.
    EXPECT_EQ(seen.points.size(), 20u * 20u + 200u);
}

}  // namespace

namespace {

TEST(CurrentDisplay, TextureArrowsDrawAKnownCellIntoTheGeneratedTexture) {
    OffscreenGL gl;
    REQUIRE_OFFSCREEN_GL(gl);
    CurrentModel model = uniformFlow(4, 4);
    model.u = [](int, int, int, int) { return 1.5f; };
    model.v = [](int, int, int, int) { return 0.5f; };
    model.xml = "<Object type=\"Current\"><Layer displayType=\"tex_arrows\" tailColor=\"0 0 1\""
                " headColor=\"0 0 1\"/></Object>";
    FloaterScene scene(model);
    ASSERT_NE(scene.layer, nullptr) << scene.err;
    EXPECT_NE(scene.err.find("Layer::LoadXML - configuring texture arrows\n"), std::string::npos);
    ImageMap* texture = scene.layer->getGeneratedTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getName(), "CurrentLayerGenerated");
    EXPECT_FLOAT_EQ(texture->getPixelSizeX(), 40.0f / 1024.0f);
    scene.layer->Idle(10.0);
    texture->bindTexture();
    std::vector<unsigned char> pixels(size_t(1024) * 1024 * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // Cell (1, 1): the arrow from grid point (1, 1) to (2.5, 1.5), 256
    // pixels a cell; its middle at pixel (448, 320). White elsewhere.
    auto blueNear = [&](int x, int y) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const unsigned char* p = &pixels[(size_t(y + dy) * 1024 + size_t(x + dx)) * 4];
                if (p[2] > 200 && p[0] < 100 && p[1] < 100)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(blueNear(448, 320));
    EXPECT_FALSE(blueNear(448, 400));
    const unsigned char* corner = &pixels[(size_t(1000) * 1024 + 1000) * 4];
    EXPECT_EQ(corner[0], 255);
}

}  // namespace
