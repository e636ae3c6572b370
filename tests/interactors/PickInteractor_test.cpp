// Picking on a real Togl window under Xvfb: pickables drawn into the
// OpenGL selection buffer, which hit is offered, with which kind and names,
// and when the event is consumed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/events/CategoryNodes.h"
#include "engine/events/Event.h"
#include "engine/scene/Object.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/PickRegistry.h"
#include "engine/scene/Pickable.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/ViewManager.h"
#include "engine/view/ToglWindow.h"
#include "engine/view/Window3D.h"
#include "interactors/DoubleClickInteractor.h"
#include "interactors/PickInteractor.h"
#include "kelp/Selection.h"
#include "tests/engine/view/TkTestSupport.h"
#include "tests/support/DisplayCheck.h"

// After the engine's headers: X11's macros would clash with them.
#include <GL/glu.h>
#include <togl.h>

namespace {

struct Offer {
    std::uint32_t name;
    std::uint16_t kind;
    int count;
    std::vector<std::uint32_t> further;
};

std::vector<Offer> offers;

// A square over the whole view at one depth, in screen space (or in the
// view's space), that records every pick offered to it.
class Square : public Pickable {
public:
    explicit Square(float z, std::uint16_t kinds = 0x777) : Pickable(kinds), z(z) {}

    bool picked(std::uint16_t kind, Event*, const std::uint32_t* hit, int count) override {
        Offer offer{getPickName(), kind, count, {}};
        for (std::uint32_t i = 1; hit && i <= hit[0]; ++i)
            offer.further.push_back(hit[i]);
        offers.push_back(offer);
        return takes;
    }
    void DrawForPick(Window3D* in) override {
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
        transparency = in ? in->getTransparencyLevel() : -1;
        hint = Scene3D::interactivityHint;
        for (std::uint32_t name : furtherNames)
            kelp::Selection::pushName(name);
        for (int i = 0; i < records; ++i) {
            if (records > 1)
                kelp::Selection::loadName(static_cast<GLuint>(i + 1));
            glBegin(GL_QUADS);
            glVertex3f(-1, -1, z);
            glVertex3f(1, -1, z);
            glVertex3f(1, 1, z);
            glVertex3f(-1, 1, z);
            glEnd();
        }
        if (!leavesNames)
            for (std::size_t i = 0; i < furtherNames.size(); ++i)
                kelp::Selection::popName();
    }
    bool isPickable() override { return inWorld; }

    float z;
    bool takes = true;
    bool inWorld = false;
    bool leavesNames = false;
    int records = 1;
    std::vector<std::uint32_t> furtherNames;
    // What the square found when drawn.
    GLdouble projection[16] = {};
    GLdouble modelview[16] = {};
    short transparency = -1;
    double hint = -1;
};

// A scene object: a 2 m square standing the given distance north of its
// position, which the window's home view sees in the middle of the frame.
class Panel : public Object {
public:
    explicit Panel(double north) : north(north) {}
    void Draw(float, Window3D*) override {
        glBegin(GL_QUADS);
        glVertex3d(-1, north, -1);
        glVertex3d(1, north, -1);
        glVertex3d(1, north, 1);
        glVertex3d(-1, north, 1);
        glEnd();
    }
    double north;
};

Tcl_Interp* tcl = nullptr;
Window3D* window = nullptr;

class PickInteractorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!tethyra_test::missingDisplay().empty())
            return;
        CategoryNodes::attachToRoot();
        tcl = createTkTestInterp();
        ASSERT_EQ(ToglWindow::appInit(tcl), TCL_OK) << Tcl_GetStringResult(tcl);
        ASSERT_EQ(Tcl_Eval(tcl, "proc addOption {args} {}"), TCL_OK);
        window = new Window3D("pickw");
        ASSERT_EQ(Tcl_Eval(tcl, "togl .pickw -ident pickw -width 64 -height 48 -rgba true "
                                "-double true -depth true; pack .pickw; update"),
                  TCL_OK)
            << Tcl_GetStringResult(tcl);
        InputMediator* internal = InputMediator::getInternal();
        internal->push(PickInteractor::getInstance(), -1);
        internal->getPriorityMediator()->push(DoubleClickInteractor::get(), -1);
    }

    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        ASSERT_NE(window, nullptr);
        ASSERT_NE(window->getToglHandle(), nullptr);
        Togl_MakeCurrent(window->getToglHandle());
        glViewport(0, 0, 64, 48);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        offers.clear();
        PickInteractor::pickingEnabled = true;
        DoubleClickInteractor::get()->reset();
    }

    // A press (or release) of the button at the middle of the window.
    static std::unique_ptr<Event> mouse(int button, bool down = true) {
        int type = EventCode::FromWindow | (down ? EventCode::Down : EventCode::Up) | 1;
        if (button >= 1 && button <= 3)
            type |= 0x20 << button;
        auto event = std::make_unique<Event>(window, type);
        event->data = button;
        event->x = 32;
        event->y = 24;
        return event;
    }
    // Offers the event the way the window's input does.
    static int post(Event* event) { return InputMediator::getInternal()->HandleInput(event->type, event); }
    static int pick(Event* event) { return PickInteractor::getInstance()->HandleInput(event->type, event); }

    static std::vector<std::uint32_t> offeredNames() {
        std::vector<std::uint32_t> names;
        for (const Offer& offer : offers)
            names.push_back(offer.name);
        return names;
    }
};

