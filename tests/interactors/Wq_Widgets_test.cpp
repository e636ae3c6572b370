// The screen widgets on a real Togl window under Xvfb: what they draw
// (lines and labels read back through GL_FEEDBACK, pixels of the window's
// own frame), what their selection pick hits, and how presses, motion and
// idle passes steer the view.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/events/CategoryNodes.h"
#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/base/ProgramWide.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/scene/Scene3D.h"
#include "interactors/LightDirector.h"
#include "engine/view/ToglWindow.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "interactors/ScaleDrag.h"
#include "interactors/Wq_Widgets.h"
#include "tests/engine/view/TkTestSupport.h"
#include "tests/engine/view/Window3DTestSupport.h"
#include "tests/support/DisplayCheck.h"
#include "tests/support/FeedbackLines.h"
#include "wq/DragHandle3D.h"

// After the engine's headers: X11's macros would clash with them.
#include <GL/glu.h>
#include <togl.h>

namespace {

Tcl_Interp* widgetsInterp = nullptr;

class WidgetsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!tethyra_test::missingDisplay().empty())
            return;
        widgetsInterp = sharedTkTestInterp();
        ASSERT_NE(widgetsInterp, nullptr);
        Tcl_Eval(widgetsInterp, "proc addOption {args} {lappend ::options $args}");
    }

    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        CategoryNodes::attachToRoot();
        scene = std::make_unique<Scene3D>(0, nullptr);
        scene->setMaxTransparencyLevel(0);
        window = new Window3D("wqw");
        ASSERT_EQ(Tcl_Eval(widgetsInterp, "toplevel .twqw; togl .twqw.g -ident wqw -width 400 "
                                          "-height 300 -rgba true -double true -depth true; "
                                          "pack .twqw.g; update"),
                  TCL_OK)
            << Tcl_GetStringResult(widgetsInterp);
        window->setScene(scene.get());
        widgets = window->getWidgets();
        view = window->getPoseState();
    }
    void TearDown() override {
        if (!scene)
            return;
        Tcl_Eval(widgetsInterp, "destroy .twqw; update");
        scene.reset();
    }

    // What draw sends to GL, in window coordinates, with the window's eye
    // set up as the frame draws it.
    feedbacklines::Capture drawn() {
        window->makeCurrent();
        window->getViewManager()->setEye(GL_BACK, true);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        auto seen = feedbacklines::captureAll([this] { widgets->draw(); });
        for (auto& line : seen.lines)
            for (float* p : {line.a, line.b}) {
                p[0] += feedbacklines::half;
                p[1] += feedbacklines::half;
            }
        return seen;
    }

    std::unique_ptr<Scene3D> scene;
    Window3D* window = nullptr;
    Wq_Widgets* widgets = nullptr;
    PosableStateBase* view = nullptr;
};

// Widget settings every test starts from.
void resetWidgetSwitches() {
    Wq_Widgets::widgetCompass = Wq_Widgets::widgetHScale = Wq_Widgets::widgetVScale = 1;
    Wq_Widgets::widgetLighting = Wq_Widgets::widgetShallow = 0;
    Wq_Widgets::widgetPickWidth = Wq_Widgets::widgetPickHeight = 1.5;
    fishtankVRflag = 0;
    setGuiMode(0);
}

// X11's Button macros may stand in a unity batch before this file.
constexpr int widgetsButton1 = 0x40, widgetsButton2 = 0x80, widgetsButton3 = 0x100;

class WidgetsInput : public WidgetsTest {
protected:
    void SetUp() override {
        WidgetsTest::SetUp();
        resetWidgetSwitches();
    }
    void TearDown() override {
        resetWidgetSwitches();
        WidgetsTest::TearDown();
    }
    int button(int bit, bool down, int x, int y) {
        const int type = EventCode::FromWindow | 1 | bit | (down ? EventCode::Down : EventCode::Up);
        Event e(window, type);
        e.data = bit == widgetsButton1 ? 1 : bit == widgetsButton2 ? 2 : 3;
        e.x = x;
        e.y = y;
        return widgets->HandleInput(type, &e);
    }
    int motion(int x, int y) {
        const int type = EventCode::FromWindow | EventCode::Motion;
        Event e(window, type);
        e.x = x;
        e.y = y;
        return widgets->HandleInput(type, &e);
    }
    void idle() { widgets->HandleInput(EventCode::Idle, nullptr); }
    double heading() { return view->getAngles(PoseMask::CURRENT | PoseMask::ORIENTATION)[1]; }
    double pitch() { return view->getAngles(PoseMask::CURRENT | PoseMask::ORIENTATION)[0]; }
    // A point of the window whose press grabs the part, found by pressing
    // (and releasing) along the middle column of the handle's area.
    bool findPart(short part, int& x, int& y) {
        window->Display();  // the widgets keep the frame's projection
        for (int py = 20; py < 100; ++py) {
            const int answer = button(widgetsButton1, true, 200, py);
            const short got = widgets->getPickedPart();
            button(widgetsButton1, false, 200, py);
            if (answer == 1 && got == part) {
                x = 200;
                y = py;
                return true;
            }
        }
        return false;
    }
};

