// The 3-D window's input and the drawing paths that input and capture
// take, on real Togl widgets under Xvfb with the GUI's readout procedures:
// navigation readouts, the pointer mapped to the world, one refinement per
// idle event, clicks on empty space, object menus per type, captured
// frames, clip planes, text at world points and the frozen view.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/events/CategoryNodes.h"
#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/view/Notes.h"
#include "engine/scene/Object.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/base/ProgramWide.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/ToglWindow.h"
#include "engine/view/ViewManager.h"
#include "engine/view/CursorFollower.h"
#include "engine/view/QNV_Cursor.h"
#include "engine/view/Window3D.h"
#include "main/MainWindow.h"
#include "tests/engine/view/TkTestSupport.h"
#include "tests/engine/view/Window3DTestSupport.h"
#include "tests/support/DisplayCheck.h"

// After the engine's headers: X11's macros would clash with them.
#include <GL/glx.h>
#include <togl.h>

namespace {

// A wall facing the home view: y = north, x and z from -extent to extent,
// in its colour; records the detail it was drawn with.
class Wall : public Object {
public:
    explicit Wall(double north, double extent = 100.0) : north(north), extent(extent) {}
    void Draw(float detail, Window3D*) override {
        details.push_back(detail);
        hints.push_back(Scene3D::interactivityHint);
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glColor3f(colour[0], colour[1], colour[2]);
        glBegin(GL_QUADS);
        glVertex3d(-extent, north, -extent);
        glVertex3d(extent, north, -extent);
        glVertex3d(extent, north, extent);
        glVertex3d(-extent, north, extent);
        glEnd();
    }
    double north, extent;
    std::array<float, 3> colour = {1, 0, 0};
    std::vector<float> details;
    std::vector<double> hints;
};

Tcl_Interp* inputInterp = nullptr;
using Pixel = std::array<int, 3>;
const Pixel inputRed = {255, 0, 0};
const Pixel inputBlue = {0, 0, 255};

class Window3DInputTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!tethyra_test::missingDisplay().empty())
            return;
        inputInterp = ToglWindow::getMainInterp();
        if (inputInterp)
            return;
        inputInterp = createTkTestInterp();
        ASSERT_EQ(ToglWindow::appInit(inputInterp), TCL_OK) << Tcl_GetStringResult(inputInterp);
        ASSERT_EQ(eval("proc addOption {args} {}; proc bgerror {m} {lappend ::bgerrors $m};"
                       "proc clearObjectInfo {} {incr ::cleared}; set ::cleared 0"),
                  TCL_OK);
        // The GUI's readout procedures.
        const std::string readouts = std::string(TETHYRA_SOURCE) + "/scripts/readouts.tcl";
        ASSERT_EQ(eval("source {" + readouts + "}"), TCL_OK) << Tcl_GetStringResult(inputInterp);
    }

    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        CategoryNodes::attachToRoot();
        scene = std::make_unique<Scene3D>(0, nullptr);
        // The screen widgets draw over the middle of these small windows.
        scene->setShowWidgets(false);
        scene->setMaxTransparencyLevel(0);
        ToglWindow::setBackgroundColor(0.0, 0.0, 1.0);
        stereoflag = 0;
        setGuiMode(0);
    }
    void TearDown() override {
        if (!scene)
            return;
        setGuiMode(0);
        scene->getRoot()->markForDeletion();
        scene->getRoot()->removeObject(nullptr);
        scene.reset();
    }

    static int eval(const std::string& script) {
        return Tcl_EvalEx(inputInterp, script.c_str(), -1, TCL_EVAL_GLOBAL);
    }
    static std::string var(const std::string& name) {
        const char* value = Tcl_GetVar(inputInterp, name.c_str(), TCL_GLOBAL_ONLY);
        return value ? value : "<unset>";
    }

    Window3D* makeWindow(const std::string& name) { return window3dtest::showWindow(inputInterp, scene.get(), name); }
    static void destroy(const std::string& name) { window3dtest::destroyWindow(inputInterp, name); }

    Wall* addWall(double north, double extent = 100.0) {
        auto* wall = new Wall(north, extent);
        scene->getRoot()->addObject(wall, false);
        return wall;
    }

    static Pixel pixelAt(Window3D* window, GLenum buffer, int x, int y) {
        return window3dtest::pixelAt(window, buffer, x, y);
    }

    // A pointer motion (leave when asked) at x, y from the top.
    static int move(Window3D* window, int x, int y, bool leave = false) {
        const int type = EventCode::FromWindow | EventCode::Motion | (leave ? EventCode::Leave : 0);
        Event event(window, type);
        event.x = x;
        event.y = y;
        return window->HandleInput(type, &event);
    }

    std::unique_ptr<Scene3D> scene;
};

