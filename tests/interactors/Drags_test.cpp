// The drags, the view nudger and the zoom interactor on a real 3-D window
// under Xvfb, fed the events its widget posts: what they do to the view,
// what they answer, and how they let go when what they hold goes away.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>

#include "engine/base/ProgramWide.h"
#include "engine/events/CategoryNodes.h"
#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/scene/Object.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/SessionRecorder.h"
#include "engine/view/ToglWindow.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "engine/view/WindowPoseState.h"
#include "interactors/PositionDrag.h"
#include "interactors/ScaleDrag.h"
#include "interactors/ValueDrag.h"
#include "interactors/ViewNudger.h"
#include "interactors/ZoomInteractor.h"
#include "tests/engine/view/TkTestSupport.h"
#include "tests/support/DisplayCheck.h"

namespace {

// X11's Button1 macro may stand in a unity batch before this file.
constexpr int dragsButton1 = 0x40;
constexpr std::uint32_t SCALE = PoseMask::CURRENT | PoseMask::SCALE;
constexpr std::uint32_t POSITION = PoseMask::CURRENT | PoseMask::POSITION;
constexpr std::uint32_t ANGLES = PoseMask::CURRENT | PoseMask::ORIENTATION;

Tcl_Interp* dragsInterp = nullptr;

// Remembers the exaggeration the scene hands its objects.
class ExaggerationWitness : public Object {
public:
    void setHeightExaggeration(float factor) override {
        Object::setHeightExaggeration(factor);
        given.push_back(factor);
    }
    std::vector<float> given;
};

class DragsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!tethyra_test::missingDisplay().empty())
            return;
        dragsInterp = sharedTkTestInterp();
        ASSERT_NE(dragsInterp, nullptr);
        Tcl_Eval(dragsInterp, "proc addOption {args} {}; proc beginRecord {} {}; "
                              "proc endRecord {} {}");
        SessionRecorder::instance()->InitTcl(dragsInterp);
    }

    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        CategoryNodes::attachToRoot();
        scene = std::make_unique<Scene3D>(0, nullptr);
        scene->setShowWidgets(false);
        scene->setMaxTransparencyLevel(0);
        window = makeWindow("dragw");
        view = window->getPoseState();
        home();
        // The recorder running makes every frame count 40 ms.
        session = std::filesystem::temp_directory_path() /
                  ("tethyra-drags-" + std::to_string(getpid()) + ".session");
        ASSERT_EQ(SessionRecorder::instance()->record(session.c_str()), 0);
        ASSERT_EQ(Scene3D::getFrameInterval(), 40);
        ZoomInteractor::zoomInterface = 2;
        ZoomInteractor::zoomInRate = ZoomInteractor::zoomOutRate = 8.0;
        ZoomInteractor::translateRate = 25.0;
    }
    void TearDown() override {
        if (!scene)
            return;
        SessionRecorder::instance()->stop();
        std::filesystem::remove(session);
        Tcl_Eval(dragsInterp, "foreach t [winfo children .] {if {[string match .t* $t]} "
                              "{destroy $t}}; update");
        scene->getRoot()->markForDeletion();
        scene->getRoot()->removeObject(nullptr);
        scene.reset();
        setGuiMode(0);
    }

    Window3D* makeWindow(const std::string& name) {
        auto* made = new Window3D(name);
        const std::string script = "toplevel .t" + name + "; togl .t" + name + ".g -ident " +
                                   name + " -width 400 -height 300 -rgba true -double true "
                                          "-depth true; pack .t" + name + ".g; update";
        EXPECT_EQ(Tcl_Eval(dragsInterp, script.c_str()), TCL_OK) << Tcl_GetStringResult(dragsInterp);
        made->setScene(scene.get());
        return made;
    }

    void home() {
        view->setPositionXYZ(0, 0, 0, POSITION);
        view->setPitchHeading(0, 0, ANGLES);
        view->setOrientation(Orientation::identity(ORIENTATION_PITCH_HEADING), ANGLES);
        view->setScale(1, SCALE);
    }

    // An event the window's widget would post.
    std::unique_ptr<Event> event(int type, long x = 0, long y = 0, int data = 0,
                                 int modifier = 0) {
        auto made = std::make_unique<Event>(window, type | EventCode::FromWindow | 1);
        made->data = data;
        made->modifier = modifier;
        made->x = x;
        made->y = y;
        return made;
    }
    static int offer(Interactor* to, Event* e) { return to->HandleInput(e->type, e); }
    int press(Interactor* to, int button, long x, long y, int state = 0) {
        auto e = event((0x20 << button) | EventCode::Down, x, y, button, state);
        return offer(to, e.get());
    }
    int release(Interactor* to, int button, long x, long y, int state = 0) {
        auto e = event((0x20 << button) | EventCode::Up, x, y, button, state);
        return offer(to, e.get());
    }
    int motion(Interactor* to, long x, long y) {
        auto e = event(EventCode::Motion, x, y);
        return offer(to, e.get());
    }
    int key(Interactor* to, int code, bool down) {
        auto e = event(down ? EventCode::KeyDown : EventCode::KeyUp, 200, 150, code);
        return offer(to, e.get());
    }
    static int idle(Interactor* to) { return to->HandleInput(EventCode::Idle, nullptr); }
    static int brk(Interactor* to) {
        Event e(BREAK_EVENT);
        return to->HandleInput(BREAK_EVENT, &e);
    }
    double scale() { return view->getScale(SCALE); }
    double x() { return view->getPosition(POSITION)[0]; }
    double y() { return view->getPosition(POSITION)[1]; }

    std::unique_ptr<Scene3D> scene;
    Window3D* window = nullptr;
    PosableStateBase* view = nullptr;
    std::filesystem::path session;
};