TEST_F(PickInteractorTest, PressesArePickedWithTheirButtonsKindAndOnlyButtonOneConsumes) {
    Square square(0.0f);
    struct Row {
        const char* what;
        int button;
        bool down;
        bool enabled;
        int kind;  // 0: no offer
        int consumed;
    };
    const Row rows[] = {
        {"button 1 press", 1, true, true, 0x002, 1},
        {"button 2 press", 2, true, true, 0x020, 0},
        {"button 3 press", 3, true, true, 0x200, 0},
        {"wheel button 4", 4, true, true, 0, 0},
        {"wheel button 5", 5, true, true, 0, 0},
        {"button 1 release", 1, false, true, 0, 0},
        {"picking switched off", 1, true, false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        offers.clear();
        PickInteractor::pickingEnabled = row.enabled;
        auto event = mouse(row.button, row.down);
        EXPECT_EQ(pick(event.get()), row.consumed);
        if (row.kind == 0) {
            EXPECT_TRUE(offers.empty());
        } else {
            ASSERT_EQ(offers.size(), 1u);
            EXPECT_EQ(offers[0].name, square.getPickName());
            EXPECT_EQ(offers[0].kind, row.kind);
            EXPECT_EQ(offers[0].count, 1);
        }
    }
    PickInteractor::pickingEnabled = true;
}

TEST_F(PickInteractorTest, ClicksAndDoubleClicksArriveThroughTheDoubleClickInteractor) {
    Square square(0.0f, 0x444 | 0x111);  // no press kinds: presses draw nothing
    for (int button : {1, 3}) {
        SCOPED_TRACE(button);
        offers.clear();
        DoubleClickInteractor::get()->reset();
        for (int i = 0; i < 2; ++i) {
            auto press = mouse(button, true);
            post(press.get());
            auto release = mouse(button, false);
            post(release.get());
        }
        ASSERT_EQ(offers.size(), 2u);
        EXPECT_EQ(offers[0].kind, 0x001 << (4 * (button - 1)));
        EXPECT_EQ(offers[1].kind, 0x004 << (4 * (button - 1)));
    }
    // A script's "click" carries no mouse event of the double-click
    // interactor: nothing is read through its value.
    offers.clear();
    auto press = mouse(1);
    Event raised(getClickEventType());
    raised.data = static_cast<const void*>(press.get());
    EXPECT_EQ(pick(&raised), 0);
    EXPECT_TRUE(offers.empty());
}

TEST_F(PickInteractorTest, NearestWinsTiesInDrawingOrderFlatLosesToRealDepth) {
    struct Row {
        const char* what;
        float zFirst, zSecond;
        bool firstTakes;
        std::vector<int> offered;  // 0 first square, 1 second
    };
    const Row rows[] = {
        {"second nearer", 0.5f, 0.0f, true, {1}},
        {"first nearer", -0.5f, 0.5f, true, {0}},
        {"tie, first takes", 0.25f, 0.25f, true, {0}},
        {"tie, first refuses", 0.25f, 0.25f, false, {0, 1}},
        {"flat first loses", -1.0f, 0.9f, true, {1}},
        {"flat second loses", 0.9f, -1.0f, true, {0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        offers.clear();
        Square first(row.zFirst), second(row.zSecond);
        first.takes = row.firstTakes;
        const std::uint32_t names[2] = {first.getPickName(), second.getPickName()};
        std::vector<std::uint32_t> expected;
        for (int i : row.offered)
            expected.push_back(names[i]);
        auto event = mouse(1);
        EXPECT_EQ(pick(event.get()), 1);
        EXPECT_EQ(offeredNames(), expected);
    }
}

TEST_F(PickInteractorTest, TheWinnerGetsItsFurtherNamesAndLeftoverNamesDoNotMisroute) {
    Square first(0.5f), second(0.0f);
    first.furtherNames = {7u, 0x80000009u};
    first.leavesNames = true;
    second.furtherNames = {0xFFFFFFF0u};
    auto event = mouse(1);
    EXPECT_EQ(pick(event.get()), 1);
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].name, second.getPickName());
    EXPECT_EQ(offers[0].further, (std::vector<std::uint32_t>{0xFFFFFFF0u}));

    second.z = 0.9f;
    offers.clear();
    EXPECT_EQ(pick(event.get()), 1);
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].name, first.getPickName());
    EXPECT_EQ(offers[0].further, (std::vector<std::uint32_t>{7u, 0x80000009u}));
}