TEST_F(Window3DInputTest, NavigationReadoutsFollowThePointer) {
    Window3D* window = makeWindow("nav");
    addWall(10.0);
    PosableStateBase* view = window->getPoseState();
    ASSERT_NE(view, nullptr);
    setGuiMode(1);
    window->Display();

    // Over the wall: depth and distance of the point under the pointer.
    ASSERT_EQ(eval("array unset ::readout"), TCL_OK);
    move(window, 40, 45);
    double world[3];
    Event at(window, EventCode::Motion);
    at.x = 40;
    at.y = 45;
    ASSERT_TRUE(window->eventToWorld(&at, world));
    EXPECT_NEAR(world[1], 10.0, 0.05);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%05.1fm", world[2]);
    EXPECT_EQ(var("readout(depth)"), std::trunc(world[2]) == 0.0 ? "000.0m" : expected);
    std::snprintf(expected, sizeof expected, "%05.1fm",
                  std::sqrt(world[0] * world[0] + world[1] * world[1] + world[2] * world[2]));
    EXPECT_EQ(var("readout(distance)"), expected);
    EXPECT_EQ(var("readout(etr)"), "  ---:--:--");
    // No projection: the ground point under the pointer is its own
    // longitude and latitude.
    double ground[2];
    ASSERT_TRUE(window->pointerAtHeight(ground[0], ground[1], 0.0));
    EXPECT_EQ(var("readout(latitude)").substr(0, 4),
              std::to_string(static_cast<int>(std::fabs(ground[1]))) + "\u00b0 ");
    EXPECT_EQ(var("readout(longitude)").substr(0, 4),
              std::to_string(static_cast<int>(std::fabs(ground[0]))) + "\u00b0 ");
    EXPECT_EQ(var("readout(decimal)"), "{} {}");

    // Over nothing: the empty readings.
    scene->getRoot()->markForDeletion();
    scene->getRoot()->removeObject(nullptr);
    view->setPositionXYZ(0.0, 0.0, 10.0, PoseMask::CURRENT | PoseMask::POSITION);
    window->Display();
    for (double heading : {0.0, 90.0, 200.0, 359.99}) {
        view->setPitchHeading(0.0, heading, PoseMask::CURRENT | PoseMask::ORIENTATION);
        window->Display();
        move(window, 40, 55);
        EXPECT_EQ(var("readout(depth)"), " ") << heading;
        EXPECT_EQ(var("readout(distance)"), "---.-m") << heading;
        // Straight ahead down to the ground: the bearing is the heading,
        // the relative bearing 0 (never "360").
        char bearing[16];
        std::snprintf(bearing, sizeof bearing, "%03.0f", heading >= 359.5 ? 0.0 : heading);
        EXPECT_EQ(var("readout(bearing)"), bearing) << heading;
        EXPECT_EQ(var("readout(relativeBearing)"), "000") << heading;
    }
    destroy("nav");
}