TEST_F(DragsTest, PositionDragPansAlongTheHeadingWhileHeld) {
    // Only the control-panel GUI's windows have one.
    EXPECT_EQ(window->getPositionDrag(), nullptr);
    setGuiMode(2);
    Window3D* cp = makeWindow("dragcp");
    ASSERT_NE(cp->getPositionDrag(), nullptr);
    EXPECT_EQ(cp->getMediator()->countEntries(cp->getPositionDrag()), 1);
    // A drag of our own on that window, fed its events directly.
    window = cp;
    view = cp->getPoseState();
    home();

    PositionDrag drag;
    // Motion before a press changes nothing.
    EXPECT_EQ(motion(&drag, 10, 10), 0);
    EXPECT_EQ(x(), 0);
    view->setPitchHeading(90, 90, ANGLES);  // straight down: c = 0, f = 1
    EXPECT_EQ(press(&drag, 1, 100, 100), 1);
    EXPECT_TRUE(view->isFrozen());
    EXPECT_EQ(motion(&drag, 130, 100), 1);
    // Heading 90: dx to the right moves the view along +y by dx k, k = 0.001.
    EXPECT_NEAR(x(), 0, 1e-6);
    EXPECT_NEAR(y(), 30 * 0.001, 1e-7);
    EXPECT_EQ(release(&drag, 1, 130, 100), 1);
    EXPECT_FALSE(view->isFrozen());
    EXPECT_EQ(motion(&drag, 200, 100), 0);

    // A view of no size moves nothing, and a view that dies lets go.
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity()}) {
        home();
        view->setScale(bad, SCALE);
        press(&drag, 1, 100, 100);
        EXPECT_EQ(motion(&drag, 150, 150), 1);
        EXPECT_EQ(x(), 0);
        EXPECT_EQ(y(), 0);
        brk(&drag);
        EXPECT_FALSE(view->isFrozen());
    }
    home();
    press(&drag, 1, 100, 100);
    EXPECT_TRUE(drag.isDragging());
    Tcl_Eval(dragsInterp, "destroy .tdragcp; update");
    window = nullptr;
    EXPECT_FALSE(drag.isDragging());
    EXPECT_EQ(motion(&drag, 150, 150), 0);
}

