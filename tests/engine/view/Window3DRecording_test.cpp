// Recording and screen shots of real 3-D windows (Togl widgets under Xvfb):
// another window composed above the recorded one, each back at its own
// size after; a companion that is deleted, or that draws in a GL context of
// its own; shots of any size read back from their files, their failures
// answered as errors, and the time bar's recording mode as it was after a
// shot.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/events/CategoryNodes.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/scene/Object.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/TimeControl.h"
#include "engine/view/ToglWindow.h"
#include "engine/view/Window3D.h"
#include "kelp/Image.h"
#include "tests/engine/view/TkTestSupport.h"
#include "tests/engine/view/Window3DTestSupport.h"
#include "tests/support/TempFolder.h"
#include "utilities/DottedAddress.h"

// After the engine's headers: X11's macros would clash with them.
#include <togl.h>

#include "tests/support/DisplayCheck.h"

namespace {

using Colour = std::array<float, 3>;

// Fills each window's whole view in that window's colour, or a square
// over its middle fifth.
class WindowColours : public Object {
public:
    void Draw(float, Window3D* window) override {
        const auto known = colours.find(window);
        const Colour c = known == colours.end() ? Colour{1, 0, 0} : known->second;
        const float half = fill ? 1.0f : 0.2f;
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glColor3f(c[0], c[1], c[2]);
        glBegin(GL_QUADS);
        glVertex3f(-half, -half, 0);
        glVertex3f(half, -half, 0);
        glVertex3f(half, half, 0);
        glVertex3f(-half, half, 0);
        glEnd();
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }
    std::map<Window3D*, Colour> colours;
    bool fill = true;
};

Tcl_Interp* recordingInterp = nullptr;

class Window3DRecordingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!tethyra_test::missingDisplay().empty())
            return;
        recordingInterp = ToglWindow::getMainInterp();
        if (recordingInterp)
            return;
        recordingInterp = createTkTestInterp();
        ASSERT_EQ(ToglWindow::appInit(recordingInterp), TCL_OK)
            << Tcl_GetStringResult(recordingInterp);
        ASSERT_EQ(eval("proc addOption {args} {}"), TCL_OK);
    }

    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        CategoryNodes::attachToRoot();
        scene = std::make_unique<Scene3D>(0, nullptr);
        // The screen widgets draw over the middle of these small windows.
        scene->setShowWidgets(false);
        colours = new WindowColours;
        scene->getRoot()->addObject(colours, false);
        ToglWindow::setBackgroundColor(0.0, 0.0, 1.0);
        scene->setMaxTransparencyLevel(0);
    }
    void TearDown() override {
        if (!scene)
            return;
        scene->getRoot()->markForDeletion();
        scene->getRoot()->removeObject(nullptr);
        scene.reset();
    }

    static int eval(const std::string& script) {
        return Tcl_EvalEx(recordingInterp, script.c_str(), -1, TCL_EVAL_GLOBAL);
    }
    static std::string result() { return Tcl_GetStringResult(recordingInterp); }

    // A shown 80 x 60 window whose view is Window.<name>, as the main
    // window's is Window.main.
    Window3D* makeWindow(const std::string& name, const std::string& options = "") {
        Window3D* window = window3dtest::showWindow(recordingInterp, scene.get(), name, options);
        if (PosableStateBase* view = window->getPoseState()) {
            view->setName(name);
            if (DottedAddress* node = view->getAddress())
                node->reparent(CategoryNodes::posableWindow());
        }
        return window;
    }
    static void destroy(const std::string& name) {
        window3dtest::destroyWindow(recordingInterp, name);
    }

    // The last frame the window's recorder handed to the writer, at x and
    // y from the bottom.
    static std::vector<int> framePixel(Window3D* window, int x, int y) {
        VideoRecorder& recorder = window->getRecorder();
        const unsigned char* p =
            recorder.getFrame().data() + (std::size_t(y) * recorder.getWidth() + x) * 4;
        return {p[0], p[1], p[2]};
    }

    // Starts a real recording of the window into the folder at w x h.
    int startMovie(const std::string& name, int w, int h, const std::string& with = "") {
        const std::string widget = ".t" + name + ".g";
        const std::string movie = (folder.path / (name + ".mp4")).string();
        EXPECT_EQ(eval(widget + " videoRecorder set preview 0; " + widget +
                       " videoRecorder set filename {" + movie + "}; " + widget +
                       " videoRecorder set width " + std::to_string(w) + "; " + widget +
                       " videoRecorder set height " + std::to_string(h)),
                  TCL_OK)
            << result();
        return eval(widget + " videoRecorder start" + (with.empty() ? "" : " with " + with));
    }

    std::unique_ptr<Scene3D> scene;
    WindowColours* colours = nullptr;
    TempFolder folder{"window_recording"};
};

}  // namespace

