// The 3-D window's light on real Togl widgets under Xvfb: its sub-commands
// with the GL state they leave, and the picture it lights.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/events/CategoryNodes.h"
#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/scene/Object.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/QNV_Light.h"
#include "engine/view/ToglWindow.h"
#include "engine/view/Window3D.h"
#include "interactors/EventHandler.h"
#include "utilities/DottedAddress.h"
#include "tests/engine/view/TkTestSupport.h"
#include "tests/engine/view/Window3DTestSupport.h"

// After the engine's headers: X11's macros would clash with them.
#include <togl.h>

#include "tests/support/DisplayCheck.h"

namespace {

// Selects the pose's current position, apart from the home position that the GL state test reads
// with HOME.
constexpr std::uint32_t LIGHT_CURRENT = PoseMask::CURRENT | PoseMask::POSITION;

// A flat square in the ground plane, lit: its colour is its material's,
// its normal points up, as a terrain tile draws its cells.
class FlatTile : public Object {
public:
    // With lighting on, GL ignores glColor unless colour material is enabled. The tile doesn't
    // enable it, so its yellow shows only if the window's own set-up has.
    void Draw(float, Window3D*) override {
        glEnable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glColor3ub(255, 255, 0);
        glNormal3f(0, 0, 1);
        glBegin(GL_QUADS);
        glVertex3f(-1000, -1000, 0);
        glVertex3f(1000, -1000, 0);
        glVertex3f(1000, 1000, 0);
        glVertex3f(-1000, 1000, 0);
        glEnd();
    }
};

// Set once for the suite and shared by its tests; stays null when there is no display.
Tcl_Interp* lightInterp = nullptr;

// Each test gets a fresh scene, window and light, plus a handler that counts scene-changed events.
// Tests drive the light through tell() or its pose, then check the count, the GL state or a
// rendered pixel.
class LightTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!tethyra_test::missingDisplay().empty())
            return;
        lightInterp = sharedTkTestInterp();
        ASSERT_NE(lightInterp, nullptr);
        Tcl_Eval(lightInterp, "proc addOption {args} {}");
    }

    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        CategoryNodes::attachToRoot();
        scene = std::make_unique<Scene3D>(0, nullptr);
        scene->setMaxTransparencyLevel(0);
        scene->setShowWidgets(false);
        ToglWindow::setBackgroundColor(0, 0, 0);
        window = window3dtest::showWindow(lightInterp, scene.get(), "lightw",
                                          "-width 200 -height 150");
        light = window->getLight();
        ASSERT_NE(light, nullptr);
        // Counting starts once the window is up, so changes made while building it are not
        // included.
        sceneChanges = 0;
        counter = new EventHandler("");
        counter->setCallback([this](int type, Event*) {
            // The data-kind bits are masked off on both sides, so the event matches whatever kind
            // of data it carries.
            if ((type & ~EventCode::DataKindMask) ==
                (getSceneChangedEventType() & ~EventCode::DataKindMask))
                ++sceneChanges;
            return 0;
        });
        InputMediator::getInternal()->getPriorityMediator()->push(counter, -1);
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp; a null scene then means nothing was built.
        if (!scene)
            return;
        // The handler goes first because its callback writes to this fixture. The window goes
        // next, before the scene it shows is emptied and freed.
        delete counter;
        window3dtest::destroyWindow(lightInterp, "lightw");
        scene->getRoot()->markForDeletion();
        scene->getRoot()->removeObject(nullptr);
        scene.reset();
    }

    // The light's answer to the words, with its code.
    std::pair<int, std::string> tell(std::vector<const char*> words) {
        // Clears the previous answer, so a command that sets no result reads back as an empty
        // string.
        Tcl_ResetResult(lightInterp);
        const int code = light->perform(static_cast<int>(words.size()), words.data(), lightInterp);
        return {code, Tcl_GetStringResult(lightInterp)};
    }

    std::array<float, 4> lightValue(GLenum what) {
        // glGet calls read whichever context is current, so the window's must be made current
        // first.
        window->makeCurrent();
        std::array<float, 4> v{};
        glGetLightfv(GL_LIGHT0, what, v.data());
        return v;
    }

    std::unique_ptr<Scene3D> scene;
    Window3D* window = nullptr;
    QNV_Light* light = nullptr;
    EventHandler* counter = nullptr;
    int sceneChanges = 0;
};