TEST_F(WidgetsInput, TheyDrawOnlyWhileTheSceneShowsWidgets) {
    ToglWindow::setBackgroundColor(0, 0, 0);
    // A point on the horizontal axis line, right of the centre.
    auto onAxis = [this] {
        window->Display();
        std::array<int, 3> brightest{0, 0, 0};
        for (int y = 148; y <= 151; ++y) {
            const auto seen = window3dtest::pixelAt(window, GL_BACK, 260, y);
            if (seen[0] > brightest[0])
                brightest = seen;
        }
        return brightest;
    };
    const auto shown = onAxis();
    EXPECT_NE(shown, (std::array<int, 3>{0, 0, 0}));
    scene->setShowWidgets(false);
    EXPECT_EQ(onAxis(), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(feedbacklines::captureAll([this] { widgets->draw(); }).lines.size(), 0u);
    scene->setShowWidgets(true);
    EXPECT_EQ(onAxis(), shown);
}

TEST_F(WidgetsInput, ScaleBarTicksAndLabelsFollowTheViewScale) {
    Wq_Widgets::widgetVScale = 0;
    Wq_Widgets::widgetCompass = 0;
    // u = 0.01 units per metre: a 413.6-unit half bar is 41.36 km.
    view->setScale(0.01 * 0.0003, PoseMask::CURRENT | PoseMask::SCALE);
    const auto seen = drawn();
    // The axis line (step 7) gives the frame: 413.6 units each way.
    float unit = 0;
    for (const auto& l : seen.lines)
        if (l.a[1] == l.b[1] && std::fabs(l.a[1] - 150) < 0.5 && std::fabs(l.b[0] - l.a[0]) > unit)
            unit = std::fabs(l.b[0] - l.a[0]) / (2 * 413.6f);
    ASSERT_GT(unit, 0);
    // Ticks: vertical lines across the bar, by half-length in units.
    std::map<long, int> byHalfLength;
    std::set<long> positions;
    for (const auto& l : seen.lines) {
        if (std::fabs(l.a[0] - l.b[0]) > 0.01f || std::fabs(l.a[0] - 200) < 0.5f)
            continue;
        const float half = std::fabs(l.b[1] - l.a[1]) / 2 / unit;
        ++byHalfLength[std::lround(half)];
        positions.insert(std::lround((l.a[0] - 200) / unit));
    }
    // 10 km decade (s = 100): 100 to 400 each side, 0.4 s; 1 km (s = 10):
    // 2 s at every fifth, none at every tenth, 0.4 s else; then s = 1 < 3.
    EXPECT_EQ(byHalfLength, (std::map<long, int>{{4, 66}, {20, 8}, {40, 8}}));
    EXPECT_EQ(positions.count(100), 1u);
    EXPECT_EQ(positions.count(-410), 1u);
    EXPECT_EQ(positions.count(50), 1u);
    EXPECT_EQ(positions.count(420), 0u);
    // "10 km" on both sides (decades with s >= 30 only).
    EXPECT_GT(seen.bitmaps, 0);
    std::vector<std::string> labels;
    for (int e = 5; e >= -2; --e)
        labels.push_back(Wq_Widgets::decadeLabel(e));
    EXPECT_EQ(labels, (std::vector<std::string>{"100km", "10 km", "1 km", "100 m", "10 m", "1 m",
                                                 ".1 m", ".01 m"}));
    EXPECT_EQ(Wq_Widgets::decadeLabel(6), nullptr);
    // At u = 1e-4 only the 100 km decade's first labelled position falls
    // short: s = 10 < 30, ticks but no label.
    view->setScale(1e-4 * 0.0003, PoseMask::CURRENT | PoseMask::SCALE);
    EXPECT_EQ(drawn().bitmaps, 0);
}

TEST_F(WidgetsInput, TheVerticalBarKeepsOutOfTheLevelViewAndTheShallowRuleAppliesFromFiveToTwenty) {
    Wq_Widgets::widgetCompass = 0;
    view->setScale(0.01 * 0.0003, PoseMask::CURRENT | PoseMask::SCALE);
    auto linesAt = [this](double p) {
        view->setPitchHeading(p, 0, PoseMask::CURRENT | PoseMask::ORIENTATION);
        return drawn().lines.size();
    };
    Wq_Widgets::widgetHScale = 0;
    const std::size_t axesOnly = 2;
    EXPECT_GT(linesAt(45), axesOnly);
    for (double p : {85.0, 90.0, 95.0})
        EXPECT_EQ(linesAt(p), axesOnly) << p;
    // With the horizontal bar, a view between 85 and 95 gets its vertical
    // bar from step 5 instead: not at exactly 85 or 95.
    Wq_Widgets::widgetHScale = 1;
    const std::size_t horizontal = linesAt(85);
    EXPECT_EQ(linesAt(95), horizontal);
    EXPECT_GT(linesAt(90), horizontal);

    // Shallow-angle compensation: pitch 12 draws the handle as at 20 and
    // the arrow at -70; 5 and 21 are left alone.
    Wq_Widgets::widgetCompass = 1;
    auto picture = [this](double p, int shallowOn) {
        Wq_Widgets::widgetShallow = shallowOn;
        view->setPitchHeading(p, 0, PoseMask::CURRENT | PoseMask::ORIENTATION);
        auto seen = drawn();
        std::vector<std::array<float, 4>> arrow;  // the black outline pass
        for (const auto& l : seen.lines)
            if (l.rgb[0] == 0 && l.rgb[1] == 0 && l.rgb[2] == 0)
                arrow.push_back({l.a[0], l.a[1], l.b[0], l.b[1]});
        return std::make_pair(seen.polygonVertices, arrow);
    };
    EXPECT_EQ(picture(12, 1), picture(20, 0));
    EXPECT_NE(picture(12, 0), picture(20, 0));
    EXPECT_EQ(picture(5, 1), picture(5, 0));
    EXPECT_EQ(picture(21, 1), picture(21, 0));
    EXPECT_EQ(Wq_Widgets::northArrowWidth(600), 3.0f);
    EXPECT_EQ(Wq_Widgets::northArrowWidth(601), 4.0f);
}

TEST_F(WidgetsInput, DraggingTheHandleTurnsTheViewAndButtonThreeKeepsItSpinning) {
    Wq_Widgets::widgetHScale = Wq_Widgets::widgetVScale = 0;
    int hx = 0, hy = 0;
    ASSERT_TRUE(findPart(Wq_Widgets::HANDLE, hx, hy));
    EXPECT_FALSE(view->isFrozen());
    DragHandle3D* handle = widgets->getHandle();

    // Grab, move right, and the view turns at every idle pass.
    EXPECT_EQ(button(widgetsButton1, true, hx, hy), 1);
    EXPECT_EQ(widgets->getState(), Wq_Widgets::GRABBED);
    EXPECT_TRUE(view->isFrozen());
    EXPECT_EQ(motion(hx + 40, hy), 1);
    idle();
    EXPECT_LT(handle->getDeflection(), 0);
    EXPECT_TRUE(handle->isHighlighted());
    const double first = heading();
    idle();
    idle();
    EXPECT_NE(heading(), first);
    EXPECT_NEAR(heading(), -handle->getHeading(), 1e-4);
    // Button 2 is never the widgets'.
    EXPECT_EQ(button(widgetsButton2, true, hx, hy), 0);
    EXPECT_EQ(button(widgetsButton2, false, hx, hy), 0);
    EXPECT_EQ(button(widgetsButton1, false, hx + 40, hy), 0);
    EXPECT_EQ(widgets->getState(), Wq_Widgets::RELEASED);
    EXPECT_EQ(handle->getDeflection(), 0);
    EXPECT_FALSE(view->isFrozen());
    const double settled = heading();
    idle();
    EXPECT_EQ(heading(), settled);

    // Button 3 while the handle is held: it keeps turning after both go up.
    button(widgetsButton1, true, hx, hy);
    motion(hx + 40, hy);
    idle();
    EXPECT_EQ(button(widgetsButton3, true, hx + 40, hy), 1);
    EXPECT_TRUE(widgets->isSpinning());
    EXPECT_EQ(widgets->getState(), Wq_Widgets::PRESSED_AGAIN);
    button(widgetsButton1, false, hx + 40, hy);
    EXPECT_EQ(widgets->getState(), Wq_Widgets::RELEASED);
    button(widgetsButton3, false, hx + 40, hy);
    EXPECT_EQ(widgets->getState(), Wq_Widgets::SPINNING);
    EXPECT_TRUE(view->isFrozen());
    const double spun = heading();
    idle();
    EXPECT_NE(heading(), spun);
    // A press on nothing keeps it spinning and passes on.
    EXPECT_EQ(button(widgetsButton1, true, 5, 295), 0);
    EXPECT_EQ(widgets->getState(), Wq_Widgets::SPINNING);
    button(widgetsButton1, false, 5, 295);
    const double still = heading();
    idle();
    EXPECT_NE(heading(), still);
    // A press on the handle stops it.
    EXPECT_EQ(button(widgetsButton1, true, hx, hy), 1);
    EXPECT_FALSE(widgets->isSpinning());
    button(widgetsButton1, false, hx, hy);
    EXPECT_FALSE(view->isFrozen());
    EXPECT_FALSE(widgets->holdsViewFrozen());
}

TEST_F(WidgetsInput, TheConeTiltsTheViewWithinItsRange) {
    Wq_Widgets::widgetHScale = Wq_Widgets::widgetVScale = 0;
    int cx = 0, cy = 0;
    ASSERT_TRUE(findPart(Wq_Widgets::CONE_OR_RING, cx, cy));
    EXPECT_EQ(button(widgetsButton1, true, cx, cy), 1);
    // Moving up (toward the top, smaller y) tilts down by half the scaled
    // drag: dy x 500 / 300 pixels, halved.
    motion(cx, cy - 30);
    idle();
    // -25 is clamped to the view's -15, which the handle then follows.
    EXPECT_NEAR(pitch(), -15.0, 1e-4);
    EXPECT_NEAR(widgets->getHandle()->getTilt(), -15.0, 1e-4);
    motion(cx, cy + 300);
    idle();
    EXPECT_NEAR(pitch(), 90.0, 1e-4);
    button(widgetsButton1, false, cx, cy + 300);
    EXPECT_FALSE(view->isFrozen());
    EXPECT_FALSE(widgets->getHandle()->isHighlighted());
}

TEST_F(WidgetsInput, AScaleBarPressPushesAScaleDragButTheVerticalOneNotInGuiModeTwo) {
    Wq_Widgets::widgetCompass = 0;
    view->setScale(0.01 * 0.0003, PoseMask::CURRENT | PoseMask::SCALE);
    view->setPitchHeading(45, 0, PoseMask::CURRENT | PoseMask::ORIENTATION);
    // A 10 km tick of each bar, from what the widgets draw.
    const auto seen = drawn();
    int hx = -1, hy = -1, vx = -1, vy = -1;
    for (const auto& l : seen.lines) {
        const float length = std::hypot(l.b[0] - l.a[0], l.b[1] - l.a[1]);
        if (l.a[0] == l.b[0] && l.a[0] > 220 && length > 15 && hx < 0) {
            hx = std::lround(l.a[0]);
            hy = 300 - std::lround((l.a[1] + l.b[1]) / 2);
        }
        if (std::fabs(l.a[1] - l.b[1]) < 0.01f && l.a[1] > 165 && length > 8 && length < 25 &&
            std::fabs((l.a[0] + l.b[0]) / 2 - 200) < 1 && vx < 0) {
            vx = 200;
            vy = 300 - std::lround(l.a[1]);
        }
    }
    ASSERT_GE(hx, 0);
    ASSERT_GE(vx, 0);
    window->Display();
    InputMediator* own = window->getMediator();
    struct Row {
        int x, y, mode;
        bool pushed, vertical;
    };
    for (const Row& row : {Row{hx, hy, 0, true, false}, Row{vx, vy, 0, true, true},
                           Row{vx, vy, 2, false, false}, Row{hx, hy, 2, true, false}}) {
        SCOPED_TRACE(std::to_string(row.x) + "," + std::to_string(row.y) + " mode " +
                     std::to_string(row.mode));
        setGuiMode(row.mode);
        const std::size_t before = own->stackOrder().size();
        const int down = EventCode::FromWindow | 1 | widgetsButton1 | EventCode::Down;
        const int up = EventCode::FromWindow | 1 | widgetsButton1 | EventCode::Up;
        Event press(window, down), release(window, up);
        press.data = release.data = 1;
        press.x = release.x = row.x;
        press.y = release.y = row.y;
        const int answer = widgets->HandleInput(down, &press);
        const short part = widgets->getPickedPart();
        const auto stack = own->stackOrder();
        if (!row.pushed) {
            // In GUI mode 2 the vertical bar is a part the widgets grab.
            EXPECT_EQ(answer, 1);
            EXPECT_EQ(part, Wq_Widgets::VSCALE);
            EXPECT_EQ(stack.size(), before);
            widgets->HandleInput(up, &release);
            continue;
        }
        // The widgets pass the press on: the drag on the window's stack
        // takes it, and its release ends its life.
        EXPECT_EQ(answer, 0);
        EXPECT_LE(part, 0);
        ASSERT_EQ(stack.size(), before + 1);
        auto* drag = dynamic_cast<ScaleDrag*>(stack.front());
        ASSERT_NE(drag, nullptr);
        EXPECT_EQ(drag->isVertical(), row.vertical);
        EXPECT_FALSE(drag->isPersistent());
        Watch<Interactor> alive(drag);
        EXPECT_EQ(own->HandleInput(down, &press), 1);
        own->HandleInput(up, &release);
        EXPECT_FALSE(alive);
        widgets->HandleInput(up, &release);
    }
    EXPECT_FALSE(view->isFrozen());
}

TEST_F(WidgetsInput, TheHandleFollowsTheViewAndResetGoesHome) {
    view->setPitchHeading(40, 30, PoseMask::CURRENT | PoseMask::ORIENTATION);
    EXPECT_NEAR(widgets->getHandle()->getHeading(), -30, 1e-4);
    EXPECT_NEAR(widgets->getHandle()->getTilt(), 40, 1e-4);
    view->setPitchHeading(10, 70, PoseMask::HOME | PoseMask::ORIENTATION);
    window->resetViewToHome();
    EXPECT_NEAR(heading(), 70, 1e-9);
    EXPECT_NEAR(widgets->getHandle()->getHeading(), -70, 1e-4);
}

TEST(WidgetsHits, RecordsAreReadInOrderAndBadOnesAreNoPart) {
    using H = Wq_Widgets::Hit;
    auto pairs = [](const std::vector<H>& hits) {
        std::vector<std::pair<short, short>> out;
        for (const H& h : hits)
            out.push_back({h.name, h.part});
        return out;
    };
    const unsigned int buffer[] = {3, 0, 0, 733, 0, 2,   // the handle
                                   2, 0, 0, 733, 0,      // two names: no part
                                   3, 0, 0, 9,   0, 5,   // another first name
                                   3, 0, 0, 733, 0, 6};  // the vertical bar
    const std::size_t words = sizeof buffer / sizeof buffer[0];
    EXPECT_EQ(pairs(Wq_Widgets::readHits(buffer, words, 4)),
              (std::vector<std::pair<short, short>>{{0, 2}, {-1, -1}, {-1, -1}, {0, 6}}));
    // An overflowing pick's negative count reads nothing; a count or a
    // record past the buffer's end stops the reading.
    EXPECT_TRUE(Wq_Widgets::readHits(buffer, words, -1).empty());
    EXPECT_EQ(Wq_Widgets::readHits(buffer, words, 40).size(), 4u);
    EXPECT_EQ(Wq_Widgets::readHits(buffer, 8, 4).size(), 1u);
    const unsigned int huge[] = {0xFFFFFFFFu, 0, 0};
    EXPECT_TRUE(Wq_Widgets::readHits(huge, 3, 1).empty());
    EXPECT_TRUE(Wq_Widgets::readHits(huge, 2, 1).empty());
}

}  // namespace
