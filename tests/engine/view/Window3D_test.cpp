// The 3-D window built and initialised on real Togl widgets (under Xvfb)
// in a real interpreter: its interactor stacks, the records its input
// sub-commands post, what windows share, and its destruction.

#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/events/Event.h"
#include "engine/events/InputMediator.h"
#include "engine/base/ProgramWide.h"
#include "engine/view/ToglWindow.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "engine/view/WindowMediator.h"
#include "tq/tqCommandInterface.h"
#include "interactors/EventHandler.h"
#include "interactors/InputTentacle.h"
#include "interactors/PositionDrag.h"
#include "interactors/ViewNudger.h"
#include "interactors/Wq_Widgets.h"
#include "interactors/ZoomInteractor.h"
#include "main/MainWindow.h"
#include "tests/engine/view/TkTestSupport.h"

// After the engine's headers: X11's macros would clash with them.
#include <togl.h>

#include "tests/support/DisplayCheck.h"

namespace {

// The smallest window that is a ToglWindow but not a Window3D. It draws nothing, and serves only
// to give asWindow3D() something it must answer with null.
class PlainWindow : public ToglWindow {
public:
    PlainWindow() : ToglWindow("") {}
    void Display() override {}
};

// Stays null when there is no display. The static helpers below use it unchecked, which holds
// because SetUp() skips each test before its body in that case.
Tcl_Interp* window3dInterp = nullptr;

class Window3DTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. An interpreter already registered as the main
    // one is taken over as it stands, so appInit() is not run a second time and addOption keeps
    // whatever definition it already has there.
    static void SetUpTestSuite() {
        // GLUT ends the process when it cannot open a display.
        if (!tethyra_test::missingDisplay().empty())
            return;
        window3dInterp = ToglWindow::getMainInterp();
        if (window3dInterp)
            return;
        window3dInterp = createTkTestInterp();
        ASSERT_EQ(ToglWindow::appInit(window3dInterp), TCL_OK) << Tcl_GetStringResult(window3dInterp);
        // The GUI's menu procedure, as the start-up GUI defines it.
        ASSERT_EQ(eval("proc addOption {args} {lappend ::options $args}"), TCL_OK);
    }

    // An existing WindowMediator is looked up before one is made, so tests follow one another on
    // the same instance. It is pushed here and removed in TearDown(), never deleted by the
    // fixture.
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        windows = WindowMediator::instance();
        if (!windows)
            windows = new WindowMediator("Window");
        InputMediator::getInternal()->push(windows, -1);
    }
    // GoogleTest calls this after a skipped SetUp() too; windows is then still null and there is
    // nothing to remove.
    void TearDown() override {
        if (windows)
            InputMediator::getInternal()->remove(windows, -1);
    }

    // Returns the Tcl code only. The script runs at global level, and its value or error text
    // stays in the interpreter until the next eval(), so read result() before evaluating anything
    // else.
    static int eval(const std::string& script) {
        return Tcl_EvalEx(window3dInterp, script.c_str(), -1, TCL_EVAL_GLOBAL);
    }
    static std::string result() { return Tcl_GetStringResult(window3dInterp); }

    // Makes the widget that binds the waiting window.
    static void makeWidget(const std::string& path, const std::string& ident) {
        // The braces keep an ident with spaces or semicolons one word, as "b; set ::injected 1"
        // needs further down; an unbalanced brace would break the script. The closing update lets
        // pending Tk work run, so the caller finds the widget packed and its window bound.
        // Construct the window before calling this.
        const std::string script = "togl " + path + " -ident {" + ident +
                                   "} -width 64 -height 48 -rgba true -double true -depth true;"
                                   " pack " + path + "; update";
        // A fatal failure here leaves only this helper, not the calling test, which goes on with
        // its next line.
        ASSERT_EQ(eval(script), TCL_OK) << result();
    }

    WindowMediator* windows = nullptr;
};