TEST_F(DragsTest, ScaleDragScalesByTheDistanceFromTheCentreLine) {
    ScaleDrag horizontal(true, false);
    // Pressed within 0.01 of the centre line: no drag.
    EXPECT_EQ(press(&horizontal, 1, 200, 150), 0);
    EXPECT_FALSE(horizontal.isDragging());
    EXPECT_EQ(press(&horizontal, 1, 300, 150), 1);  // x = 3W/4: p 0.5
    EXPECT_TRUE(view->isFrozen());
    EXPECT_EQ(motion(&horizontal, 400, 40), 1);  // x = W: p 1
    EXPECT_NEAR(scale(), 2.0, 1e-6);
    EXPECT_EQ(motion(&horizontal, 200, 40), 1);  // the centre: consumed, ignored
    EXPECT_NEAR(scale(), 2.0, 1e-6);
    EXPECT_EQ(motion(&horizontal, 0, 40), 1);  // across the centre: p 1 again
    EXPECT_NEAR(scale(), 2.0, 1e-6);
    EXPECT_EQ(release(&horizontal, 1, 0, 40), 1);  // persistent: stays
    EXPECT_FALSE(view->isFrozen());
    // A persistent drag starts again at the next motion.
    EXPECT_EQ(motion(&horizontal, 100, 40), 1);
    EXPECT_TRUE(horizontal.isDragging());
    EXPECT_EQ(brk(&horizontal), 0);
    EXPECT_FALSE(view->isFrozen());

    // The vertical bar's drag stretches the view's heights and gives the
    // scene's objects the exaggeration once, at the release.
    auto* witness = new ExaggerationWitness;
    scene->getRoot()->addObject(witness, false);
    witness->given.clear();
    ViewManager* manager = window->getViewManager();
    manager->setHeightExaggeration(1.0f);
    ScaleDrag vertical(true, true);
    EXPECT_EQ(press(&vertical, 1, 10, 225), 1);  // y = 3H/4: p 0.5
    EXPECT_EQ(motion(&vertical, 10, 300), 1);
    EXPECT_NEAR(manager->getHeightExaggeration(), 2.0f, 1e-5);
    EXPECT_EQ(motion(&vertical, 10, 0), 1);
    EXPECT_NEAR(manager->getHeightExaggeration(), 2.0f, 1e-5);
    EXPECT_NEAR(scale(), 2.0, 1e-6);  // the view's scale stays
    EXPECT_TRUE(witness->given.empty());
    EXPECT_EQ(release(&vertical, 1, 10, 0), 1);
    ASSERT_EQ(witness->given.size(), 1u);
    EXPECT_NEAR(witness->given[0], 2.0f, 1e-5);
    manager->setHeightExaggeration(1.0f);
}

TEST_F(DragsTest, ANonPersistentScaleDragLeavesItsMediatorAndItsLifeAtTheRelease) {
    auto* drag = new ScaleDrag(false, false);
    Watch<Interactor> alive(drag);
    InputMediator* own = window->getMediator();
    own->push(drag, -1);
    auto down = event(dragsButton1 | EventCode::Down, 300, 150, 1);
    EXPECT_EQ(own->HandleInput(down->type, down.get()), 1);
    auto across = event(EventCode::Motion, 400, 150);
    own->HandleInput(across->type, across.get());
    EXPECT_NEAR(scale(), 2.0, 1e-6);
    // Removed inside the dispatch of its own release: deleted once the
    // dispatch lets go of it, never under it.
    auto up = event(dragsButton1 | EventCode::Up, 400, 150, 1);
    EXPECT_EQ(own->HandleInput(up->type, up.get()), 1);
    EXPECT_FALSE(alive);
    EXPECT_EQ(own->countEntries(drag), 0);
    EXPECT_FALSE(view->isFrozen());

    // "break" ends one as well.
    drag = new ScaleDrag(false, false);
    alive = drag;
    own->push(drag, -1);
    own->HandleInput(down->type, down.get());
    own->trigger(BREAK_EVENT);
    EXPECT_FALSE(alive);
    EXPECT_FALSE(view->isFrozen());
}

