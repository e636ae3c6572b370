// The screen widgets on a real Togl window under Xvfb: what they draw
// (lines and labels read back through GL_FEEDBACK, pixels of the window's
// own frame), what their selection pick hits, and how presses, motion and
// idle passes steer the view.

#include <gtest/gtest.h>

#include <cmath>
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
#include "engine/view/LightDirector.h"
#include "engine/view/ToglWindow.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "interactors/ScaleDrag.h"
#include "interactors/Wq_Widgets.h"
#include "tests/engine/view/TkTestSupport.h"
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
        widgetsInterp = ToglWindow::getMainInterp();
        if (!widgetsInterp) {
            widgetsInterp = createTkTestInterp();
            ASSERT_EQ(ToglWindow::appInit(widgetsInterp), TCL_OK)
                << Tcl_GetStringResult(widgetsInterp);
        }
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

TEST_F(WidgetsTest, Debug) {
    auto seen = drawn();
    for (auto& l : seen.lines)
        std::printf("%g %g - %g %g  (%g %g %g)\n", l.a[0], l.a[1], l.b[0], l.b[1], l.rgb[0],
                    l.rgb[1], l.rgb[2]);
    std::printf("polygons %d bitmaps %d\n", seen.polygons, seen.bitmaps);
    for (size_t i = 0; i < seen.polygonVertices.size() && i < 20; ++i)
        std::printf("pv %g %g %g\n", seen.polygonVertices[i][0] + 1000,
                    seen.polygonVertices[i][1] + 1000, seen.polygonVertices[i][2]);
}

}  // namespace