TEST_F(Window3DTest, InitStacksTheWindowsInteractorsInOrder) {
    // These totals are shared by all 3-D windows in the process, so the test compares against a
    // baseline instead of fixed numbers. The window counts from its construction, before it has a
    // widget.
    const float sumBefore = Window3D::getWindowWeightSum();
    const int countBefore = Window3D::getWeightedWindowCount();
    auto* window = new Window3D("w3order");
    EXPECT_FLOAT_EQ(Window3D::getWindowWeightSum(), sumBefore + 1.0f);
    EXPECT_EQ(Window3D::getWeightedWindowCount(), countBefore + 1);
    EXPECT_EQ(window->getPoseState(), window->getViewManager()->getPosableState());
    makeWidget(".w3order", "w3order");
    ASSERT_EQ(window->getToglHandle() != nullptr, true);

    // Own stack, asked top first: zoom, nudging, the window itself.
    const std::vector<Interactor*> own = window->getMediator()->stackOrder();
    // Guards the three indexed reads below. More entries may follow; only the top three places are
    // fixed.
    ASSERT_GE(own.size(), 3u);
    EXPECT_EQ(own[0], static_cast<Interactor*>(window->getZoomInteractor()));
    EXPECT_STREQ(own[0]->className(), "ZoomInteractor");
    EXPECT_EQ(own[1], static_cast<Interactor*>(window->getViewNudger()));
    EXPECT_STREQ(own[1]->className(), "ViewNudger");
    EXPECT_EQ(own[2], window);
    EXPECT_EQ(window->getPositionDrag(), nullptr);

    // Priority stack, asked top first: tentacle, view (when it takes input),
    // widgets.
    std::vector<Interactor*> expected = {window->getInputTentacle()};
    // The expected list has three entries when the view manager is also an Interactor, otherwise
    // two.
    if (auto* view = dynamic_cast<Interactor*>(window->getViewManager()))
        expected.push_back(view);
    expected.push_back(static_cast<Interactor*>(window->getWidgets()));
    std::vector<Interactor*> first = window->getMediator()->getPriorityMediator()->stackOrder();
    // Cuts off whatever lies below the entries of interest. If the stack is shorter than expected
    // it keeps its own length, and the comparison fails instead of passing on padding.
    first.resize(std::min(first.size(), expected.size()));
    EXPECT_EQ(first, expected);
    EXPECT_STREQ(window->getWidgets()->className(), "Wq_Widgets");

    // The tentacle hands the window motion and idle events.
    EXPECT_EQ(window->getInputTentacle()->getOwner(), window);
    // Bit 0x200 is the one shared by the three motion records in the next test (0x601, 0xA01,
    // 0x201); the mouse and keyboard types there lack it.
    EXPECT_EQ(window->getInputTentacle()->getFilter(), 0x200u);
    EXPECT_TRUE(window->getInputTentacle()->getPassIdle());
    EXPECT_EQ(windows->countEntries(window), 1);

    // GL state of a 3-D window.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));

    // Destroying the widget takes the window with it, so the pointer must not be used after this
    // line. The totals falling back to the baseline show that it went.
    ASSERT_EQ(eval("destroy .w3order; update"), TCL_OK);
    EXPECT_FLOAT_EQ(Window3D::getWindowWeightSum(), sumBefore);
    EXPECT_EQ(Window3D::getWeightedWindowCount(), countBefore);
}