TEST_F(Window3DInputTest, AReadoutThatDestroysTheWindowEndsTheReadouts) {
    ASSERT_EQ(eval("rename setWorkspaceLocation keptLocation; rename setWorkspaceHeading keptHeading;"
                   "rename updateLatLon keptLatLon; rename updateDepth keptDepth;"
                   "set ::later 0; proc setWorkspaceHeading {args} {incr ::later};"
                   "proc updateDepth {args} {incr ::later}"),
              TCL_OK);
    // A view change whose first readout closes the window.
    Window3D* viewed = makeWindow("viewDoomed");
    Watch<Window3D> viewedAlive(viewed);
    ASSERT_EQ(eval("proc setWorkspaceLocation {args} {destroy .tviewDoomed}"), TCL_OK);
    Event changed(viewed, EventCode::User);
    changed.modifier = EventValue(static_cast<int>(PoseMask::POSITION | PoseMask::HEADING));
    EXPECT_EQ(viewed->HandleInput(getViewChangedEventType(), &changed), 1);
    EXPECT_FALSE(viewedAlive);
    // A pointer motion in the navigation GUI whose first readout does.
    setGuiMode(1);
    Window3D* moved = makeWindow("moveDoomed");
    Watch<Window3D> movedAlive(moved);
    moved->Display();
    ASSERT_EQ(eval("proc updateLatLon {args} {destroy .tmoveDoomed}"), TCL_OK);
    EXPECT_EQ(move(moved, 40, 45), 1);
    EXPECT_FALSE(movedAlive);
    EXPECT_EQ(var("later"), "0");
    ASSERT_EQ(eval("foreach p {setWorkspaceLocation setWorkspaceHeading updateLatLon updateDepth} {"
                   "rename $p {}};"
                   "rename keptLocation setWorkspaceLocation; rename keptHeading setWorkspaceHeading;"
                   "rename keptLatLon updateLatLon; rename keptDepth updateDepth"),
              TCL_OK);
}

TEST_F(Window3DInputTest, ThePointerRayMeetsAHeightAndLeavingForgetsThePointer) {
    Window3D* window = makeWindow("ray");
    Wall* wall = addWall(10.0);
    window->Display();
    move(window, 40, 50);
    double x = 0, y = 0;
    ASSERT_TRUE(window->pointerAtHeight(x, y, -3.0));
    // The point lies on the pointer's pixel.
    window->makeCurrent();
    const double point[3] = {x, y, -3.0};
    double screen[3];
    ASSERT_TRUE(window->getViewManager()->worldToScreen(point, screen));
    EXPECT_NEAR(screen[0], 40.0, 0.01);
    EXPECT_NEAR(screen[1], 50.0, 0.01);

    // The depth buffer's point comes first, once per motion.
    const double* onWall = window->pointerWorldPosition(-3.0, false);
    ASSERT_NE(onWall, nullptr);
    EXPECT_NEAR(onWall[1], 10.0, 0.05);
    EXPECT_EQ(window->updatePointerPosition(false), onWall);
    // With nothing drawn there the point at the height serves.
    wall->markForDeletion();
    scene->getRoot()->removeObject(nullptr);
    window->Display();
    move(window, 40, 50);
    EXPECT_EQ(window->updatePointerPosition(false), nullptr);
    const double* atHeight = window->pointerWorldPosition(-3.0, false);
    ASSERT_NE(atHeight, nullptr);
    EXPECT_NEAR(atHeight[0], x, 1e-6);
    EXPECT_NEAR(atHeight[1], y, 1e-6);
    EXPECT_EQ(atHeight[2], -3.0);

    // Gone out of the window: nothing until it comes back.
    move(window, 40, 50, true);
    EXPECT_FALSE(window->isPointerInside());
    EXPECT_EQ(window->pointerWorldPosition(-3.0, true), nullptr);
    EXPECT_FALSE(window->pointerAtHeight(x, y, 0.0));
    move(window, 40, 50);
    EXPECT_NE(window->pointerWorldPosition(-3.0, false), nullptr);
    destroy("ray");
}