TEST_F(PickInteractorTest, AnOverflowingSelectionBufferIsDrawnAgainLarger) {
    Square many(0.0f);
    many.furtherNames = {0u};
    many.records = 1500;  // 5 words each: more than the first buffer holds
    auto event = mouse(1);
    EXPECT_EQ(pick(event.get()), 1);
    ASSERT_EQ(offers.size(), 1u);
    // Every record lies at the same depth: the first drawn is offered first.
    EXPECT_EQ(offers[0].further, (std::vector<std::uint32_t>{1u}));
}

TEST_F(PickInteractorTest, EachSpaceDrawsUnderThePickMatrixItsOwnMatricesInAnyOrder) {
    // What one entry of each space would set up by itself.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glMatrixMode(GL_MODELVIEW);
    glTranslated(0.25, 0.0, 0.0);
    GLdouble screenModelview[16], worldProjection[16], worldModelview[16], screenProjection[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, screenModelview);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluPickMatrix(32.0, viewport[3] - 24.0, 5.0, 5.0, viewport);
    glGetDoublev(GL_PROJECTION_MATRIX, screenProjection);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    window->getViewManager()->pushView(false);
    glGetDoublev(GL_PROJECTION_MATRIX, worldProjection);
    glGetDoublev(GL_MODELVIEW_MATRIX, worldModelview);
    window->getViewManager()->popView();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);

    bool viewDiffers = false;
    for (int i = 0; i < 16; ++i)
        viewDiffers = viewDiffers || std::abs(worldProjection[i] - screenProjection[i]) > 1e-6;
    ASSERT_TRUE(viewDiffers);

    Square world1(0.0f), screen(0.0f), world2(0.0f);
    world1.inWorld = world2.inWorld = true;
    const double savedHint = Scene3D::interactivityHint;
    Scene3D::interactivityHint = 0.0;
    window->setTransparencyLevel(3);
    auto event = mouse(2);
    pick(event.get());
    for (Square* square : {&world1, &world2}) {
        for (int i = 0; i < 16; ++i) {
            EXPECT_NEAR(square->projection[i], worldProjection[i], 1e-9) << i;
            EXPECT_NEAR(square->modelview[i], worldModelview[i], 1e-9) << i;
        }
    }
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(screen.projection[i], screenProjection[i], 1e-9) << i;
        EXPECT_NEAR(screen.modelview[i], screenModelview[i], 1e-9) << i;
    }
    // Drawn at transparency level 0 and at least half interactive; both
    // come back afterwards, as do the matrices.
    EXPECT_EQ(world1.transparency, 0);
    EXPECT_EQ(screen.hint, 0.5);
    EXPECT_EQ(window->getTransparencyLevel(), 3);
    EXPECT_EQ(Scene3D::interactivityHint, 0.0);
    GLdouble after[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, after);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(after[i], screenModelview[i]) << i;
    window->setTransparencyLevel(0);
    Scene3D::interactivityHint = savedHint;
}

TEST_F(PickInteractorTest, SceneObjectsArePickedInTheWindowsViewNearestFirst) {
    Panel far(10), nearer(5);
    ASSERT_EQ(Object::getSelectedObject(), nullptr);
    // A button-3 press forces the selection of the object hit, and goes on.
    auto event = mouse(3);
    EXPECT_EQ(pick(event.get()), 0);
    EXPECT_EQ(Object::getSelectedObject(), &nearer);

    nearer.north = 20;
    EXPECT_EQ(pick(event.get()), 0);
    EXPECT_EQ(Object::getSelectedObject(), &far);

    // A corner of the frame shows nothing: nothing is selected anew.
    Object::selectObject(nullptr, false);
    event->x = 1;
    event->y = 1;
    EXPECT_EQ(pick(event.get()), 0);
    EXPECT_EQ(Object::getSelectedObject(), nullptr);
}

