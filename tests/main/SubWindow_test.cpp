// Sub-windows and their anchors on real Togl widgets (under Xvfb), with the
// GUI's own sub-window procedures: placement offsets, the anchor's parts
// read back from the parent's pixels, the overview showing its parent's
// anchor, and dragging an anchor through real picks.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/base/ProgramWide.h"
#include "engine/events/CategoryNodes.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/events/EventType.h"
#include "engine/scene/Object.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/scene/ObjectPoseState.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "engine/view/WindowMediator.h"
#include "interactors/DoubleClickInteractor.h"
#include "interactors/PickInteractor.h"
#include "interactors/WindowAnchor.h"
#include "main/SubWindow.h"
#include "relationships/PosableStateLock.h"
#include "tests/engine/view/TkTestSupport.h"
#include "tests/engine/view/Window3DTestSupport.h"

// After the engine's headers: X11's macros would clash with them.
#include <GL/gl.h>

#include "tests/support/DisplayCheck.h"

namespace {

Tcl_Interp* subwindowInterp = nullptr;

class SubWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!tethyra_test::missingDisplay().empty())
            return;
        subwindowInterp = ToglWindow::getMainInterp();
        if (!subwindowInterp) {
            subwindowInterp = createTkTestInterp();
            ASSERT_EQ(ToglWindow::appInit(subwindowInterp), TCL_OK)
                << Tcl_GetStringResult(subwindowInterp);
        }
        ASSERT_EQ(eval("proc addOption {args} {}; "
                       "source [file join $env(TETHYRA_SOURCE) tests support guiprocs.tcl]; "
                       "loadGuiProcs {view3d subtogl subtoglPlaced subwindow* bindToglInput toglInput "
                       "toglKeyText}"),
                  TCL_OK)
            << Tcl_GetStringResult(subwindowInterp);
    }

    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        CategoryNodes::attachToRoot();
        scene = std::make_unique<Scene3D>(0, nullptr);
        scene->setShowWidgets(false);
        scene->setMaxTransparencyLevel(0);
        ToglWindow::setBackgroundColor(0.0, 0.0, 0.0);
        stereoflag = 0;
        InputMediator* internal = InputMediator::getInternal();
        windows = WindowMediator::instance();
        if (!windows)
            windows = new WindowMediator("Window");
        internal->push(windows, -1);
        internal->push(PickInteractor::getInstance(), -1);
        internal->getPriorityMediator()->push(DoubleClickInteractor::get(), -1);
        PickInteractor::pickingEnabled = true;
        SubWindow::subwindowsBehavior = 3;
    }
    void TearDown() override {
        if (!scene)
            return;
        InputMediator* internal = InputMediator::getInternal();
        internal->remove(PickInteractor::getInstance(), -1);
        internal->getPriorityMediator()->remove(DoubleClickInteractor::get(), -1);
        internal->remove(windows, -1);
        SubWindow::subwindowsBehavior = 1;
        scene.reset();
    }

    static int eval(const std::string& script) {
        return Tcl_EvalEx(subwindowInterp, script.c_str(), -1, TCL_EVAL_GLOBAL);
    }
    static std::string result() { return Tcl_GetStringResult(subwindowInterp); }

    // A parent window of 160 x 120 whose sub-windows the GUI makes inside
    // its widget.
    Window3D* makeHost(const std::string& name) {
        Window3D* host = window3dtest::showWindow(subwindowInterp, scene.get(), name,
                                                  "-width 160 -height 120");
        EXPECT_EQ(eval("set toglPath(" + name + ") .t" + name + ".g"), TCL_OK);
        return host;
    }
    // A sub-window made by createSubwindow, its widget taken off the parent
    // (it stays shown to the program) so that the parent's pixels show.
    SubWindow* makeSub(Window3D* host, const std::string& name) {
        const std::string hostPath = ".t" + std::string(host->getIdent()) + ".g";
        EXPECT_EQ(eval(hostPath + " createSubwindow " + name), TCL_OK) << result();
        EXPECT_EQ(eval("place forget " + hostPath + "." + name + "; update"), TCL_OK);
        auto* sub = dynamic_cast<SubWindow*>(host->listSubwindows().back());
        // The size it would have where the GUI shows it.
        if (sub)
            sub->Reshape(0, 0, 40, 30);
        return sub;
    }

    // How many pixels of the window's frame are not background.
    static int litPixels(Window3D* window) {
        window->Display();
        window->makeCurrent();
        glFinish();
        glReadBuffer(GL_BACK);
        const int w = window->getWidth(), h = window->getHeight();
        std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        int lit = 0;
        for (size_t i = 0; i < rgb.size(); i += 3)
            if (rgb[i] + rgb[i + 1] + rgb[i + 2] > 30)
                ++lit;
        return lit;
    }

    // Every part of the anchor off, then the one named on.
    static void onlyPart(const std::string& sub, const std::string& part) {
        for (const char* each : {"proxy", "tethers", "flagpole", "eyepoint", "center"})
            ASSERT_EQ(eval(sub + " inParent " + each + " show " + (part == each ? "1" : "0")),
                      TCL_OK)
                << result();
    }

    // A sub-window of a host at that pitch whose anchor shows only its
    // centre, drawn once in the host.
    SubWindow* centreAlone(Window3D* host, const std::string& name, double pitch) {
        host->getPoseState()->setPitchHeading(pitch, 0.0, 0x8f0000);
        SubWindow* sub = makeSub(host, name);
        if (sub) {
            onlyPart(".t" + std::string(host->getIdent()) + ".g." + name, "center");
            litPixels(host);
        }
        return sub;
    }

    std::unique_ptr<Scene3D> scene;
    WindowMediator* windows = nullptr;
};

