// The planar point handle on a real Togl window under Xvfb: its parts
// drawn into GL_SELECT under their names, their size snapping to powers of
// two, the drags each part starts, the keys, and what every way of ending
// a grab gives back to the interaction count and the freeze counts.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "engine/base/ProgramWide.h"
#include "engine/events/CategoryNodes.h"
#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PosableStateWrapper.h"
#include "engine/pose/PoseRecord.h"
#include "engine/scene/Object.h"
#include "engine/scene/ObjectPoseState.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "interactors/PickInteractor.h"
#include "interactors/PlanarPointHandle.h"
#include "tests/engine/view/TkTestSupport.h"
#include "tests/engine/view/Window3DTestSupport.h"
#include "tests/support/DisplayCheck.h"
#include "wq/DragHandle3D.h"

namespace {

constexpr std::uint32_t handleOwn = PoseMask::CURRENT;
// X11's Button macros may stand in a unity batch before this file.
constexpr int handleButton1 = 0x40;
constexpr int handleWidth = 200;
constexpr int handleHeight = 150;

Tcl_Interp* handleInterp = nullptr;

// A small editable object with a full pose (position, heading, scale)
// and a body to pick.
class HandleTarget : public Object {
public:
    HandleTarget() : Object(false, Pickable::PICK_CLICK) {
        setPosableState(new ObjectPoseState(this, ""));
    }
    void Draw(float, Window3D*) override {
        glBegin(GL_TRIANGLES);
        glVertex3f(-0.1f, -0.1f, 0.0f);
        glVertex3f(0.1f, -0.1f, 0.0f);
        glVertex3f(0.0f, 0.1f, 0.0f);
        glEnd();
    }
};

class PlanarPointHandleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!tethyra_test::missingDisplay().empty())
            return;
        handleInterp = sharedTkTestInterp();
        ASSERT_NE(handleInterp, nullptr);
        Tcl_Eval(handleInterp, "proc addOption {args} {}");
    }
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        CategoryNodes::attachToRoot();
        scene = std::make_unique<Scene3D>(0, nullptr);
        scene->setMaxTransparencyLevel(0);
        window = window3dtest::showWindow(handleInterp, scene.get(), "handlew",
                                          "-width 200 -height 150");
        savedHandle = pointHandle;
        handle = std::make_unique<PlanarPointHandle>();
        pointHandle = handle.get();
        target = new HandleTarget;
        target->setEditable(true);
        Object::selectObject(target, false);
        // Straight down on the origin; at 0.24 the parts are 1/8 in size.
        setViewScale(0.24);
        window->getPoseState()->setPitchHeading(90, 0, PoseMask::CURRENT | PoseMask::ORIENTATION);
        interactionsBefore = Scene3D::getInteractionCount();
    }
    void TearDown() override {
        if (!scene)
            return;
        Object::selectObject(nullptr, true);
        if (Object* alive = targetWatch())
            delete alive;
        handle.reset();
        pointHandle = savedHandle;
        window3dtest::destroyWindow(handleInterp, "handlew");
        scene.reset();
        PickInteractor::pickingEnabled = true;
    }
    Object* targetWatch() { return watched.get(); }
    void setViewScale(double scale) {
        window->getPoseState()->setScale(scale, PoseMask::CURRENT | PoseMask::SCALE);
    }
    PosableStateBase* targetPose() { return target->getPosableState(); }
    // One frame of the marker: records the start point and sizes the parts.
    void drawMarker() {
        window->makeCurrent();
        const double origin[3] = {0, 0, 0};
        handle->drawMarker(window, origin, PointHandle::MARKER_SELECTED, true, 5.0f);
    }
    // The handle's pick drawing in GL_SELECT over the whole clip volume:
    // the name lists of its hits, and the name-stack depth it left.
    std::vector<std::vector<GLuint>> pickHits(int* depthLeft = nullptr) {
        window->makeCurrent();
        static GLuint buffer[4096];
        glSelectBuffer(4096, buffer);
        glRenderMode(GL_SELECT);
        glInitNames();
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glPushName(handle->getPickName());
        handle->DrawForPick(window);
        GLint depth = 0;
        glGetIntegerv(GL_NAME_STACK_DEPTH, &depth);
        if (depthLeft)
            *depthLeft = depth;
        glPopName();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        const GLint hits = glRenderMode(GL_RENDER);
        std::vector<std::vector<GLuint>> records;
        GLuint* at = buffer;
        for (GLint i = 0; i < hits; ++i) {
            const GLuint count = at[0];
            records.emplace_back(at + 3, at + 3 + count);
            at += 3 + count;
        }
        return records;
    }
    std::unique_ptr<Event> windowEvent(int type, long x = 0, long y = 0, int data = 0) {
        auto event = std::make_unique<Event>(window, EventCode::FromWindow | type);
        event->data = data;
        event->x = x;
        event->y = y;
        return event;
    }
    // A button-1 press picked on the part (3 plane, 0 vertical, 1 ring,
    // 2 scale) or, with part -1, on the selected object itself.
    bool pressPart(int part, long x, long y) {
        auto press = windowEvent(handleButton1 | EventCode::Down | 1, x, y, 1);
        const std::uint32_t onPart[3] = {2, 1, static_cast<std::uint32_t>(part)};
        const std::uint32_t onObject[2] = {1, 0};
        return handle->picked(0x002, press.get(), part < 0 ? onObject : onPart, 1);
    }
    int motion(long x, long y) {
        auto event = windowEvent(EventCode::Motion, x, y);
        return handle->HandleInput(event->type, event.get());
    }
    int release(long x, long y) {
        auto event = windowEvent(handleButton1 | EventCode::Up | 1, x, y, 1);
        return handle->HandleInput(event->type, event.get());
    }
    int key(std::uint32_t keysym, bool down) {
        auto event = windowEvent((down ? EventCode::KeyDown : EventCode::KeyUp) | 1, 0, 0,
                                 static_cast<int>(keysym));
        return handle->HandleInput(event->type, event.get());
    }
    int idle() { return handle->HandleInput(EventCode::Idle, nullptr); }
    // Nothing held: the counts the handle began are all given back.
    void expectBalanced() {
        EXPECT_EQ(handle->interactionsHeld(), 0);
        EXPECT_EQ(handle->freezesHeld(), 0);
        EXPECT_EQ(Scene3D::getInteractionCount(), interactionsBefore);
        if (targetWatch())
            EXPECT_FALSE(targetPose()->isFrozen());
        EXPECT_EQ(window->getMediator()->countEntries(handle.get()), 0);
    }

    std::unique_ptr<Scene3D> scene;
    Window3D* window = nullptr;
    PlanarPointHandle* savedHandle = nullptr;
    std::unique_ptr<PlanarPointHandle> handle;
    HandleTarget* target = nullptr;
    Watch<Object> watched;
    int interactionsBefore = 0;

    void watchTarget() { watched = target; }
};