TEST_F(DragsTest, ValueDragMovesItsFloatAlongItsDirectionOnAMediator) {
    float value = 10.0f;
    bool changed = false;
    auto* drag = new ValueDrag(&value, 0.0f, 0.5f);
    drag->setChangedFlag(&changed);
    Watch<Interactor> alive(drag);
    InputMediator mediator(0);
    mediator.push(drag, -1);
    auto offerTo = [&](int type, long px, long py) {
        auto e = event(type, px, py, 1);
        return mediator.HandleInput(e->type, e.get());
    };
    // Angle 0: only horizontal movement counts, start - dx x rate.
    EXPECT_EQ(offerTo(dragsButton1 | EventCode::Down, 100, 100), 1);
    EXPECT_EQ(offerTo(EventCode::Motion, 110, 180), 1);
    EXPECT_FLOAT_EQ(value, 10.0f - 10 * 0.5f);
    EXPECT_TRUE(changed);
    drag->setAdditive(true);
    offerTo(EventCode::Motion, 90, 100);
    EXPECT_FLOAT_EQ(value, 10.0f - 10 * 0.5f);  // start + (-10 x 0.5)
    drag->setNonNegative(true);
    offerTo(EventCode::Motion, 60, 100);
    EXPECT_FLOAT_EQ(value, 10.0f);  // -10 negated
    // The release leaves the mediator (the drag is its owner's to delete).
    offerTo(dragsButton1 | EventCode::Up, 60, 100);
    EXPECT_EQ(mediator.countEntries(drag), 0);
    ASSERT_TRUE(alive);
    // At 90 degrees vertical movement counts; rate 0 takes the window's
    // pixel size.
    drag->setDirection(90.0f);
    drag->setAdditive(false);
    drag->setNonNegative(false);
    EXPECT_FLOAT_EQ(drag->getDirectionX(), -1.0f);
    value = 1.0f;
    ValueDrag pixels(&value, 90.0f, 0.0f);
    press(&pixels, 1, 100, 100);
    motion(&pixels, 500, 110);
    const double pixel = window->getViewManager()->getPixelSize();
    EXPECT_NEAR(value, 1.0 + 10 * pixel, 1e-5 + 1e-6 * std::fabs(pixel));
    EXPECT_EQ(brk(&pixels), -1);
    delete drag;
}

TEST_F(DragsTest, TheNudgerStepsOncePerIdlePassWhileAKeyIsHeld) {
    ViewNudger* nudger = window->getViewNudger();
    ASSERT_NE(nudger, nullptr);
    EXPECT_EQ(key(nudger, 0xFF51, true), 1);  // Left
    EXPECT_TRUE(view->isFrozen());
    idle(nudger);
    EXPECT_NEAR(x(), -0.001, 1e-7);
    idle(nudger);
    EXPECT_NEAR(x(), -0.002, 1e-7);
    // Control pressed during a nudge is consumed and takes effect at once.
    EXPECT_EQ(key(nudger, 0xFFE3, true), 1);
    idle(nudger);
    EXPECT_NEAR(x(), -0.022, 1e-7);
    // Releasing Alt clears Control too.
    EXPECT_EQ(key(nudger, 0xFFE9, false), 0);
    idle(nudger);
    EXPECT_NEAR(x(), -0.023, 1e-7);
    EXPECT_EQ(key(nudger, 0xFF51, false), 1);
    EXPECT_FALSE(view->isFrozen());
    idle(nudger);
    EXPECT_NEAR(x(), -0.023, 1e-7);

    // Shift turns: Up pitches, Right turns the heading, 0.1 degrees a pass.
    home();
    key(nudger, 0xFFE1, true);
    key(nudger, 0xFF55, true);  // Prior: up and right
    idle(nudger);
    const double* angles = view->getAngles(ANGLES);
    EXPECT_NEAR(angles[0], 0.1, 1e-7);
    EXPECT_NEAR(angles[1], 0.1, 1e-7);
    EXPECT_EQ(x(), 0);
    key(nudger, 0xFF55, false);
    key(nudger, 0xFFE1, false);
    // Clear moves along the view's y: forward, with Shift back.
    home();
    view->setPitchHeading(0, 90, ANGLES);
    key(nudger, 0xFF0B, true);
    idle(nudger);
    key(nudger, 0xFF0B, false);
    const double* at = view->getPosition(POSITION);
    EXPECT_NEAR(std::hypot(at[0], at[1]), 0.001, 1e-7);
    EXPECT_NEAR(at[2], 0, 1e-7);

    // Other keys are not the nudger's; "break" lets go of a held key.
    home();
    EXPECT_EQ(key(nudger, 'a', true), 0);
    key(nudger, 0xFF52, true);
    EXPECT_EQ(brk(nudger), 0);
    EXPECT_FALSE(view->isFrozen());
    idle(nudger);
    EXPECT_EQ(view->getPosition(POSITION)[2], 0);

    // A scale of 0, below 0 or infinite moves nothing.
    for (double bad : {0.0, -2.0, std::numeric_limits<double>::infinity()}) {
        home();
        view->setScale(bad, SCALE);
        key(nudger, 0xFF51, true);
        idle(nudger);
        key(nudger, 0xFF51, false);
        EXPECT_EQ(x(), 0) << bad;
        EXPECT_FALSE(view->isFrozen());
    }
}