namespace {

// A wall facing the home view whose coarse drawings stand farther north:
// north + 50 x detail. Drawing at a detail below `closeBelow` runs the
// script (a drawing may close its window).
class DetailWall : public Object {
public:
    explicit DetailWall(double north) : north(north) {}
    void Draw(float detail, Window3D*) override {
        if (detail < closeBelow && !script.empty())
            Tcl_EvalEx(inputInterp, script.c_str(), -1, TCL_EVAL_GLOBAL);
        const double y = north + 50.0 * detail;
        glBegin(GL_QUADS);
        glVertex3d(-100, y, -100);
        glVertex3d(100, y, -100);
        glVertex3d(100, y, 100);
        glVertex3d(-100, y, 100);
        glEnd();
    }
    double north;
    float closeBelow = 0.0f;
    std::string script;
};

}  // namespace

TEST_F(Window3DInputTest, APressFindsTheFullDetailPlaceFromAPassForItsPixelAlone) {
    Window3D* window = makeWindow("pixel");
    auto* wall = new DetailWall(10.0);
    scene->getRoot()->addObject(wall, false);
    scene->setLod(1.0f);
    window->Display();
    const long frames = window->getFramesDrawn();
    Event press(window, EventCode::FromWindow | EventCode::Button1 | EventCode::Down);
    press.x = 40;
    press.y = 30;
    double shown[3], refined[3];
    // The picture shows the coarse wall; a press finds the full-detail one
    // and leaves the picture as it was, unrefined.
    ASSERT_TRUE(window->eventToWorld(&press, shown, nullptr, false));
    EXPECT_NEAR(shown[1], 60.0, 0.1);
    ASSERT_TRUE(window->eventToWorld(&press, refined, nullptr, true));
    EXPECT_NEAR(refined[1], 10.05, 0.1);
    EXPECT_NEAR(refined[0], shown[0] * (refined[1] / shown[1]), 0.5);
    EXPECT_FALSE(window->isHighResComplete());
    EXPECT_EQ(window->getFramesDrawn(), frames);
    // The window still shows, and answers, the same.
    ASSERT_TRUE(window->eventToWorld(&press, shown, nullptr, false));
    EXPECT_NEAR(shown[1], 60.0, 0.1);
    // Outside the window there is no place.
    for (int x : {80, -1}) {
        press.x = x;
        EXPECT_FALSE(window->eventToWorld(&press, refined, nullptr, true)) << x;
    }

    // A pass whose drawing closes the window finds nothing, and touches
    // nothing of it after.
    Watch<Window3D> alive(window);
    wall->closeBelow = 0.5f;
    wall->script = "destroy .tpixel";
    press.x = 40;
    EXPECT_FALSE(window->eventToWorld(&press, refined, nullptr, true));
    EXPECT_FALSE(alive);
}

TEST_F(Window3DInputTest, SideBySideEachHalfMapsItsPixelsWithItsOwnEye) {
    Window3D* window = makeWindow("halves");
    addWall(10.0);
    stereoflag = 1;
    ssstereoflag = 1;
    window->Display();
    // The same pixel of each half shows the same part of the wall (the
    // eyes' parallax apart), a press and the picture alike.
    Event press(window, EventCode::FromWindow | EventCode::Button1 | EventCode::Down);
    press.y = 25;
    double left[3], right[3], refined[3];
    for (int dx : {-12, 0, 9}) {
        SCOPED_TRACE(dx);
        press.x = 20 + dx;
        ASSERT_TRUE(window->eventToWorld(&press, left, nullptr, false));
        press.x = 60 + dx;
        ASSERT_TRUE(window->eventToWorld(&press, right, nullptr, false));
        EXPECT_NEAR(left[1], 10.0, 0.05);
        EXPECT_NEAR(right[1], 10.0, 0.05);
        EXPECT_NEAR(right[0], left[0], 1.0);
        EXPECT_NEAR(right[2], left[2], 0.5);
        ASSERT_TRUE(window->eventToWorld(&press, refined, nullptr, true));
        EXPECT_NEAR(refined[0], right[0], 0.05);
        EXPECT_NEAR(refined[1], 10.0, 0.05);
        // The ray through the pixel's middle meets the place's height there.
        double x = 0, y = 0;
        ASSERT_TRUE(window->pixelAtHeight(60.5 + dx, 25.5, right[2], x, y));
        EXPECT_NEAR(x, right[0], 0.05);
        EXPECT_NEAR(y, 10.0, 0.05);
    }
    stereoflag = 0;
    ssstereoflag = -1;
    destroy("halves");
}