// The rows run in order on one light, so later rows read what earlier ones set: ambient answers
// 0.4 at first and 0.2 after the fourth row.
TEST_F(LightTest, SubCommandsAnswerAndSetAsScriptsExpect) {
    const std::string help = QNV_Light::helpText();
    struct Row {
        std::vector<const char*> words;
        int code;
        std::string answer;
        // How many scene-changed events the row must raise: one for an accepted set, none for a
        // query or an error.
        int signals;
    };
    // Edge cases pinned here: text that is not a number is accepted and reads back as 0, an
    // unknown fog word gives an empty answer rather than an error, and three colour components
    // instead of four give the help text.
    const std::vector<Row> rows = {
        {{"ambient"}, TCL_OK, "0.4 0.4 0.4 1", 0},
        {{"diffuse"}, TCL_OK, "1 1 1 1", 0},
        {{"specular"}, TCL_OK, "0.8 0.8 0.8 1", 0},
        {{"ambient", "0.2", "0.2", "0.2", "1"}, TCL_OK, "", 1},
        {{"ambient"}, TCL_OK, "0.2 0.2 0.2 1", 0},
        {{"ambient", "0.2", "0.2", "0.2"}, TCL_ERROR, help, 0},
        {{"fog", "mode"}, TCL_OK, std::to_string(GL_LINEAR), 0},
        {{"fog", "mode", "2048"}, TCL_OK, "", 1},
        {{"fog", "mode"}, TCL_OK, "2048", 0},
        {{"fog", "start"}, TCL_OK, "0", 0},
        {{"fog", "start", "5.5"}, TCL_OK, "", 1},
        {{"fog", "start"}, TCL_OK, "5.5", 0},
        {{"fog", "end"}, TCL_OK, "1", 0},
        {{"fog", "density", "not a number"}, TCL_OK, "", 1},
        {{"fog", "density"}, TCL_OK, "0", 0},
        {{"fog", "color"}, TCL_OK, "0 0 0 0", 0},
        {{"fog", "color", "0.1", "0.2", "0.3", "1"}, TCL_OK, "", 1},
        {{"fog", "color"}, TCL_OK, "0.1 0.2 0.3 1", 0},
        {{"fog", "haze"}, TCL_OK, "", 0},
        {{"fog", "haze", "3"}, TCL_OK, "", 1},
        {{"fog"}, TCL_ERROR, help, 0},
        {{}, TCL_ERROR, help, 0},
        {{"brightness", "1"}, TCL_ERROR, help, 0},
        {{"fog", "haze", "1", "2", "3", "4"}, TCL_ERROR, help, 0},
    };
    for (const Row& row : rows) {
        std::string words;
        for (const char* w : row.words)
            words += std::string(w) + " ";
        SCOPED_TRACE(words);
        // The counter runs on through the whole table, so each row is judged by the difference.
        const int before = sceneChanges;
        const auto [code, answer] = tell(row.words);
        EXPECT_EQ(code, row.code);
        EXPECT_EQ(answer, row.answer);
        EXPECT_EQ(sceneChanges - before, row.signals);
    }
    EXPECT_EQ(help,
              "sub commands:\n  ambient [r g b a]\n  diffuse [r g b a]\n  specular [r g b a]\n"
              "  fog mode [m]\n      start [s]\n      end [e]\n      density [d]\n      color [r g b a]");
}

