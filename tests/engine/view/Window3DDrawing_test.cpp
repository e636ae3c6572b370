// Frames of the 3-D window drawn on real Togl widgets under Xvfb and read
// back with glReadPixels (the frame from the back buffer, which the swap
// copies out, refinement from the front): background and scene,
// frame sharing by priority, and anaglyph stereo's eye order.

#include <gtest/gtest.h>


#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/events/CategoryNodes.h"
#include "engine/scene/Object.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/base/ProgramWide.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/ToglWindow.h"
#include "engine/view/Window3D.h"
#include "textures/ImageMap.h"
#include "tests/engine/view/TkTestSupport.h"
#include "tests/engine/view/Window3DTestSupport.h"

// After the engine's headers: X11's macros would clash with them.
#include <togl.h>

#include "tests/support/DisplayCheck.h"

namespace {

// A square over the middle fifth of the window in its colour, whatever
// the view; records each eye's colour mask.
class CentreSquare : public Object {
public:
    void Draw(float, Window3D*) override {
        GLboolean mask[4];
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        masks.push_back({mask[0] != 0, mask[1] != 0, mask[2] != 0});
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glColor3f(colour[0], colour[1], colour[2]);
        glBegin(GL_QUADS);
        glVertex3f(-0.2f, -0.2f, 0);
        glVertex3f(0.2f, -0.2f, 0);
        glVertex3f(0.2f, 0.2f, 0);
        glVertex3f(-0.2f, 0.2f, 0);
        glEnd();
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }
    std::array<float, 3> colour = {1, 0, 0};
    std::vector<std::array<bool, 3>> masks;
};

// An object of a transparency level that records the window's passes it
// is drawn in.
class PassRecorder : public Object {
public:
    explicit PassRecorder(int16_t level) { transparencyLevel = level; }
    void Draw(float, Window3D* window) override {
        passes.push_back(window ? window->getTransparencyLevel() : -99);
    }
    std::vector<int> passes;
};

Tcl_Interp* drawingInterp = nullptr;

using Pixel = std::array<int, 3>;

class Window3DDrawingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // GLUT ends the process when it cannot open a display.
        if (!tethyra_test::missingDisplay().empty())
            return;
        drawingInterp = ToglWindow::getMainInterp();
        if (drawingInterp)
            return;
        drawingInterp = createTkTestInterp();
        ASSERT_EQ(ToglWindow::appInit(drawingInterp), TCL_OK) << Tcl_GetStringResult(drawingInterp);
        ASSERT_EQ(eval("proc addOption {args} {}"), TCL_OK);
        // The first window loads the overlays from appdir: a small image
        // stands in for the watermark. (Making an image map links its kind.)
        delete new ImageMap;
        const char* source = std::getenv("TETHYRA_SOURCE");
        overlayFolder = std::filesystem::temp_directory_path() /
                        ("tethyra-overlays-" + std::to_string(getpid()));
        std::filesystem::create_directories(overlayFolder);
        if (source)
            std::filesystem::copy_file(
                std::filesystem::path(source) / "fuzz/corpus/kelp_image/small.tif",
                overlayFolder / "watermark.tif",
                std::filesystem::copy_options::overwrite_existing);
        Tcl_SetVar(drawingInterp, "appdir", overlayFolder.c_str(), TCL_GLOBAL_ONLY);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(overlayFolder); }
    static inline std::filesystem::path overlayFolder;

    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        CategoryNodes::attachToRoot();
        scene = std::make_unique<Scene3D>(0, nullptr);
        // The screen widgets draw over the middle of these small windows.
        scene->setShowWidgets(false);
        square = new CentreSquare;
        scene->getRoot()->addObject(square, false);
        ToglWindow::setBackgroundColor(0.0, 0.0, 1.0);
        scene->setMaxTransparencyLevel(0);
        stereoflag = 0;
        ssstereoflag = -1;
        dominantEye = 0;
    }
    void TearDown() override {
        if (!scene)
            return;
        scene->getRoot()->markForDeletion();
        scene->getRoot()->removeObject(nullptr);
        scene.reset();
        stereoflag = 0;
        ssstereoflag = -1;
    }

    static int eval(const std::string& script) {
        return Tcl_EvalEx(drawingInterp, script.c_str(), -1, TCL_EVAL_GLOBAL);
    }

    // A 3-D window on a shown 80 x 60 widget, drawing this test's scene.
    Window3D* makeWindow(const std::string& name, const std::string& options = "") {
        return window3dtest::showWindow(drawingInterp, scene.get(), name, options);
    }
    static void destroy(const std::string& name) { window3dtest::destroyWindow(drawingInterp, name); }

    // The widget's colour at x, y of the buffer.
    static Pixel pixelAt(Window3D* window, GLenum buffer, int x, int y) {
        return window3dtest::pixelAt(window, buffer, x, y);
    }

    std::unique_ptr<Scene3D> scene;
    CentreSquare* square = nullptr;
};