TEST_F(Window3DInputTest, OneIdleEventRefinesOnceWhoeverDeliversIt) {
    Window3D* window = makeWindow("idle");
    addWall(10.0);
    window->Display();
    ASSERT_EQ(window->getLowResFrameState(), 1);
    Event idle(window, EventCode::Idle);
    EXPECT_EQ(window->HandleInput(EventCode::Idle, &idle), 0);
    EXPECT_EQ(window->getLowResFrameState(), -2);
    // The same event again (from the tentacle): no second step.
    EXPECT_EQ(window->HandleInput(EventCode::Idle, &idle), 0);
    EXPECT_EQ(window->getLowResFrameState(), -2);
    Event next(window, EventCode::Idle);
    window->HandleInput(EventCode::Idle, &next);
    EXPECT_EQ(window->getLowResFrameState(), 0);
    destroy("idle");
}

TEST_F(Window3DInputTest, ViewAndSceneEventsAskForFrames) {
    Window3D* window = makeWindow("events");
    Wall* wall = addWall(10.0);
    window->Display();
    const long frames = window->getFramesDrawn();
    Event changed(EventCode::User);
    EXPECT_EQ(window->HandleInput(getSceneChangedEventType(), &changed), 0);
    EXPECT_EQ(window->getFramesDrawn(), frames + 1);
    // A complete picture is drawn again after an object change.
    window->DrawHighRes();
    window->DrawHighRes();
    ASSERT_TRUE(window->isHighResComplete());
    window->HandleInput(getObjectChangedEventType(), &changed);
    window->DrawHighRes();
    EXPECT_EQ(window->getFramesDrawn(), frames + 2);
    // A frozen view (a drag under way) draws whole frames at every idle.
    window->getPoseState()->freeze(true);
    window->DrawHighRes();
    window->DrawHighRes();
    EXPECT_EQ(window->getFramesDrawn(), frames + 4);
    window->getPoseState()->freeze(false);
    // So does an interaction in progress.
    Scene3D::countInteraction(true);
    window->DrawHighRes();
    EXPECT_EQ(window->getFramesDrawn(), frames + 5);
    Scene3D::countInteraction(false);
    // addObject: the picture must be refined again.
    window->DrawHighRes();
    window->DrawHighRes();
    ASSERT_TRUE(window->isHighResComplete());
    window->HandleInput(getAddObjectEventType(), &changed);
    EXPECT_FALSE(window->isHighResComplete());
    EXPECT_FALSE(wall->details.empty());
    destroy("events");
}

TEST_F(Window3DInputTest, KeysSwitchProjectionAndConsumeTheirOwn) {
    Window3D* window = makeWindow("keys");
    auto key = [window](int code) {
        Event event(window, EventCode::FromWindow | EventCode::KeyDown);
        event.data = EventValue(code);
        return window->HandleInput(event.type, &event);
    };
    EXPECT_EQ(key('o'), 1);
    EXPECT_EQ(window->getViewManager()->getPerspective(), 0);
    EXPECT_EQ(key('p'), 1);
    EXPECT_EQ(window->getViewManager()->getPerspective(), 1);
    PosableStateBase* view = window->getPoseState();
    view->setPositionXYZ(3.0, 4.0, 5.0, PoseMask::CURRENT | PoseMask::POSITION);
    EXPECT_EQ(key('h'), 1);
    const double* at = view->getPosition(PoseMask::CURRENT | PoseMask::POSITION);
    const double* home = view->getPosition(PoseMask::HOME | PoseMask::POSITION);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(at[i], home[i]);
    const bool widgets = scene->getShowWidgets();
    EXPECT_EQ(key('w'), 1);
    EXPECT_NE(scene->getShowWidgets(), widgets);
    key('w');
    destroy("keys");
}