TEST_F(LightTest, TheWindowsGlStateFollowsTheLight) {
    // Init: lighting and light 0 on, fog off, fog coordinates per vertex.
    window->makeCurrent();
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_FALSE(glIsEnabled(GL_FOG));
    GLint source = 0;
    glGetIntegerv(GL_FOG_COORDINATE_SOURCE, &source);
    EXPECT_EQ(source, GL_FOG_COORDINATE);
    EXPECT_EQ(lightValue(GL_AMBIENT), (std::array<float, 4>{0.4f, 0.4f, 0.4f, 1}));

    // The "Light" pose starts at (-1, 1, 1), current and home, below the
    // window's pose; the frame's set-up hands it to GL as a direction.
    PosableStateBase* pose = light->getPosableState();
    const double* at = pose->getPosition(LIGHT_CURRENT);
    EXPECT_EQ((std::array<double, 3>{at[0], at[1], at[2]}), (std::array<double, 3>{-1, 1, 1}));
    at = pose->getPosition(PoseMask::HOME | PoseMask::POSITION);
    EXPECT_EQ((std::array<double, 3>{at[0], at[1], at[2]}), (std::array<double, 3>{-1, 1, 1}));
    EXPECT_EQ(pose->getAddress()->getParent(), window->getPoseState()->getAddress());
    EXPECT_EQ(pose->getAddress()->getName(), "Light");

    const int before = sceneChanges;
    pose->setPositionXYZ(0, 0, 1, LIGHT_CURRENT);
    EXPECT_EQ(sceneChanges - before, 1);
    // The new direction reaches GL during a frame's set-up, so a frame must be drawn before
    // reading it back.
    window->Display();
    // The fourth component, 0, marks a direction rather than a point. GL stores the value after
    // applying the modelview matrix, so this also shows that the matrix left the direction
    // unchanged.
    EXPECT_EQ(lightValue(GL_POSITION), (std::array<float, 4>{0, 0, 1, 0}));

    tell({"diffuse", "0.5", "0.25", "0", "1"});
    tell({"fog", "mode", "2048"});
    tell({"fog", "end", "7"});
    // The test draws no frame after the commands above, so this expects their values to be in GL
    // already. The call also makes the window's context current for the reads that follow.
    EXPECT_EQ(lightValue(GL_DIFFUSE), (std::array<float, 4>{0.5f, 0.25f, 0, 1}));
    GLint mode = 0;
    glGetIntegerv(GL_FOG_MODE, &mode);
    EXPECT_EQ(mode, 2048);
    GLfloat end = 0;
    glGetFloatv(GL_FOG_END, &end);
    EXPECT_EQ(end, 7.0f);
    // The material every object is drawn with.
    std::array<float, 4> material{};
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, material.data());
    EXPECT_EQ(material, (std::array<float, 4>{0.1f, 0.1f, 0.1f, 1}));
    GLfloat shininess = 0;
    glGetMaterialfv(GL_BACK, GL_SHININESS, &shininess);
    EXPECT_EQ(shininess, 128.0f);
}

TEST_F(LightTest, AFlatTileShowsItsColourUnderTheLight) {
    scene->getRoot()->addObject(new FlatTile, false);
    // Straight down on the tile.
    window->getPoseState()->setPitchHeading(90, 0, PoseMask::CURRENT | PoseMask::ORIENTATION);
    const std::array<int, 3> yellow = {255, 255, 0};
    // Draws a new frame, then samples the middle of the 200 by 150 window, so each reading
    // reflects the light as last set.
    auto centre = [this] {
        window->Display();
        return window3dtest::pixelAt(window, GL_BACK, 100, 75);
    };
    // Allows a difference of 3 per channel, enough for rounding in the lighting sums.
    auto near = [](std::array<int, 3> a, std::array<int, 3> b) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(a[i] - b[i]) > 3)
                return false;
        return true;
    };
    // Under the default light the tile shows its colour; lit head-on the
    // material's specular part (0.1 of the light's 0.8) adds its highlight.
    {
        const auto seen = centre();
        // Ambient 0.4, GL's own 0.2 and diffuse 1/sqrt(3), about 0.58, add up to more than 1, so
        // red and green clamp at 255.
        EXPECT_TRUE(near(seen, yellow)) << seen[0] << " " << seen[1] << " " << seen[2];
    }
    light->getPosableState()->setPositionXYZ(0, 0, 1, LIGHT_CURRENT);
    {
        const auto seen = centre();
        // Blue comes from the highlight alone: 0.1 * 0.8 * 255 is about 20.
        EXPECT_TRUE(near(seen, (std::array<int, 3>{255, 255, 20})))
            << seen[0] << " " << seen[1] << " " << seen[2];
    }
    // Without light 0 only GL's own ambient light (0.2) is left: what
    // surfaces showed before the window had a light.
    window->makeCurrent();
    glDisable(GL_LIGHT0);
    const auto unlit = centre();
    // 0.2 * 255 = 51 for red and green; the tile has no blue.
    EXPECT_TRUE(near(unlit, (std::array<int, 3>{51, 51, 0}))) << unlit[0] << " " << unlit[1] << " " << unlit[2];
    glEnable(GL_LIGHT0);
    // A weak light from the side shades the tile.
    tell({"ambient", "0", "0", "0", "1"});
    // The light now stands 45 degrees off the normal: diffuse 0.71 plus GL's own 0.2 gives about
    // 0.91, or red near 231, inside the bounds below.
    light->getPosableState()->setPositionXYZ(1, 0, 1, LIGHT_CURRENT);
    const auto shaded = centre();
    EXPECT_LT(shaded[0], 240);
    EXPECT_GT(shaded[0], 60);
}

}  // namespace