TEST_F(Window3DTest, InputSubcommandsPostExactRecordsToTheWindowsOwnStack) {
    auto* window = new Window3D("w3input");
    makeWidget(".w3input", "w3input");
    struct Seen {
        int type;
        int data;
        int modifier;
        long x, y;
        Interactor* source;
        int synthetic;
        int extraCount;
    };
    // The callback holds this by reference, so it must outlive the witness.
    std::vector<Seen> seen;
    auto* witness = new EventHandler("");
    witness->setCallback([&seen](int type, Event* event) {
        // Idle and User events are not what the sub-commands are tested for, and one slipping in
        // would upset the exact count and order compared below.
        if (type != EventCode::Idle && !(type & EventCode::User))
            seen.push_back({type, event->data.asInt(), event->modifier.asInt(), event->x, event->y,
                            event->source.get(), event->synthetic, event->extraCount});
        return 0;
    });
    window->getMediator()->push(witness, -1);

    ASSERT_EQ(eval(".w3input mouse 5 6 8 4 0"), TCL_OK) << result();
    ASSERT_EQ(eval(".w3input mouse 7 8 0 1 1"), TCL_OK) << result();
    ASSERT_EQ(eval(".w3input motion 9 10 1 1; .w3input motion 9 10 1 -1; .w3input motion 9 10 1 0"),
              TCL_OK);
    ASSERT_EQ(eval(".w3input keyboard 1 2 4 Escape 0 65307"), TCL_OK) << result();
    ASSERT_EQ(eval(".w3input keyboard 1 2 4 , 1 44"), TCL_OK) << result();

    // Columns are type, data, modifier, x, y. "mouse 5 6 8 4 0" gives x 5, y 6, modifier 8 and
    // data 4. The last word of motion selects the type: 1 gives 0x601, -1 gives 0xA01, 0 gives
    // 0x201. For keyboard the data is the final number, 65307 being 0xFF1B and 44 the comma, while
    // the word before it, 0 or 1, selects 0x11 or 0x21.
    const std::vector<std::vector<long>> expected = {
        {0x1001, 4, 8, 5, 6}, {0x2041, 1, 0, 7, 8},      {0x601, 0, 1, 9, 10},
        {0xA01, 0, 1, 9, 10}, {0x201, 0, 1, 9, 10},      {0x11, 0xFF1B, 4, 1, 2},
        {0x21, ',', 4, 1, 2}};
    // Fatal, because the loop indexes expected by the length of seen.
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].type, expected[i][0]);
        EXPECT_EQ(seen[i].data, expected[i][1]);
        EXPECT_EQ(seen[i].modifier, expected[i][2]);
        EXPECT_EQ(seen[i].x, expected[i][3]);
        EXPECT_EQ(seen[i].y, expected[i][4]);
        EXPECT_EQ(seen[i].source, window);
        EXPECT_EQ(seen[i].synthetic, 0);
        EXPECT_EQ(seen[i].extraCount, 0);
    }

    // A refused word posts nothing.
    EXPECT_EQ(eval(".w3input mouse 5 6 8 four 0"), TCL_ERROR);
    EXPECT_EQ(seen.size(), expected.size());

    // The test owns the witness: it leaves the stack before it is deleted, and both happen while
    // the window and its mediator still exist.
    window->getMediator()->remove(witness, -1);
    delete witness;
    ASSERT_EQ(eval("destroy .w3input; update"), TCL_OK);
}

TEST_F(Window3DTest, ASecondWindowSharesWhatTheFirstSetUp) {
    auto* first = new MainWindow();
    mainWindow = first;
    makeWidget(".w3first", "w3first");
    ASSERT_NE(first->getNotes(), nullptr);
    const std::vector<const char*> names = {"overview", "lockTo", "perspective", "screenShot"};
    for (const char* name : names)
        EXPECT_TRUE(ToglWindow::isSubcommand(name)) << name;
    // An earlier test may already have done this one-time set-up, so the checks ask only that it
    // is done, not that this window did it.
    ASSERT_TRUE(Window3D::subcommandsRegistered());
    // Empties the menu record and keeps a copy of globalVariables, so that anything the second
    // window adds shows up as a difference.
    ASSERT_EQ(eval("set ::options {}; set ::globalsBefore $::globalVariables"), TCL_OK);

    // The first window made the program's one 3-D cursor.
    Object* cursor = Window3D::getCursorObject();
    auto* second = new Window3D("w3second");
    makeWidget(".w3second", "w3second");
    // Nothing registered, linked or added to the menu again.
    ASSERT_EQ(eval("list $::options [expr {$::globalVariables eq $::globalsBefore}]"), TCL_OK);
    // An empty list of menu options, then 1 for an unchanged globalVariables.
    EXPECT_EQ(result(), "{} 1");
    EXPECT_EQ(second->getNotes(), first->getNotes());
    EXPECT_EQ(Window3D::getCursorObject(), cursor);
    // The 3-D sub-commands reach the window's own Command; a sub-window's
    // own words do not (the window base answers them).
    EXPECT_EQ(eval(".w3second lockTo -1"), TCL_ERROR);
    EXPECT_EQ(result(), "Incorrect use of lockTo subcommand.  Usage options:\n"
                        "<window> lockTo <name> <lock-type>\n");

    // The compass ring: point 0 north, clockwise, radii 3/14 and 5/14.
    ASSERT_TRUE(Window3D::compassTablesReady());
    // The indices step by 22.5 degrees: point 4 is at 90 degrees, due east, with outer x 0.5 +
    // 5/14, about 0.857, and y back at the centre 0.5. Point 12 is at 270 degrees, due west, with
    // inner x 0.5 - 3/14, about 0.286.
    EXPECT_FLOAT_EQ(Window3D::getCompassInnerX()[0], 0.5f);
    EXPECT_FLOAT_EQ(Window3D::getCompassInnerY()[0], 0.5f + 3.0f / 14.0f);
    EXPECT_FLOAT_EQ(Window3D::getCompassOuterX()[4], 0.5f + 5.0f / 14.0f);
    EXPECT_NEAR(Window3D::getCompassOuterY()[4], 0.5f, 1e-6);
    EXPECT_NEAR(Window3D::getCompassInnerX()[12], 0.5f - 3.0f / 14.0f, 1e-6);

    // The overlays come from our own images in the application folder.
    const std::string watermark = std::string(ToglWindow::getAppdir()) + "/watermark.tif";
    // Without a readable image the texture is not checked, so the test also passes where the
    // application folder lacks it.
    if (std::ifstream(watermark).good()) {
        EXPECT_NE(Window3D::getWatermarkTexture(), nullptr) << watermark;
    }

    ASSERT_EQ(eval("destroy .w3second .w3first; update"), TCL_OK);
}