// The 3-D cursor object as keys c and d reach it.
class KeyedCursorObject : public Object, public CursorFollower {
public:
    void Draw(float, Window3D*) override {}
    void lockToObject(Event*) override {}
    void setLockTarget(PosableStateBase*) override {}
    void setViewDependentMarker(bool on) override { marker = on; }
    bool getViewDependentMarker() const override { return marker; }
    bool marker = true;
};

TEST_F(Window3DInputTest, KeysCAndDWorkTheCursorModeAndTheCursorObject) {
    Window3D* window = makeWindow("cursorKeys");
    auto key = [window](int code) {
        Event event(window, EventCode::FromWindow | EventCode::KeyDown);
        event.data = EventValue(code);
        return window->HandleInput(event.type, &event);
    };
    QNV_Cursor* before = QNV_Cursor::instance();
    QNV_Cursor cursor(&stereoflag);
    QNV_Cursor::setInstance(&cursor);
    KeyedCursorObject cursorObject;
    cursorObject.hide(-1);
    Window3D::setCursorObject(&cursorObject);
    key('c');
    EXPECT_TRUE(isCursorMode());
    EXPECT_TRUE(cursorObject.isVisible());
    key('c');
    EXPECT_FALSE(isCursorMode());
    EXPECT_FALSE(cursorObject.isVisible());
    key('d');
    EXPECT_FALSE(cursorObject.marker);
    key('d');
    EXPECT_TRUE(cursorObject.marker);
    // Without a cursor object the mode still flips.
    Window3D::setCursorObject(nullptr);
    key('c');
    EXPECT_TRUE(isCursorMode());
    key('d');
    QNV_Cursor::setInstance(before);
    destroy("cursorKeys");
}

TEST_F(Window3DInputTest, AClickOnEmptySpaceDeselectsAndAMiddlePressForgetsTheMenu) {
    Window3D* window = makeWindow("empty");
    Wall* wall = addWall(10.0);
    Object::selectObject(wall, true);
    ASSERT_EQ(Object::getSelectedObject(), wall);
    ASSERT_EQ(eval("set ::cleared 0"), TCL_OK);
    window->pickedNothing(0x02);
    EXPECT_EQ(Object::getSelectedObject(), wall);
    window->pickedNothing(0x01);
    EXPECT_EQ(Object::getSelectedObject(), nullptr);
    EXPECT_EQ(var("cleared"), "1");
    Object::setMenuObject(wall);
    window->pickedNothing(0x01);
    EXPECT_EQ(Object::getMenuObject(), wall);
    window->pickedNothing(0x20);
    EXPECT_EQ(Object::getMenuObject(), nullptr);
    destroy("empty");
}

Object* makeWall() { return new Wall(1.0); }