TEST_F(Window3DRecordingTest, AnotherWindowIsComposedAboveAndBothGetTheirSizeBack) {
    Window3D* recorded = makeWindow("recA");
    Window3D* above = makeWindow("recB", "-sharecontext recA");
    colours->colours[recorded] = {1, 0, 0};
    colours->colours[above] = {0, 1, 0};
    ASSERT_EQ(startMovie("recA", 160, 120, "recB"), TCL_OK) << result();
    EXPECT_EQ(Window3D::getRecordingCompanion(), above);
    ASSERT_EQ(eval(".trecA.g videoRecorder addFrame 1; .trecA.g videoRecorder recordFrame"),
              TCL_OK)
        << result();
    // The companion's 60 rows on top, the recorded window in the 60 below.
    EXPECT_EQ(framePixel(recorded, 80, 10), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(framePixel(recorded, 80, 59), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(framePixel(recorded, 80, 60), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(framePixel(recorded, 159, 119), (std::vector<int>{0, 255, 0}));
    for (Window3D* window : {recorded, above}) {
        EXPECT_EQ(window->getWidth(), 80);
        EXPECT_EQ(window->getHeight(), 60);
    }
    // Drawn on screen again, each fills its own widget.
    recorded->Display();
    EXPECT_EQ(window3dtest::pixelAt(recorded, GL_BACK, 79, 59), (std::array<int, 3>{255, 0, 0}));

    // The companion draws as a captured frame, as this window does: also
    // when frame sharing would skip it on screen, and without a swap.
    above->setPriority(0);
    ASSERT_TRUE(Window3D::isFrameSharing());
    const long drawn = above->getFramesDrawn();
    ASSERT_EQ(eval(".trecA.g videoRecorder addFrame 1; .trecA.g videoRecorder recordFrame"),
              TCL_OK)
        << result();
    EXPECT_EQ(framePixel(recorded, 80, 100), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(above->getFramesDrawn(), drawn + 1);
    EXPECT_FALSE(above->isRecording());
    above->restorePriority();

    // A companion destroyed meanwhile is forgotten: frames go on without it.
    destroy("recB");
    EXPECT_EQ(Window3D::getRecordingCompanion(), nullptr);
    ASSERT_EQ(eval(".trecA.g videoRecorder addFrame 1; .trecA.g videoRecorder recordFrame"),
              TCL_OK)
        << result();
    EXPECT_EQ(framePixel(recorded, 80, 100), (std::vector<int>{255, 0, 0}));
    ASSERT_EQ(eval(".trecA.g videoRecorder stop"), TCL_OK) << result();
    EXPECT_TRUE(std::filesystem::exists(folder.path / "recA.mp4"));
    destroy("recA");
}

TEST_F(Window3DRecordingTest, ACompanionInAContextOfItsOwnIsComposedAndNoWindowStartsNothing) {
    Window3D* recorded = makeWindow("recC");
    Window3D* above = makeWindow("recD");  // a context of its own
    colours->colours[recorded] = {1, 0, 0};
    colours->colours[above] = {0, 1, 0};
    // Drawn in its own context and read back: its picture fills the top
    // band, in both directions of the pair.
    ASSERT_EQ(startMovie("recC", 64, 80, "recD"), TCL_OK) << result();
    ASSERT_EQ(eval(".trecC.g videoRecorder addFrame 1; .trecC.g videoRecorder recordFrame"),
              TCL_OK)
        << result();
    EXPECT_EQ(framePixel(recorded, 32, 10), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(framePixel(recorded, 32, 30), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(framePixel(recorded, 63, 79), (std::vector<int>{0, 255, 0}));
    ASSERT_EQ(eval(".trecC.g videoRecorder stop"), TCL_OK) << result();
    ASSERT_EQ(startMovie("recD", 64, 80, "recC"), TCL_OK) << result();
    ASSERT_EQ(eval(".trecD.g videoRecorder addFrame 1; .trecD.g videoRecorder recordFrame"),
              TCL_OK)
        << result();
    EXPECT_EQ(framePixel(above, 32, 10), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(framePixel(above, 32, 30), (std::vector<int>{255, 0, 0}));
    ASSERT_EQ(eval(".trecD.g videoRecorder stop"), TCL_OK) << result();
    for (Window3D* window : {recorded, above}) {
        EXPECT_EQ(window->getWidth(), 80);
        EXPECT_EQ(window->getHeight(), 60);
        EXPECT_FALSE(window->isRecording());
    }
    // A name of no window starts nothing.
    EXPECT_EQ(startMovie("recC", 64, 48, "nowhere"), TCL_ERROR);
    EXPECT_EQ(result(), "Invalid window: nowhere");
    EXPECT_FALSE(recorded->getRecorder().isActive());
    destroy("recD");
    destroy("recC");
}

TEST_F(Window3DRecordingTest, AShotOfAnySizeIsSavedAndTheWindowKeepsItsSize) {
    Window3D* window = makeWindow("shot");
    colours->fill = false;
    struct Case {
        const char* file;
        int width, height;
    } cases[] = {{"big.png", 1600, 1200}, {"wide.jpg", 300, 100}, {"small.tif", 40, 30}};
    for (const Case& c : cases) {
        const std::string path = (folder.path / c.file).string();
        std::string why;
        ASSERT_TRUE(window->screenShot(c.width, c.height, path, why)) << why;
        kelp::Image image;
        ASSERT_TRUE(image.Load(path)) << image.GetError();
        ASSERT_EQ(image.GetWidth(), std::size_t(c.width));
        ASSERT_EQ(image.GetHeight(), std::size_t(c.height));
        const auto& raster = *image.GetRaster();
        const int tolerance = std::string(c.file).find(".jpg") != std::string::npos ? 40 : 0;
        for (auto [x, y] : {std::pair<int, int>{0, 0}, {c.width - 1, c.height - 1}}) {
            const kelp::Pixel p = raster.at(std::size_t(x), std::size_t(y));
            EXPECT_NEAR(p.b, 255, tolerance) << c.file;
            EXPECT_NEAR(p.r, 0, tolerance) << c.file;
        }
        const kelp::Pixel centre = raster.at(std::size_t(c.width / 2), std::size_t(c.height / 2));
        EXPECT_NEAR(centre.r, 255, tolerance) << c.file;
        EXPECT_NEAR(centre.b, 0, tolerance) << c.file;
        EXPECT_EQ(window->getWidth(), 80);
        EXPECT_EQ(window->getHeight(), 60);
    }
    window->Display();
    EXPECT_EQ(window3dtest::pixelAt(window, GL_BACK, 0, 0), (std::array<int, 3>{0, 0, 255}));
    destroy("shot");
}

TEST_F(Window3DRecordingTest, AFailedShotAnswersAnErrorAndLeavesNoFile) {
    makeWindow("shotFails");
    struct Case {
        std::string words;
        const char* error;
    } cases[] = {
        {"screenShot 10 10", "usage: <window> screenShot width height filename"},
        {"screenShot 10 10 a.png extra", "usage: <window> screenShot width height filename"},
        {"screenShot ten 10 a.png", "expected integer but got \"ten\""},
        {"screenShot 10 10 {" + (folder.path / "a.gif").string() + "}",
         "screenShot: unknown image extension"},
        {"screenShot 10 10 {" + (folder.path / "no" / "a.png").string() + "}",
         "screenShot: "},
        {"screenShot 0 10 a.png", "screenShot: 0 x 10 is not a size from 1 to"},
        {"screenShot 10 100000 a.png", "screenShot: 10 x 100000 is not a size from 1 to"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(eval(".tshotFails.g " + c.words), TCL_ERROR) << c.words;
        EXPECT_NE(result().find(c.error), std::string::npos) << c.words << ": " << result();
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder.path));
    destroy("shotFails");
}

TEST_F(Window3DRecordingTest, AShotLeavesTheTimeBarsRecordingModeAsItWas) {
    // A time bar without a widget of its own is enough for its mode.
    Tcl_Interp* plain = nullptr;
    TimeControl* bar = timeControl;
    if (!bar) {
        plain = Tcl_CreateInterp();
        bar = new TimeControl(plain);
        timeControl = bar;
    }
    Window3D* window = makeWindow("shotMode");
    const std::string path = (folder.path / "mode.png").string();
    std::string why;
    ASSERT_FALSE(bar->getRecordingMode());
    ASSERT_TRUE(window->screenShot(32, 24, path, why)) << why;
    EXPECT_FALSE(bar->getRecordingMode());
    ASSERT_EQ(startMovie("shotMode", 32, 24), TCL_OK) << result();
    EXPECT_TRUE(bar->getRecordingMode());
    ASSERT_EQ(eval(".tshotMode.g screenShot 32 24 {" + path + "}"), TCL_OK) << result();
    EXPECT_TRUE(bar->getRecordingMode());
    ASSERT_EQ(eval(".tshotMode.g videoRecorder stop"), TCL_OK) << result();
    EXPECT_FALSE(bar->getRecordingMode());
    destroy("shotMode");
    if (plain) {
        delete bar;
        Tcl_DeleteInterp(plain);
    }
}

// Several windows record at once: the time bar stays held while any does.
// A stop in a window that records nothing, one window's stop, and a
// recording window closed or deleted each give back that window's hold
// only, once.
TEST_F(Window3DRecordingTest, TheTimeStaysHeldWhileAnyWindowRecords) {
    Tcl_Interp* plain = nullptr;
    TimeControl* bar = timeControl;
    if (!bar) {
        plain = Tcl_CreateInterp();
        bar = new TimeControl(plain);
        timeControl = bar;
    }
    ASSERT_FALSE(bar->getRecordingMode());
    makeWindow("holdA");
    makeWindow("holdB");
    makeWindow("holdIdle");
    Window3D* deleted = makeWindow("holdC");
    for (const char* name : {"holdA", "holdB", "holdC"})
        ASSERT_EQ(startMovie(name, 32, 24), TCL_OK) << name << ": " << result();
    // A start refused (one is running) holds nothing more.
    EXPECT_EQ(eval(".tholdA.g videoRecorder start"), TCL_ERROR);
    EXPECT_TRUE(bar->getRecordingMode());
    ASSERT_EQ(eval(".tholdIdle.g videoRecorder stop"), TCL_OK) << result();
    ASSERT_EQ(eval(".tholdIdle.g videoRecorder stop"), TCL_OK) << result();
    EXPECT_TRUE(bar->getRecordingMode());
    ASSERT_EQ(eval(".tholdB.g videoRecorder stop"), TCL_OK) << result();
    ASSERT_EQ(eval(".tholdB.g videoRecorder stop"), TCL_OK) << result();
    EXPECT_TRUE(bar->getRecordingMode());
    // Closed while it records: its movie is finished, its hold given back.
    destroy("holdA");
    EXPECT_TRUE(bar->getRecordingMode());
    EXPECT_TRUE(std::filesystem::exists(folder.path / "holdA.mp4"));
    // Deleted outright while it records (its widget gone after).
    ASSERT_TRUE(deleted->holdsTheTime());
    deleted->release();
    EXPECT_FALSE(bar->getRecordingMode());
    destroy("holdC");
    EXPECT_FALSE(bar->getRecordingMode());
    // A preview start holds the time too, until its stop.
    ASSERT_EQ(eval(".tholdB.g videoRecorder set preview 1; .tholdB.g videoRecorder start"), TCL_OK)
        << result();
    EXPECT_TRUE(bar->getRecordingMode());
    ASSERT_EQ(eval(".tholdB.g videoRecorder stop"), TCL_OK) << result();
    EXPECT_FALSE(bar->getRecordingMode());
    destroy("holdB");
    destroy("holdIdle");
    if (plain) {
        timeControl = nullptr;
        delete bar;
        Tcl_DeleteInterp(plain);
    }
}