TEST(WindowAnchorGeometry, FarLayerStepAndTetherCorners) {
    EXPECT_NEAR(WindowAnchor::farLayerStep(4.0, 1.0), 0.2256, 1e-6);
    EXPECT_NEAR(WindowAnchor::farLayerStep(10.0, 1.0), std::log(std::log(10.0)) * 0.33 + 0.1,
                1e-6);
    // A 40 x 30 rectangle at (10, 10): the corners face the point.
    struct Case {
        double px, py;
        int a[2], b[2];
    };
    const Case cases[] = {
        {200, 25, {50, 10}, {50, 40}},  // right: the right edge
        {30, 200, {10, 40}, {50, 40}},  // below: the bottom edge
        {-200, 25, {10, 40}, {10, 10}}, // left: the left edge
        {30, -200, {50, 10}, {10, 10}}, // above: the top edge
    };
    for (const Case& c : cases) {
        int a[2], b[2];
        WindowAnchor::tetherCorners(10, 10, 40, 30, c.px, c.py, a, b);
        EXPECT_EQ(a[0], c.a[0]) << c.px << "," << c.py;
        EXPECT_EQ(a[1], c.a[1]) << c.px << "," << c.py;
        EXPECT_EQ(b[0], c.b[0]) << c.px << "," << c.py;
        EXPECT_EQ(b[1], c.b[1]) << c.px << "," << c.py;
    }
}

TEST_F(SubWindowTest, OffsetsFollowTheBehaviour) {
    Window3D* host = makeHost("offsetHost");
    SubWindow* outer = makeSub(host, "outer");
    ASSERT_NE(outer, nullptr);
    ASSERT_EQ(eval(".toffsetHost.g.outer positionUpdated 20 20"), TCL_OK);
    ASSERT_EQ(eval(".toffsetHost.g.outer createSubwindow inner"), TCL_OK) << result();
    auto* inner = dynamic_cast<SubWindow*>(outer->listSubwindows().back());
    ASSERT_NE(inner, nullptr);
    ASSERT_EQ(eval(".toffsetHost.g.outer.inner positionUpdated 100 100"), TCL_OK);
    SubWindow::subwindowsBehavior = 1;
    EXPECT_EQ(inner->getOffsetX(1), 120);
    EXPECT_EQ(inner->getOffsetX(0), 100);
    SubWindow::subwindowsBehavior = 2;
    EXPECT_EQ(inner->getOffsetX(1), 100);
    EXPECT_EQ(inner->getOffsetY(0), 80);
    SubWindow::subwindowsBehavior = 3;
    window3dtest::destroyWindow(subwindowInterp, "offsetHost");
}