TEST_F(PickInteractorTest, HitRecordsAreCountedFromTheOffered) {
    Square a(0), b(0), c(0);
    a.takes = b.takes = false;
    const std::uint32_t A = a.getPickName(), B = b.getPickName(), C = c.getPickName();
    // count, min, max, names...
    const std::vector<std::uint32_t> buffer = {
        1, 500, 600, A,          //
        2, 300, 900, B, 42,      //
        1, 700, 800, C,          //
        1, 300, 300, C,          // ties B: B offered, then C at the end
        1, 0, 0, A,              // flat: never the best
    };
    EXPECT_TRUE(PickInteractor::offerHits(0x002, nullptr, buffer.data(), buffer.size(), 5));
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_EQ(offers[0].name, B);
    EXPECT_EQ(offers[0].count, 2);
    EXPECT_EQ(offers[0].further, (std::vector<std::uint32_t>{42u}));
    EXPECT_EQ(offers[1].name, C);
    EXPECT_EQ(offers[1].count, 2);
    EXPECT_TRUE(offers[1].further.empty());

    // A count the buffer cannot hold reads no further than the buffer.
    offers.clear();
    EXPECT_FALSE(PickInteractor::offerHits(0x002, nullptr, buffer.data(), 6, 5));
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].name, A);
    // Overflow (a negative count): nobody is offered.
    offers.clear();
    EXPECT_FALSE(PickInteractor::offerHits(0x002, nullptr, buffer.data(), buffer.size(), -1));
    EXPECT_TRUE(offers.empty());
}

}  // namespace

namespace {

// A 2 m square standing `north` metres north of its position and `east`
// metres east of the view's middle.
class OffsetPanel : public Object {
public:
    OffsetPanel(double north, double east) : north(north), east(east) {}
    void Draw(float, Window3D*) override {
        glBegin(GL_QUADS);
        glVertex3d(east - 1, north, -1);
        glVertex3d(east + 1, north, -1);
        glVertex3d(east + 1, north, 1);
        glVertex3d(east - 1, north, 1);
        glEnd();
    }
    double north, east;
};

}  // namespace

// Among hundreds of pickables the pick first draws them in groups: the
// objects hit are still found wherever they stand in the drawing order,
// the nearest first, the selected one (drawn only name by name) too.
TEST_F(PickInteractorTest, AmongManyObjectsTheNearestHitIsFoundInAnyGroup) {
    std::vector<std::unique_ptr<OffsetPanel>> panels;
    for (int i = 0; i < 300; ++i)
        panels.push_back(std::make_unique<OffsetPanel>(10.0, 500.0 + i));
    panels[70]->east = 0;  // hit, in the second group
    panels[71]->east = 0;
    panels[71]->north = 8;  // the nearest
    panels[299]->east = 0;  // hit, alone in the last group
    panels[299]->north = 6;
    ASSERT_EQ(Object::getSelectedObject(), nullptr);
    auto event = mouse(3);
    EXPECT_EQ(pick(event.get()), 0);
    EXPECT_EQ(Object::getSelectedObject(), panels[299].get());

    panels[299]->east = 40;
    Object::selectObject(nullptr, false);
    EXPECT_EQ(pick(event.get()), 0);
    EXPECT_EQ(Object::getSelectedObject(), panels[71].get());

    // The selected object is drawn name by name: picked again when nearer.
    panels[70]->north = 7;
    EXPECT_EQ(pick(event.get()), 0);
    EXPECT_EQ(Object::getSelectedObject(), panels[70].get());
    panels[71]->north = 5;
    EXPECT_EQ(pick(event.get()), 0);
    EXPECT_EQ(Object::getSelectedObject(), panels[71].get());
    // Nothing in the view's corner.
    Object::selectObject(nullptr, false);
    event->x = 1;
    event->y = 1;
    EXPECT_EQ(pick(event.get()), 0);
    EXPECT_EQ(Object::getSelectedObject(), nullptr);
}

// A column under the pointer, each at its own distance: a hit in every
// coarse group, and more hits than the first selection buffer holds. The
// nearest is still the one picked, wherever it stands in the drawing order.
TEST_F(PickInteractorTest, InAColumnOfHitsInEveryGroupTheNearestIsPicked) {
    std::vector<std::unique_ptr<OffsetPanel>> panels;
    for (int i = 0; i < 3000; ++i)
        panels.push_back(std::make_unique<OffsetPanel>(10.0 + i * 0.002, i % 5 == 0 ? 0.0 : 500.0 + i));
    // Hits: every fifth panel (600 of them, 5 words each), in every group of 64 and of 8.
    struct Case {
        const char* where;
        std::size_t nearest;
    };
    const Case cases[] = {{"inside a small group", 1003}, {"first drawn", 0},
                          {"last group", 2995}, {"a miss made a hit", 1501}};
    auto event = mouse(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        for (std::size_t i = 0; i < panels.size(); ++i)
            panels[i]->north = 10.0 + i * 0.002;
        panels[c.nearest]->east = 0;
        panels[c.nearest]->north = 6;
        Object::selectObject(nullptr, false);
        EXPECT_EQ(pick(event.get()), 0);
        EXPECT_EQ(Object::getSelectedObject(), panels[c.nearest].get());
    }
}