TEST_F(DragsTest, PerspectiveKeysKeepThePerspectiveScaleBetweenOneAndTwenty) {
    ViewNudger* nudger = window->getViewNudger();
    PosableStateBase* perspective = window->getViewManager()->getPerspectiveState();
    perspective->setScale(1.0, SCALE);
    key(nudger, '{', true);
    idle(nudger);
    key(nudger, '{', false);
    EXPECT_EQ(perspective->getScale(SCALE), 1.0);
    // Shift makes the step 0.1 degrees, Control twenty times that: 0.2 a pass.
    key(nudger, 0xFFE1, true);
    key(nudger, 0xFFE3, true);
    key(nudger, '0', true);
    for (int i = 0; i < 200; ++i)
        idle(nudger);
    key(nudger, '0', false);
    EXPECT_EQ(perspective->getScale(SCALE), 20.0);
    key(nudger, '9', true);
    idle(nudger);
    key(nudger, '9', false);
    EXPECT_NEAR(perspective->getScale(SCALE), 19.8, 1e-9);
    perspective->setScale(1.0, SCALE);
}

TEST_F(DragsTest, ButtonTwoZoomsTowardThePointUnderThePointer) {
    ZoomInteractor* zoom = window->getZoomInteractor();
    ZoomInteractor::zoomInterface = 1;
    EXPECT_EQ(press(zoom, 2, 200, 150), 1);
    EXPECT_EQ(zoom->getDirection(), ZoomInteractor::ZOOM_IN);
    EXPECT_TRUE(view->isFrozen());
    for (int i = 0; i < 3; ++i)
        idle(zoom);
    EXPECT_NEAR(scale(), std::pow(1.08, 3), 1e-9);
    // Shift during a zoom in turns it out; releasing Shift turns it back.
    EXPECT_EQ(key(zoom, 0xFFE1, true), 1);
    EXPECT_EQ(zoom->getDirection(), ZoomInteractor::ZOOM_OUT);
    EXPECT_EQ(key(zoom, 0xFFE1, false), 1);
    EXPECT_EQ(zoom->getDirection(), ZoomInteractor::ZOOM_IN);
    EXPECT_EQ(release(zoom, 2, 200, 150), 1);
    EXPECT_FALSE(view->isFrozen());
    // A release without a zoom passes on; so does Shift.
    EXPECT_EQ(release(zoom, 2, 200, 150), 0);
    EXPECT_EQ(key(zoom, 0xFFE1, true), 0);
    key(zoom, 0xFFE1, false);

    // Shift at the press zooms out; all rates 0 change nothing but freeze.
    home();
    press(zoom, 2, 200, 150, 1);
    for (int i = 0; i < 3; ++i)
        idle(zoom);
    release(zoom, 2, 200, 150);
    EXPECT_NEAR(scale(), std::pow(0.92, 3), 1e-9);
    home();
    ZoomInteractor::zoomInRate = ZoomInteractor::zoomOutRate = ZoomInteractor::translateRate = 0;
    press(zoom, 2, 200, 150);
    idle(zoom);
    EXPECT_TRUE(view->isFrozen());
    release(zoom, 2, 200, 150);
    EXPECT_EQ(scale(), 1.0);
    EXPECT_EQ(x(), 0);

    // Rates over 100 per cent set around the Tcl check: the scale is not
    // taken to 0 (nothing could zoom back from there), and no NaN.
    ZoomInteractor::zoomOutRate = 150;
    ZoomInteractor::translateRate = 250;
    press(zoom, 2, 200, 150, 1);
    idle(zoom);
    release(zoom, 2, 200, 150);
    EXPECT_EQ(scale(), 1.0);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(std::isnan(view->getPosition(POSITION)[i]));
}