const Pixel blue = {0, 0, 255};
const Pixel red = {255, 0, 0};

TEST_F(Window3DDrawingTest, DisplayShowsTheBackgroundAroundTheSceneAndRefinesInTheFront) {
    Window3D* window = makeWindow("frame");
    window->makeCurrent();
    GLint projectionDepth = 0, modelviewDepth = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projectionDepth);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelviewDepth);
    window->Display();
    // Every view it began it ended: the matrix stacks are as they were.
    GLint depth = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, projectionDepth);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, modelviewDepth);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    ASSERT_EQ(window->getLowResFrameState(), 1);
    // The frame drawn: background in every corner, the object in the middle.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {79, 0}, {0, 59}, {79, 59}})
        EXPECT_EQ(pixelAt(window, GL_BACK, x, y), blue) << x << "," << y;
    EXPECT_EQ(pixelAt(window, GL_BACK, 40, 30), red);
    const size_t afterFrame = square->masks.size();
    EXPECT_EQ(afterFrame, 1u);

    // The first idle after a frame draws nothing; the next refines the
    // front buffer and, with no transparency levels, completes.
    square->colour = {0, 1, 0};
    window->DrawHighRes();
    EXPECT_EQ(square->masks.size(), afterFrame);
    EXPECT_EQ(window->getLowResFrameState(), -2);
    window->DrawHighRes();
    EXPECT_EQ(square->masks.size(), afterFrame + 1);
    EXPECT_TRUE(window->isHighResComplete());
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, projectionDepth);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, modelviewDepth);
    EXPECT_EQ(pixelAt(window, GL_FRONT, 40, 30), (Pixel{0, 255, 0}));
    EXPECT_EQ(pixelAt(window, GL_FRONT, 0, 0), blue);
    // Complete: idles draw nothing until something asks for a frame.
    window->DrawHighRes();
    EXPECT_EQ(square->masks.size(), afterFrame + 1);
    window->setFullRedrawPending();
    window->DrawHighRes();
    EXPECT_EQ(square->masks.size(), afterFrame + 2);
    EXPECT_EQ(window->getLowResFrameState(), 1);
    destroy("frame");
}

TEST_F(Window3DDrawingTest, TheWatermarkFillsAQuarterSquareInTheLowerRightCorner) {
    Window3D* window = makeWindow("watermark");
    EXPECT_NE(Window3D::getWatermarkTexture(), nullptr);
    if (Window3D::getWatermarkTexture()) {
        window->setShowWatermark(true);
        window->Display();
        // 80 x 60 with X 1, Y 0, S 4: a 15-pixel square at the lower right.
        EXPECT_NE(pixelAt(window, GL_BACK, 72, 7), blue);
        EXPECT_NE(pixelAt(window, GL_BACK, 66, 1), blue);
        EXPECT_EQ(pixelAt(window, GL_BACK, 63, 7), blue);
        EXPECT_EQ(pixelAt(window, GL_BACK, 72, 16), blue);
        EXPECT_EQ(pixelAt(window, GL_BACK, 40, 30), red);
        // Switched off, the corner is background again.
        window->setShowWatermark(false);
        window->Display();
        EXPECT_EQ(pixelAt(window, GL_BACK, 72, 7), blue);
    }
    destroy("watermark");
}