TEST_F(SubWindowTest, EachAnchorPartShowsInTheParentAndGoesWithShowZero) {
    Window3D* host = makeHost("anchorHost");
    SubWindow* sub = makeSub(host, "marked");
    ASSERT_NE(sub, nullptr);
    const std::string path = ".tanchorHost.g.marked";
    // Without a reported size there are no tethers.
    onlyPart(path, "tethers");
    const int none = [&] {
        onlyPart(path, "none");
        return litPixels(host);
    }();
    onlyPart(path, "tethers");
    EXPECT_EQ(litPixels(host), none);
    ASSERT_EQ(eval(path + " positionUpdated 4 4 40 30"), TCL_OK);
    // Looking down while the parent looks ahead: its frustum is seen from aside.
    sub->getPoseState()->setPitchHeading(50.0, 0.0, 0x8f0000);
    // The eyepoint box comes with the proxy.
    onlyPart(path, "proxy");
    const int proxyOnly = litPixels(host);
    ASSERT_EQ(eval(path + " inParent eyepoint show 1"), TCL_OK);
    EXPECT_GT(litPixels(host), proxyOnly + 4);
    for (const char* part : {"proxy", "tethers", "flagpole", "center"}) {
        onlyPart(path, part);
        EXPECT_GT(litPixels(host), none + 4) << part;
        ASSERT_EQ(eval(path + " inParent " + part + " show 0"), TCL_OK);
        EXPECT_EQ(litPixels(host), none) << part;
    }
    // The eye triangle alone for proxy show 3.
    onlyPart(path, "proxy");
    ASSERT_EQ(eval(path + " inParent proxy show 3"), TCL_OK);
    EXPECT_GT(litPixels(host), none + 4);
    // The anchored view showing more than the host: tethers and flagpole only.
    sub->getPoseState()->setScale(0.5, 0x80003f);
    onlyPart(path, "proxy");
    EXPECT_EQ(litPixels(host), none);
    onlyPart(path, "flagpole");
    EXPECT_GT(litPixels(host), none + 4);
    window3dtest::destroyWindow(subwindowInterp, "anchorHost");
}

TEST_F(SubWindowTest, AnOverviewShowsTheParentsAnchorOnceUnlocked) {
    Window3D* host = makeHost("mapHost");
    ASSERT_EQ(eval(".tmapHost.g overview"), TCL_OK) << result();
    EXPECT_EQ(result(), "mapHostOverview");
    auto* map = dynamic_cast<SubWindow*>(host->getOverview());
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(eval("update"), TCL_OK);
    const int locked = litPixels(map);
    ASSERT_EQ(eval(".tmapHost.g.mapHostOverview view_lock_position 0"), TCL_OK);
    EXPECT_GT(litPixels(map), locked + 4);
    window3dtest::destroyWindow(subwindowInterp, "mapHost");
}

TEST_F(SubWindowTest, DraggingTheAnchorMovesTheViewAndRestoresTheCoupling) {
    Window3D* host = makeHost("dragHost");
    // Looking straight down, the pointer's ray meets the view's height.
    SubWindow* sub = centreAlone(host, "dragged", 90.0);
    ASSERT_NE(sub, nullptr);
    ViewManager* view = sub->getViewManager();
    WindowAnchor* anchor = view->getAnchor();
    EXPECT_NE(view->getParentLock()->getLockMask() & 0x03000000, 0u);
    // The press on the centre picks the anchor, which then takes the press.
    ASSERT_EQ(eval(".tdragHost.g mouse 80 60 0 1 0"), TCL_OK) << result();
    EXPECT_TRUE(anchor->isDragging());
    EXPECT_EQ(anchor->getDragView(), host->getViewManager());
    EXPECT_FALSE(PickInteractor::pickingEnabled);
    EXPECT_EQ(view->getParentLock()->getLockMask() & 0x03000000, 0u);
    EXPECT_TRUE(sub->getPoseState()->isFrozen());
    const double before = sub->getPoseState()->getPosition(0x803f00)[0];
    ASSERT_EQ(eval(".tdragHost.g motion 120 60 0 0"), TCL_OK);
    ASSERT_EQ(eval(".tdragHost.g mouse 120 60 0 1 1"), TCL_OK);
    EXPECT_GT(sub->getPoseState()->getPosition(0x803f00)[0], before);
    EXPECT_FALSE(anchor->isDragging());
    EXPECT_TRUE(PickInteractor::pickingEnabled);
    EXPECT_EQ(view->getParentLock()->getLockMask() & 0x03000000, 0x03000000u);
    EXPECT_FALSE(sub->getPoseState()->isFrozen());
    EXPECT_EQ(host->getMediator()->countEntries(anchor), 0);
    window3dtest::destroyWindow(subwindowInterp, "dragHost");
}

