// The light director on a real Togl window under Xvfb: dragged like a
// trackball, picked through GL_SELECT at its centre, and let go.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/events/CategoryNodes.h"
#include "engine/events/Event.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/QNV_Light.h"
#include "engine/view/Window3D.h"
#include "interactors/LightDirector.h"
#include "interactors/PickInteractor.h"
#include "interactors/Wq_Widgets.h"
#include "tests/engine/view/TkTestSupport.h"
#include "tests/engine/view/Window3DTestSupport.h"
#include "tests/support/DisplayCheck.h"

namespace {

constexpr std::uint32_t LIGHT_CURRENT = PoseMask::CURRENT | PoseMask::POSITION;
// X11's Button macros may stand in a unity batch before this file.
constexpr int directorButton1 = 0x40;

Tcl_Interp* directorInterp = nullptr;

class LightDirectorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!tethyra_test::missingDisplay().empty())
            return;
        directorInterp = sharedTkTestInterp();
        ASSERT_NE(directorInterp, nullptr);
        Tcl_Eval(directorInterp, "proc addOption {args} {}");
    }
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        CategoryNodes::attachToRoot();
        scene = std::make_unique<Scene3D>(0, nullptr);
        scene->setMaxTransparencyLevel(0);
        window = window3dtest::showWindow(directorInterp, scene.get(), "directorw",
                                          "-width 200 -height 150");
        light = window->getLight();
        ASSERT_NE(light, nullptr);
    }
    void TearDown() override {
        if (!scene)
            return;
        window3dtest::destroyWindow(directorInterp, "directorw");
        scene.reset();
        Wq_Widgets::widgetLighting = 0;
    }
    std::unique_ptr<Scene3D> scene;
    Window3D* window = nullptr;
    QNV_Light* light = nullptr;
};

// The director's drag: the pointer on its projected centre turns the
// light toward the viewer's side of the view.
TEST_F(LightDirectorTest, TurnsTheLightLikeATrackballAndIsPickedAtItsCentre) {
    scene->setShowWidgets(true);
    Wq_Widgets::widgetLighting = 1;
    LightDirector* director = window->getWidgets()->getLightDirector();
    ASSERT_NE(director, nullptr);
    EXPECT_EQ(director->getLight(), light);
    struct Row {
        double pitch, heading;
    };
    for (const Row& row : {Row{90, 0}, Row{30, 60}, Row{45, -120}}) {
        SCOPED_TRACE(std::to_string(row.pitch) + " " + std::to_string(row.heading));
        window->getPoseState()->setPitchHeading(row.pitch, row.heading,
                                                PoseMask::CURRENT | PoseMask::ORIENTATION);
        window->Display();
        EXPECT_TRUE(director->isShown());
        window->makeCurrent();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        double wx = 0, wy = 0;
        ASSERT_TRUE(director->projectedCentre(wx, wy));
        auto motion = std::make_unique<Event>(window, EventCode::FromWindow | EventCode::Motion);
        motion->x = std::lround(wx);
        motion->y = 150 - std::lround(wy);
        EXPECT_EQ(director->HandleInput(motion->type, motion.get()), 1);
        const double* at = light->getPosableState()->getPosition(LIGHT_CURRENT);
        const double p = row.pitch * M_PI / 180, h = row.heading * M_PI / 180;
        EXPECT_NEAR(at[0], -0.3 * std::cos(p) * std::sin(h), 0.02);
        EXPECT_NEAR(at[1], -0.3 * std::cos(p) * std::cos(h), 0.02);
        EXPECT_NEAR(at[2], 0.3 * std::sin(p), 0.02);
        // Farther than r from the centre the sphere is left: dz is 0, so
        // straight down the light lies in the ground plane.
        if (row.pitch == 90) {
            motion->x = std::lround(wx) + 120;
            director->HandleInput(motion->type, motion.get());
            EXPECT_NEAR(light->getPosableState()->getPosition(LIGHT_CURRENT)[2], 0, 1e-9);
        }
    }

    // Picked through the selection buffer at its centre, it drags until the
    // button's release, which takes it off the window's mediator.
    window->getPoseState()->setPitchHeading(90, 0, PoseMask::CURRENT | PoseMask::ORIENTATION);
    window->Display();
    window->makeCurrent();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    double wx = 0, wy = 0;
    ASSERT_TRUE(director->projectedCentre(wx, wy));
    const int press = EventCode::FromWindow | directorButton1 | EventCode::Down | 1;
    auto event = std::make_unique<Event>(window, press);
    event->data = 1;
    event->x = std::lround(wx);
    event->y = 150 - std::lround(wy);
    PickInteractor::pickingEnabled = true;
    EXPECT_EQ(PickInteractor::getInstance()->HandleInput(press, event.get()), 1);
    EXPECT_TRUE(director->isDragging());
    EXPECT_EQ(window->getMediator()->countEntries(director), 1);
    const int release = EventCode::FromWindow | directorButton1 | EventCode::Up | 1;
    auto up = std::make_unique<Event>(window, release);
    up->data = 1;
    window->getMediator()->HandleInput(release, up.get());
    EXPECT_FALSE(director->isDragging());
    EXPECT_EQ(window->getMediator()->countEntries(director), 0);

    // Hidden (or with the widgets off) it is neither drawn nor picked.
    Wq_Widgets::widgetLighting = 0;
    window->Display();
    EXPECT_FALSE(director->isShown());
    window->makeCurrent();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    event = std::make_unique<Event>(window, press);
    event->data = 1;
    event->x = std::lround(wx);
    event->y = 150 - std::lround(wy);
    PickInteractor::getInstance()->HandleInput(press, event.get());
    EXPECT_FALSE(director->isDragging());
}

}  // namespace