TEST_F(Window3DDrawingTest, TransparencyLevelsAreFurtherPassesOfTheFrame) {
    Window3D* window = makeWindow("levels");
    auto* always = new PassRecorder(-1);
    auto* second = new PassRecorder(2);
    scene->getRoot()->addObject(always, false);
    scene->getRoot()->addObject(second, false);
    scene->setMaxTransparencyLevel(2);
    window->Display();
    // The opaque pass and two levels, each drawing the objects of its level.
    EXPECT_EQ(square->masks.size(), 1u);
    EXPECT_EQ(always->passes, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(second->passes, (std::vector<int>{2}));
    EXPECT_EQ(window->getTransparencyLevel(), 0);
    // Refinement draws a level per increment, after the idle that leaves
    // the frame alone.
    always->passes.clear();
    second->passes.clear();
    for (int i = 0; i < 10 && !window->isHighResComplete(); ++i)
        window->DrawHighRes();
    EXPECT_TRUE(window->isHighResComplete());
    EXPECT_EQ(always->passes, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(second->passes, (std::vector<int>{2}));
    scene->setMaxTransparencyLevel(0);
    destroy("levels");
}

TEST_F(Window3DDrawingTest, TheLargestTransparencyLevelEndsItsFrame) {
    // The level is 16-bit: the pass after the largest one must not wrap
    // round to the smallest and go on for ever.
    Window3D* window = makeWindow("largest");
    auto* always = new PassRecorder(-1);
    scene->getRoot()->addObject(always, false);
    scene->setMaxTransparencyLevel(INT16_MAX);
    window->Display();
    ASSERT_EQ(always->passes.size(), static_cast<size_t>(INT16_MAX) + 1);
    EXPECT_EQ(always->passes.back(), INT16_MAX);
    EXPECT_EQ(window->getTransparencyLevel(), 0);
    // Refinement, from the last level on, completes too.
    window->DrawHighRes();
    window->DrawHighRes();
    ASSERT_FALSE(window->isHighResComplete());
    window->setTransparencyLevel(INT16_MAX - 1);
    always->passes.clear();
    for (int i = 0; i < 10 && !window->isHighResComplete(); ++i)
        window->DrawHighRes();
    EXPECT_TRUE(window->isHighResComplete());
    EXPECT_EQ(always->passes, (std::vector<int>{INT16_MAX - 1, INT16_MAX}));
    scene->setMaxTransparencyLevel(0);
    destroy("largest");
}

TEST_F(Window3DDrawingTest, WindowsShareFramesByPriority) {
    Window3D* low = makeWindow("low");
    Window3D* high = makeWindow("high");
    low->setPriority(1);
    high->setPriority(3);
    ASSERT_TRUE(Window3D::isFrameSharing());
    // Counted from here: on a busy X server the widgets' first exposes
    // arrive late, and each drew a frame of its own while they were shown.
    const long lowBefore = low->getFramesDrawn();
    const long highBefore = high->getFramesDrawn();
    for (int i = 0; i < 6; ++i) {
        low->Display();
        high->Display();
    }
    EXPECT_EQ(low->getFramesDrawn() - lowBefore, 3);
    EXPECT_EQ(high->getFramesDrawn() - highBefore, 6);

    // Priority 0 never draws while frames are shared.
    low->setPriority(0);
    for (int i = 0; i < 3; ++i)
        low->Display();
    EXPECT_EQ(low->getFramesDrawn() - lowBefore, 3);
    low->restorePriority();
    high->restorePriority();
    EXPECT_FLOAT_EQ(low->getPriority(), 1.0f);

    // A boost outweighs all windows together until the default returns.
    high->setDefaultPriority(2);
    const float sum = Window3D::getWindowWeightSum();
    const int count = Window3D::getWeightedWindowCount();
    low->boostPriority();
    EXPECT_FLOAT_EQ(low->getPriority(), count * sum + 1.0f);
    low->restorePriority();
    high->setDefaultPriority(1);
    EXPECT_FLOAT_EQ(low->getPriority(), 1.0f);
    EXPECT_FLOAT_EQ(high->getPriority(), 1.0f);
    EXPECT_FLOAT_EQ(Window3D::getWindowWeightSum(), sum - 1.0f);
    destroy("low");
    destroy("high");
}

TEST_F(Window3DDrawingTest, SideBySideStereoDrawsEachEyeInItsHalfOfOneBufferOnAMonoWidget) {
    Window3D* window = makeWindow("sideBySide");
    stereoflag = 1;
    ssstereoflag = 1;
    window->Display();
    // Both eyes, every colour written, each square in the middle of its
    // half of the one back buffer; the window's middle between them.
    ASSERT_EQ(square->masks.size(), 2u);
    EXPECT_EQ(square->masks[0], (std::array<bool, 3>{true, true, true}));
    EXPECT_EQ(pixelAt(window, GL_BACK, 20, 30), red);
    EXPECT_EQ(pixelAt(window, GL_BACK, 60, 30), red);
    EXPECT_EQ(pixelAt(window, GL_BACK, 40, 30), blue);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The refinement draws both eyes into the front buffer the same way.
    square->colour = {0, 1, 0};
    window->DrawHighRes();
    window->DrawHighRes();
    ASSERT_EQ(square->masks.size(), 4u);
    EXPECT_EQ(pixelAt(window, GL_FRONT, 20, 30), (Pixel{0, 255, 0}));
    EXPECT_EQ(pixelAt(window, GL_FRONT, 60, 30), (Pixel{0, 255, 0}));
    EXPECT_EQ(pixelAt(window, GL_FRONT, 40, 30), blue);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Every later drawing has the whole window again.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 80);

    // Without side by side, a widget without a second eye draws mono.
    ssstereoflag = -1;
    square->masks.clear();
    window->Display();
    EXPECT_EQ(square->masks.size(), 1u);
    EXPECT_EQ(pixelAt(window, GL_BACK, 40, 30), (Pixel{0, 255, 0}));
    destroy("sideBySide");
}

TEST_F(Window3DDrawingTest, AnaglyphStereoDrawsTheDominantEyeLast) {
    Window3D* window = makeWindow("anaglyph", "-stereo anaglyph");
    square->colour = {1, 1, 1};
    stereoflag = 1;
    dominantEye = 0;
    window->Display();
    // Togl's anaglyph: the right eye writes green and blue, the left red.
    ASSERT_EQ(square->masks.size(), 2u);
    EXPECT_EQ(square->masks[0], (std::array<bool, 3>{false, true, true}));
    EXPECT_EQ(square->masks[1], (std::array<bool, 3>{true, false, false}));
    EXPECT_EQ(pixelAt(window, GL_BACK, 40, 30), (Pixel{255, 255, 255}));

    dominantEye = 1;
    square->masks.clear();
    window->Display();
    ASSERT_EQ(square->masks.size(), 2u);
    EXPECT_EQ(square->masks[0], (std::array<bool, 3>{true, false, false}));
    destroy("anaglyph");

    // A widget without a second eye draws one mono frame.
    Window3D* mono = makeWindow("mono");
    square->masks.clear();
    mono->Display();
    ASSERT_EQ(square->masks.size(), 1u);
    EXPECT_EQ(square->masks[0], (std::array<bool, 3>{true, true, true}));
    destroy("mono");
}

}  // namespace