TEST_F(Window3DInputTest, EveryTypeButAliasesGetsOneObjectMenuAsWords) {
    // A type and an alias of it, registered here only (this suite runs in
    // a process of its own); the menu holds a command that would leave a
    // mark if the menu were ever evaluated.
    ASSERT_NE(ObjectTypeRegistry::registerType("MenuTestType", "", &makeWall,
                                               "{{Mark} {[set ::evaluated 1]}}"),
              nullptr);
    ASSERT_NE(ObjectTypeRegistry::registerAlias("MenuTestAlias", "MenuTestType", ""), nullptr);
    MainWindow main;
    ASSERT_EQ(eval("set ::menus {}; set ::bgerrors {}; proc createObjectMenu {type spec} {"
                   " if {$type eq {ObjectCollection}} {error refused}; lappend ::menus $type $spec}"),
              TCL_OK);
    main.createObjectMenu();
    ASSERT_EQ(eval("update"), TCL_OK);
    Tcl_Obj* menus = Tcl_GetVar2Ex(inputInterp, "menus", nullptr, TCL_GLOBAL_ONLY);
    int count = 0;
    Tcl_Obj** items = nullptr;
    ASSERT_EQ(Tcl_ListObjGetElements(inputInterp, menus, &count, &items), TCL_OK);
    std::vector<std::string> types;
    for (int i = 0; i + 1 < count; i += 2) {
        types.emplace_back(Tcl_GetString(items[i]));
        if (types.back() == "MenuTestType") {
            EXPECT_STREQ(Tcl_GetString(items[i + 1]), "{Mark} {[set ::evaluated 1]}");
        }
    }
    EXPECT_NE(std::find(types.begin(), types.end(), "MenuTestType"), types.end());
    EXPECT_EQ(std::find(types.begin(), types.end(), "MenuTestAlias"), types.end());
    // The failing type went to the background errors; the others followed.
    EXPECT_EQ(std::find(types.begin(), types.end(), "ObjectCollection"), types.end());
    EXPECT_EQ(var("bgerrors"), "refused");
    EXPECT_EQ(var("evaluated"), "<unset>");
    ASSERT_EQ(eval("rename createObjectMenu {}"), TCL_OK);
}

TEST_F(Window3DInputTest, ACapturedFrameGoesToTheBoundBufferAtFullDetailWithoutASwap) {
    Window3D* window = makeWindow("capture");
    Wall* wall = addWall(10.0, 2.0);
    // A note 5 m ahead, between the view and the wall.
    PosableStateBase* view = window->getPoseState();
    view->setPositionXYZ(0.0, 5.0, 0.0, PoseMask::CURRENT | PoseMask::POSITION);
    ASSERT_NE(window->getNotes(), nullptr);
    window->getNotes()->addNote();
    view->setPositionXYZ(0.0, 0.0, 0.0, PoseMask::CURRENT | PoseMask::POSITION);
    window->Display();
    ASSERT_EQ(pixelAt(window, GL_BACK, 0, 0), inputBlue);
    EXPECT_NE(pixelAt(window, GL_BACK, 40, 30), inputRed);

    window->makeCurrent();
    // The frame buffer functions, as the recorder would have them.
    auto load = [](const char* name) {
        return glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name));
    };
    auto glGenFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(load("glGenFramebuffers"));
    auto glGenRenderbuffers = reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(load("glGenRenderbuffers"));
    auto glBindRenderbuffer = reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(load("glBindRenderbuffer"));
    auto glRenderbufferStorage =
        reinterpret_cast<PFNGLRENDERBUFFERSTORAGEPROC>(load("glRenderbufferStorage"));
    auto glBindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(load("glBindFramebuffer"));
    auto glFramebufferRenderbuffer =
        reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(load("glFramebufferRenderbuffer"));
    auto glCheckFramebufferStatus =
        reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(load("glCheckFramebufferStatus"));
    auto glDeleteFramebuffers =
        reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(load("glDeleteFramebuffers"));
    auto glDeleteRenderbuffers =
        reinterpret_cast<PFNGLDELETERENDERBUFFERSPROC>(load("glDeleteRenderbuffers"));
    ASSERT_TRUE(glGenFramebuffers && glGenRenderbuffers && glBindRenderbuffer &&
                glRenderbufferStorage && glBindFramebuffer && glFramebufferRenderbuffer &&
                glCheckFramebufferStatus && glDeleteFramebuffers && glDeleteRenderbuffers);
    GLuint buffers[3];
    glGenFramebuffers(1, &buffers[0]);
    glGenRenderbuffers(2, &buffers[1]);
    glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 80, 60);
    glBindRenderbuffer(GL_RENDERBUFFER, buffers[2]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, 80, 60);
    glBindFramebuffer(GL_FRAMEBUFFER, buffers[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[1]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers[2]);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    Scene3D::interactivityHint = 0.7;
    ToglWindow::setBackgroundColor(0.0, 1.0, 0.0);
    wall->details.clear();
    wall->hints.clear();
    window->setCapturing(true);
    window->Display();
    window->setCapturing(false);
    EXPECT_EQ(Scene3D::interactivityHint, 0.7);
    ASSERT_EQ(wall->details.size(), 1u);
    EXPECT_EQ(wall->details[0], 0.0f);
    EXPECT_EQ(wall->hints[0], 0.0);
    // The frame is in the bound buffer, without the note ...
    EXPECT_EQ(pixelAt(window, GL_COLOR_ATTACHMENT0, 0, 0), (Pixel{0, 255, 0}));
    EXPECT_EQ(pixelAt(window, GL_COLOR_ATTACHMENT0, 40, 30), inputRed);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &buffers[0]);
    glDeleteRenderbuffers(2, &buffers[1]);
    // ... and the window's own buffers keep what they held.
    EXPECT_EQ(pixelAt(window, GL_BACK, 0, 0), inputBlue);
    Scene3D::interactivityHint = 0.5;
    destroy("capture");
}