TEST_F(SubWindowTest, DraggingTheAnchorOfALevelViewFollowsThePointer) {
    Window3D* host = makeHost("levelHost");
    // The start view: level, so the view's height is the eye's.
    SubWindow* sub = centreAlone(host, "levelled", 0.0);
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(eval(".tlevelHost.g mouse 80 60 0 1 0"), TCL_OK) << result();
    ASSERT_TRUE(sub->getViewManager()->getAnchor()->isDragging());
    // Sideways, below and above the horizon: the view's centre lies under
    // the pointer, in front of the eye, after each motion.
    const int pointers[][2] = {{120, 60}, {100, 90}, {50, 25}};
    for (const auto& pointer : pointers) {
        const std::string xy = std::to_string(pointer[0]) + " " + std::to_string(pointer[1]);
        ASSERT_EQ(eval(".tlevelHost.g motion " + xy + " 0 0"), TCL_OK) << result();
        const double* at = sub->getPoseState()->getPosition(0x803f00);
        host->makeCurrent();
        double screen[3] = {0, 0, 0};
        ASSERT_TRUE(host->getViewManager()->worldToScreen(at, screen));
        EXPECT_NEAR(screen[0], pointer[0], 1.5) << xy;
        EXPECT_NEAR(screen[1], pointer[1], 1.5) << xy;
        EXPECT_GE(screen[2], 0.0) << xy << ": behind the eye at y " << at[1];
        EXPECT_LE(screen[2], 1.0) << xy;
    }
    ASSERT_EQ(eval(".tlevelHost.g mouse 50 25 0 1 1"), TCL_OK);
    window3dtest::destroyWindow(subwindowInterp, "levelHost");
}

TEST_F(SubWindowTest, BreakEndsADragAsAReleaseDoes) {
    Window3D* host = makeHost("breakHost");
    SubWindow* sub = makeSub(host, "broken");
    ASSERT_NE(sub, nullptr);
    onlyPart(".tbreakHost.g.broken", "center");
    litPixels(host);
    WindowAnchor* anchor = sub->getViewManager()->getAnchor();
    ASSERT_EQ(eval(".tbreakHost.g mouse 80 60 0 1 0"), TCL_OK) << result();
    ASSERT_TRUE(anchor->isDragging());
    host->getMediator()->trigger(0x8030);
    EXPECT_FALSE(anchor->isDragging());
    EXPECT_TRUE(PickInteractor::pickingEnabled);
    EXPECT_FALSE(sub->getPoseState()->isFrozen());
    EXPECT_EQ(host->getMediator()->countEntries(anchor), 0);
    // A sub-window closed mid-drag turns picking back on.
    ASSERT_EQ(eval(".tbreakHost.g mouse 80 60 0 1 0"), TCL_OK) << result();
    ASSERT_FALSE(PickInteractor::pickingEnabled);
    ASSERT_EQ(eval("destroy .tbreakHost.g.broken; update"), TCL_OK);
    EXPECT_TRUE(PickInteractor::pickingEnabled);
    EXPECT_TRUE(host->listSubwindows().empty());
    window3dtest::destroyWindow(subwindowInterp, "breakHost");
}

TEST_F(SubWindowTest, ADoubleClickOnAMinimisedSubwindowsFlagRestoresIt) {
    Window3D* host = makeHost("flagHost");
    SubWindow* sub = makeSub(host, "flagged");
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(eval(".tflagHost.g.flagged minimize"), TCL_OK) << result();
    ASSERT_FALSE(sub->isShown());
    // Minimised, its anchor shows the flagpole only.
    const int flagOnly = litPixels(host);
    onlyPart(".tflagHost.g.flagged", "none");
    EXPECT_GT(flagOnly, litPixels(host) + 4);
    onlyPart(".tflagHost.g.flagged", "flagpole");
    litPixels(host);
    // The flag stands 36 to 43 pixels above the centre.
    WindowAnchor* anchor = sub->getViewManager()->getAnchor();
    EXPECT_TRUE(anchor->isMinimised());
    for (int i = 0; i < 2 && !sub->isShown(); ++i) {
        ASSERT_EQ(eval(".tflagHost.g mouse 80 20 0 1 0; .tflagHost.g mouse 80 20 0 1 1"), TCL_OK);
    }
    EXPECT_TRUE(sub->isShown());
    // Restored, the whole anchor shows again.
    onlyPart(".tflagHost.g.flagged", "flagpole");
    ASSERT_EQ(eval(".tflagHost.g.flagged inParent center show 1"), TCL_OK);
    EXPECT_GT(litPixels(host), flagOnly);
    window3dtest::destroyWindow(subwindowInterp, "flagHost");
}

// An object the scene can open a sub-window for.
class QueuedProbe : public Object {
public:
    const char* className() const override { return "QueuedProbe"; }
    void Draw(float, Window3D*) override {}
};