TEST_F(PlanarPointHandleTest, PartSizeSnapsToPowersOfTwoAndKeepsItForUnusableScales) {
    watchTarget();
    for (double scale : {0.24, 0.03, 0.001, 1.0, 37.5, 0.0149}) {
        SCOPED_TRACE(scale);
        setViewScale(scale);
        drawMarker();
        const double ratio = 0.03 / scale / handle->getPartSize();
        EXPECT_GE(ratio, 1.0);
        EXPECT_LE(ratio, 2.0);
        EXPECT_EQ(std::log2(handle->getPartSize()), std::round(std::log2(handle->getPartSize())));
    }
    setViewScale(0.24);
    drawMarker();
    EXPECT_FLOAT_EQ(handle->getPartSize(), 0.125f);
    // A scale of 0, below 0 or infinite would never end the loops.
    for (double scale : {0.0, -2.0, std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(scale);
        setViewScale(scale);
        drawMarker();
        EXPECT_FLOAT_EQ(handle->getPartSize(), 0.125f);
    }
}

TEST_F(PlanarPointHandleTest, EachPartIsHitUnderHandleOneAndItsName) {
    watchTarget();
    drawMarker();
    ASSERT_TRUE(handle->isStartKnown());
    struct Row {
        std::uint32_t parts;
        GLuint name;
    } rows[] = {{PlanarPointHandle::PART_PLANE, 3},
                {PlanarPointHandle::PART_VERTICAL, 0},
                {PlanarPointHandle::PART_RING, 1},
                {PlanarPointHandle::PART_SCALE, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.parts);
        handle->setParts(row.parts);
        int depth = -1;
        std::set<GLuint> named;
        for (const auto& hit : pickHits(&depth)) {
            ASSERT_GE(hit.size(), 2u);
            EXPECT_EQ(hit[0], handle->getPickName());
            if (hit[1] == 1) {
                ASSERT_GE(hit.size(), 3u);
                named.insert(hit[2]);
            }
        }
        EXPECT_EQ(named, std::set<GLuint>{row.name});
        // The ring's own name is popped: only the handle's stays.
        EXPECT_EQ(depth, 1);
    }
    // All four, then hidden: no part is hit, the object still is.
    handle->setParts(PlanarPointHandle::PART_ALL);
    std::set<GLuint> all;
    for (const auto& hit : pickHits())
        if (hit.size() >= 3 && hit[1] == 1)
            all.insert(hit[2]);
    EXPECT_EQ(all, (std::set<GLuint>{0, 1, 2, 3}));
    Tcl_Interp* tcl = handleInterp;
    const char* hide[] = {"hide"};
    EXPECT_EQ(handle->perform(1, hide, tcl), TCL_OK);
    EXPECT_STREQ(Tcl_GetStringResult(tcl), "");
    bool objectHit = false;
    for (const auto& hit : pickHits()) {
        EXPECT_NE(hit[1], 1u);
        objectHit = objectHit || hit[1] == 0;
    }
    EXPECT_TRUE(objectHit);
    const char* show[] = {"show"};
    EXPECT_EQ(handle->perform(1, show, tcl), TCL_OK);
    Tcl_ResetResult(tcl);
    EXPECT_EQ(handle->listCommands(tcl), TCL_OK);
    EXPECT_EQ(std::string(Tcl_GetStringResult(tcl)).rfind("hide show ", 0), 0u);
    Tcl_ResetResult(tcl);
    // setParts holds until a reset restores all four.
    handle->setParts(PlanarPointHandle::PART_RING);
    handle->reset();
    EXPECT_EQ(handle->getParts(), 0xFu);
}

TEST_F(PlanarPointHandleTest, VerticalScaleAndRingDragsFollowThePointer) {
    watchTarget();
    const double scale = 0.24;
    drawMarker();
    targetPose()->setPositionXYZ(1, 2, 3, handleOwn | PoseMask::POSITION);
    targetPose()->setScale(2.0, handleOwn | PoseMask::SCALE);

    ASSERT_TRUE(pressPart(0, 50, 120));
    EXPECT_TRUE(handle->isVerticalDrag());
    EXPECT_EQ(window->getMediator()->countEntries(handle.get()), 1);
    EXPECT_EQ(Scene3D::getInteractionCount(), interactionsBefore + 1);
    EXPECT_TRUE(targetPose()->isFrozen());
    EXPECT_EQ(motion(50, 20), 0);  // motion is never consumed
    EXPECT_NEAR(targetPose()->getPosition(handleOwn | PoseMask::POSITION)[2],
                3 + 100 * 0.0005 / scale, 1e-6);
    // A second press while grabbed is refused.
    EXPECT_FALSE(pressPart(2, 0, 0));
    EXPECT_EQ(release(50, 20), -1);
    expectBalanced();

    ASSERT_TRUE(pressPart(2, 50, 120));
    motion(50, 110);
    EXPECT_NEAR(targetPose()->getScale(handleOwn | PoseMask::SCALE), 2.0 * std::pow(1.03, 10),
                1e-5);
    EXPECT_EQ(release(50, 110), -1);
    expectBalanced();

    targetPose()->setPitchHeading(0, 30, handleOwn | PoseMask::ORIENTATION);
    ASSERT_TRUE(pressPart(1, 50, 50));
    EXPECT_TRUE(handle->isRotating());
    EXPECT_TRUE(handle->getRing()->isHighlighted());
    EXPECT_FLOAT_EQ(handle->getRing()->getHeading(), 30.0f);
    motion(71, 50);  // (71 - 50) / 2 = 10, toward zero
    EXPECT_FLOAT_EQ(handle->getRing()->getDeflection(), -10.0f);
    idle();
    EXPECT_NEAR(targetPose()->getAngles(handleOwn | PoseMask::ORIENTATION)[1],
                handle->getRing()->getHeading(), 1e-4);
    EXPECT_EQ(targetPose()->getAngles(handleOwn | PoseMask::ORIENTATION)[0], 0.0);
    EXPECT_NE(handle->getRing()->getHeading(), 30.0f);
    EXPECT_EQ(release(71, 50), -1);
    EXPECT_FALSE(handle->getRing()->isHighlighted());
    EXPECT_FLOAT_EQ(handle->getRing()->getDeflection(), 0.0f);
    expectBalanced();
}

TEST_F(PlanarPointHandleTest, UnusableViewScalesMoveNothing) {
    watchTarget();
    drawMarker();
    ASSERT_TRUE(pressPart(0, 50, 120));
    for (double scale : {0.0, -1.0, std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(scale);
        setViewScale(scale);
        motion(50, 20);
        EXPECT_EQ(targetPose()->getPosition(handleOwn | PoseMask::POSITION)[2], 0.0);
    }
    release(50, 20);
    // A held Up key at such a scale does not step either.
    EXPECT_EQ(key(0xFF52, true), 1);
    idle();
    EXPECT_EQ(targetPose()->getPosition(handleOwn | PoseMask::POSITION)[2], 0.0);
    EXPECT_EQ(key(0xFF52, false), 1);
    expectBalanced();
}

TEST_F(PlanarPointHandleTest, HeldArrowsStepByTheInverseScaleAndThawOnRelease) {
    watchTarget();
    drawMarker();
    setViewScale(0.5);
    EXPECT_EQ(key(0xFF52, true), 1);  // Up
    EXPECT_TRUE(targetPose()->isFrozen());
    idle();
    idle();
    EXPECT_NEAR(targetPose()->getPosition(handleOwn | PoseMask::POSITION)[2], 4.0, 1e-9);
    // Down while Up is held switches without a second freeze.
    EXPECT_EQ(key(0xFF54, true), 1);
    EXPECT_EQ(handle->freezesHeld(), 1);
    EXPECT_EQ(key(0xFFE3, true), 1);  // Control: ten times the step
    idle();
    EXPECT_NEAR(targetPose()->getPosition(handleOwn | PoseMask::POSITION)[2], -16.0, 1e-9);
    EXPECT_EQ(key(0xFF52, false), 1);  // releasing Up does nothing now
    EXPECT_TRUE(targetPose()->isFrozen());
    EXPECT_EQ(key(0xFF54, false), 1);
    EXPECT_EQ(key(0xFFE3, false), 1);
    EXPECT_EQ(handle->getHeldKey(), PointHandle::NO_KEY);
    expectBalanced();
    // Keys without an edited posable, or other keys up, are not taken.
    EXPECT_EQ(key('q', true), 0);
    EXPECT_EQ(key(0xFF51, false), 0);
}

// Faults: ends that come in another order, or after what the grab held
// died, leave the counts as they were.
TEST_F(PlanarPointHandleTest, EveryEndLeavesTheCountsBalanced) {
    watchTarget();
    drawMarker();
    // A stop or "break" with nothing grabbed gives back nothing.
    Scene3D::countInteraction(true);
    ++interactionsBefore;
    handle->stopDrag();
    EXPECT_EQ(handle->HandleInput(BREAK_EVENT, nullptr), -1);
    expectBalanced();

    // An Up key held across "l", released after the edited posable
    // changed to the wrapper: the object's pose is thawed, the wrapper is
    // held by the edit only, and Escape ends the edit.
    EXPECT_EQ(key(0xFF52, true), 1);
    EXPECT_EQ(key('l', true), 1);
    EXPECT_TRUE(handle->isEditing());
    EXPECT_TRUE(handle->isEditing(handle->getWrapper()));
    EXPECT_EQ(InputMediator::getInternal()->countEntries(handle.get()), 1);
    EXPECT_EQ(key(0xFF52, false), 1);
    EXPECT_FALSE(targetPose()->isFrozen());
    EXPECT_EQ(handle->freezesHeld(), 1);
    EXPECT_EQ(key(0xFF1B, true), 1);
    EXPECT_FALSE(handle->isEditing());
    EXPECT_EQ(InputMediator::getInternal()->countEntries(handle.get()), 0);
    expectBalanced();

    // A grab whose object is deleted lets go.
    Object::selectObject(target, false);
    drawMarker();
    ASSERT_TRUE(pressPart(-1, 10, 10));
    EXPECT_EQ(handle->getEditedPosable(), targetPose());
    delete target;
    EXPECT_EQ(handle->getEditedPosable(), nullptr);
    EXPECT_EQ(motion(20, 20), 0);
    release(20, 20);
    EXPECT_EQ(handle->interactionsHeld(), 0);
    EXPECT_EQ(Scene3D::getInteractionCount(), interactionsBefore);
    EXPECT_EQ(window->getMediator()->countEntries(handle.get()), 0);
    Scene3D::countInteraction(false);
}

}  // namespace