TEST_F(Window3DTest, GuiModeTwoAddsAPositionDragBelowNudging) {
    const int mode = getGuiMode();
    setGuiMode(2);
    auto* window = new Window3D("w3drag");
    makeWidget(".w3drag", "w3drag");
    // The mode is program-wide. It stays 2 through both construction and widget binding, and is
    // put back before the first assertion that could end the test early.
    setGuiMode(mode);
    ASSERT_NE(window->getPositionDrag(), nullptr);
    const std::vector<Interactor*> own = window->getMediator()->stackOrder();
    ASSERT_GE(own.size(), 4u);
    // The drag takes the place the window itself has in the other modes and pushes the window down
    // to index 3.
    EXPECT_EQ(own[2], window->getPositionDrag());
    EXPECT_EQ(own[3], window);
    ASSERT_EQ(eval("destroy .w3drag; update"), TCL_OK);
}

TEST_F(Window3DTest, DestroyingClosesEachSubwindowThroughTheGuiAsOneWord) {
    ASSERT_EQ(eval("set ::closed {}; set ::injected 0;"
                   "proc subwindowDestroy {ident} {lappend ::closed $ident}"),
              TCL_OK);
    auto* parentWindow = new Window3D("w3parent");
    makeWidget(".w3parent", "w3parent");
    auto* childA = new Window3D("w3childA");
    makeWidget(".w3childA", "child A");
    auto* childB = new Window3D("w3childB");
    makeWidget(".w3childB", "b; set ::injected 1");
    parentWindow->addSubwindow(childA);
    parentWindow->addSubwindow(childB);

    ASSERT_EQ(eval("destroy .w3parent; update"), TCL_OK);
    ASSERT_EQ(eval("list $::closed $::injected"), TCL_OK);
    // Both idents arrive whole and in the order the subwindows were added, and the flag is still
    // 0.
    EXPECT_EQ(result(), "{{child A} {b; set ::injected 1}} 0");
    ASSERT_EQ(eval("destroy .w3childA .w3childB; update; rename subwindowDestroy {}"), TCL_OK);
}

TEST_F(Window3DTest, RenamingMovesTheTentacleWithTheWindow) {
    auto* window = new Window3D("w3old");
    window->setName("w3new");
    // The tentacle's address lies beneath the window's, so one rename must move both: the new path
    // exists and the old window node is gone, giving "1 0".
    ASSERT_EQ(eval("list [tq address exists .Interactor.Window.w3new.mouseMotionGrabber]"
                   " [tq address exists .Interactor.Window.w3old]"),
              TCL_OK);
    EXPECT_EQ(result(), "1 0");
    // The window never got a widget: it stops waiting and goes.
    window->release();
}

TEST_F(Window3DTest, OnlyThreeDimensionalWindowsAnswerAsWindow3D) {
    auto* window = new Window3D("w3kind");
    // The same pointer comes back for a 3-D window, even one without a widget. These windows are
    // released directly, as there is no widget whose destruction would do it.
    EXPECT_EQ(asWindow3D(window), window);
    window->release();
    auto* plain = new PlainWindow();
    EXPECT_EQ(asWindow3D(plain), nullptr);
    plain->release();
    EXPECT_EQ(asWindow3D(nullptr), nullptr);
}

}  // namespace