TEST_F(SubWindowTest, QueuedRequestsOpenSubwindowsThatFollowTheirObjectUnlessItDied) {
    Window3D* host = makeHost("queueHost");
    auto* kept = new QueuedProbe;
    auto* gone = new QueuedProbe;
    scene->getRoot()->addObject(kept, false);
    scene->getRoot()->addObject(gone, false);
    scene->queueSubwindow(gone, host);
    scene->queueSubwindow(kept, host);
    gone->markForDeletion();
    scene->getRoot()->removeObject(nullptr);
    scene->HandleInput(BEGIN_IDLE_EVENT, nullptr);
    const std::vector<Window3D*> subs = host->listSubwindows();
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0]->getViewManager()->getLockedPosable(), kept->getPosableState());
    EXPECT_EQ(scene->getQueuedSubwindowCount(), 0);
    window3dtest::destroyWindow(subwindowInterp, "queueHost");
}

// A queued sub-window whose GUI script deletes the object or closes the
// parent window takes no hold of them: the window made for a deleted
// object follows nothing, and one whose parent went closes as well.
TEST_F(SubWindowTest, AQueuedSubwindowsScriptMayDeleteItsObjectOrCloseItsParent) {
    ASSERT_EQ(eval("rename subtogl realSubtogl"), TCL_OK);
    Window3D* host = makeHost("doomHost");
    auto* doomed = new QueuedProbe;
    if (!doomed->getPosableState())
        doomed->setPosableState(new ObjectPoseState(doomed, "doomedProbe"));
    scene->getRoot()->addObject(doomed, false);
    // `markDoomed` marks the object as a deleted collection marks its
    // children; subtogl calls it once it has made the widget.
    Tcl_CreateObjCommand(
        subwindowInterp, "markDoomed",
        [](ClientData data, Tcl_Interp*, int, Tcl_Obj* const*) {
            static_cast<Object*>(data)->markForDeletion();
            return TCL_OK;
        },
        doomed, nullptr);
    ASSERT_EQ(eval("proc subtogl args {set made [realSubtogl {*}$args]; markDoomed; set made}"),
              TCL_OK);
    scene->queueSubwindow(doomed, host);
    scene->HandleInput(BEGIN_IDLE_EVENT, nullptr);
    const std::vector<Window3D*> subs = host->listSubwindows();
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0]->getViewManager()->getLockedPosable(), nullptr);
    scene->getRoot()->removeObject(nullptr);

    // Sub-windows of their own (not inside the parent's widget, nor placed
    // over it), so that closing the parent leaves the new widget standing.
    SubWindow::subwindowsBehavior = 1;
    Window3D* parent = makeHost("goneHost");
    ASSERT_EQ(eval("unset toglPath(goneHost)"), TCL_OK);
    auto* kept = new QueuedProbe;
    scene->getRoot()->addObject(kept, false);
    ASSERT_EQ(eval("proc subtogl {path args} {set ::madePath $path; realSubtogl $path {*}$args; "
                   "destroy .tgoneHost; set path}"),
              TCL_OK);
    scene->queueSubwindow(kept, parent);
    scene->HandleInput(BEGIN_IDLE_EVENT, nullptr);
    ASSERT_EQ(eval("list [winfo exists $::madePath] [winfo exists .tgoneHost]"), TCL_OK) << result();
    EXPECT_EQ(result(), "0 0");
    ASSERT_EQ(eval("rename subtogl {}; rename realSubtogl subtogl; rename markDoomed {}"), TCL_OK);
    window3dtest::destroyWindow(subwindowInterp, "doomHost");
}

// A subtogl that destroys the widget it has just made: the window goes
// with its widget, once, and no sub-window is answered or listed.
TEST_F(SubWindowTest, AWidgetItsScriptDestroysAtOnceTakesTheWindowWithIt) {
    ASSERT_EQ(eval("rename subtogl realSubtogl"), TCL_OK);
    Window3D* host = makeHost("briefHost");
    ASSERT_EQ(eval("proc subtogl {path args} {realSubtogl $path {*}$args; destroy $path; set path}"),
              TCL_OK);
    EXPECT_EQ(SubWindow::open(host, false, ""), nullptr);
    const double at[3] = {1, 2, 3};
    EXPECT_EQ(SubWindow::openAt(host, at, 2.0, ""), nullptr);
    EXPECT_TRUE(host->listSubwindows().empty());
    ASSERT_EQ(eval("rename subtogl {}; rename realSubtogl subtogl"), TCL_OK);
    window3dtest::destroyWindow(subwindowInterp, "briefHost");
}

}  // namespace