TEST_F(DragsTest, ThrottleModeSteersByThePointersHeight) {
    ZoomInteractor* zoom = window->getZoomInteractor();
    ASSERT_EQ(ZoomInteractor::zoomInterface, 2);
    press(zoom, 2, 200, 100);
    EXPECT_EQ(zoom->getDirection(), ZoomInteractor::GLIDE);
    idle(zoom);
    EXPECT_EQ(scale(), 1.0);
    // Within 4 pixels: glide; 4 or more below: out; above: in.
    EXPECT_EQ(motion(zoom, 200, 103), 1);
    EXPECT_EQ(zoom->getDirection(), ZoomInteractor::GLIDE);
    motion(zoom, 200, 104);
    EXPECT_EQ(zoom->getDirection(), ZoomInteractor::ZOOM_OUT);
    idle(zoom);
    EXPECT_NEAR(scale(), 0.92, 1e-9);
    motion(zoom, 200, 90);
    EXPECT_EQ(zoom->getDirection(), ZoomInteractor::ZOOM_IN);
    // Reverse throttle turns it round.
    ZoomInteractor::zoomInterface = 4;
    motion(zoom, 200, 200);
    EXPECT_EQ(zoom->getDirection(), ZoomInteractor::ZOOM_IN);
    release(zoom, 2, 200, 200);
    EXPECT_FALSE(view->isFrozen());
}

TEST_F(DragsTest, TheWheelZoomsByFixedFactors) {
    ZoomInteractor* zoom = window->getZoomInteractor();
    struct Row {
        int button, state;
        double factor;
    };
    const Row rows[] = {{4, 0, 1.25}, {5, 0, 0.8}, {4, 4, 5.0 / 3}, {5, 4, 0.6},
                        {4, 1, 20.0 / 19}, {5, 1, 0.95}, {4, 5, 5.0 / 3}};
    for (const Row& row : rows) {
        view->setScale(1, SCALE);
        auto e = event(EventCode::Down, 200, 150, row.button, row.state);
        EXPECT_EQ(offer(zoom, e.get()), 1);
        EXPECT_NEAR(scale(), row.factor, 1e-12) << row.button << " " << row.state;
    }
}

TEST_F(DragsTest, AZoomWhoseViewGoesAwayLetsGo) {
    ZoomInteractor::zoomInterface = 1;
    auto* zoom = new ZoomInteractor(window->getViewManager(), 0);
    press(zoom, 2, 200, 150);
    EXPECT_TRUE(view->isFrozen());
    Tcl_Eval(dragsInterp, "destroy .tdragw; update");
    window = nullptr;
    EXPECT_EQ(idle(zoom), 0);
    EXPECT_EQ(zoom->getDirection(), ZoomInteractor::NOT_ZOOMING);
    delete zoom;
}

}  // namespace