TEST_F(Window3DInputTest, ClipPlanesCutTheSceneAtTheViewersSide) {
    Window3D* window = makeWindow("clip");
    addWall(10.0);
    window->setClipPlane(0, 1.0, 0.0, 0.0);  // keeps x >= 0
    window->Display();
    EXPECT_EQ(pixelAt(window, GL_BACK, 10, 30), inputBlue);
    EXPECT_EQ(pixelAt(window, GL_BACK, 70, 30), inputRed);
    window->setClipPlane(0, 0.0, 1.0, 0.0);  // keeps y >= 0: ahead
    window->Display();
    EXPECT_EQ(pixelAt(window, GL_BACK, 10, 30), inputRed);
    EXPECT_EQ(pixelAt(window, GL_BACK, 70, 30), inputRed);
    window->setClipPlane(0, 0.0, -1.0, 0.0);  // keeps what lies behind
    window->Display();
    EXPECT_EQ(pixelAt(window, GL_BACK, 40, 30), inputBlue);
    window->clearClipPlane(0);
    window->Display();
    EXPECT_EQ(pixelAt(window, GL_BACK, 10, 30), inputRed);
    window->makeCurrent();
    EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0));
    destroy("clip");
}

TEST_F(Window3DInputTest, TextAtAWorldPointDrawsOnlyInFrontOfTheViewer) {
    Window3D* window = makeWindow("text");
    window->Display();
    window->makeCurrent();
    window->beginView(GL_BACK, false, 1);
    glColor3f(1, 1, 1);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    EXPECT_TRUE(window->drawStringAt(0.0, 10.0, 0.0, "WWWW", 0, 2, 0, 0, false));
    EXPECT_TRUE(window->drawStringAt(0.0, 10.0, 0.0, "WWWW", 1, 2, 0, 0, true));
    EXPECT_FALSE(window->drawStringAt(0.0, -10.0, 0.0, "WWWW", 0, 2, 0, 0, false));
    glEnable(GL_DEPTH_TEST);
    window->endView();
    glFinish();
    // White letters from the middle of the window to the right and up.
    int white = 0;
    glReadBuffer(GL_BACK);
    std::vector<unsigned char> rgb(80 * 60 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 80, 60, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 80; ++x) {
            const unsigned char* p = &rgb[(y * 80 + x) * 3];
            if (p[0] == 255 && p[1] == 255 && p[2] == 255) {
                ++white;
                EXPECT_GE(x, 38);
                EXPECT_GE(y, 28);
            }
        }
    }
    EXPECT_GT(white, 10);
    destroy("text");
}

}  // namespace
