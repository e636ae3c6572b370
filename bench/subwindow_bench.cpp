// Sub-windows of a real 3-D window (Togl widgets under Xvfb, llvmpipe) over
// frame_bench's scene of 10,000 small boxes: one round of frames (the main
// window's, with the anchors of its sub-windows, then each sub-window's
// own) with 0, 1, 2 and 4 sub-windows, beside the floor of the same run:
// 1 + N frames of the main window alone. And one anchor drawn in its
// parent (proxy, eyepoint, centre, tethers, flagpole) beside a bare GL loop
// that draws the same primitives.
// Needs an X display with GLX (run under xvfb-run).
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/scene/Object.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "main/SubWindow.h"

#include <tcl.h>
#include "TkBenchInterp.h"
#include <togl.h>

namespace {

constexpr int WIDTH = 320;
constexpr int HEIGHT = 240;
constexpr double HALF = 0.01;
constexpr int BOXES = 10000;

void drawBox(double x, double y, double z) {
    static const int faces[6][4][3] = {
        {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
        {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}},
        {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
        {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}},
        {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}},
        {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}};
    glBegin(GL_QUADS);
    for (const auto& face : faces)
        for (const auto& corner : face)
            glVertex3d(x + corner[0] * HALF, y + corner[1] * HALF, z + corner[2] * HALF);
    glEnd();
}

// frame_bench's box: one small box at its place.
class SubBenchBox : public Object {
public:
    SubBenchBox(double x, double y, double z) : x(x), y(y), z(z) {}
    const char* className() const override { return "SubBenchBox"; }
    void Draw(float, Window3D*) override { drawBox(x, y, z); }
    double x, y, z;
};

struct Fixture {
    Tcl_Interp* interp = nullptr;
    Window3D* window = nullptr;
    std::unique_ptr<Scene3D> scene;
    std::vector<Window3D*> subs;
    bool ready = false;
};

Fixture& fixture() {
    static Fixture f;
    static bool tried = false;
    if (tried)
        return f;
    tried = true;
    static char name[] = "subwindow_bench";
    f.interp = startSceneBenchInterpreter(
        name, "subwindowMinimize subwindowRestore subwindowDestroy postSubToglMenu");
    if (!f.interp)
        return f;
    // The GUI's sub-window widget: 160 x 120, packed beside the main one.
    Tcl_EvalEx(f.interp,
               "proc subtogl {path args} {"
               " togl $path -ident [lindex [split $path .] end] -width 160 -height 120"
               " -rgba true -double true -depth true; pack $path; update }",
               -1, TCL_EVAL_GLOBAL);
    SubWindow::registerKind();
    f.scene = std::make_unique<Scene3D>(0, nullptr);
    f.scene->setMaxTransparencyLevel(0);
    if (!showBenchWindow(f.interp, f.window, "subBench", WIDTH, HEIGHT))
        return f;
    f.window->setScene(f.scene.get());
    f.scene->setLod(0.001f);
    ObjectCollection* root = f.scene->getRoot();
    int side = 1;
    while (side * side < BOXES)
        ++side;
    const double spacing = 4.0 / side;
    for (int i = 0; i < BOXES; ++i)
        root->addObject(new SubBenchBox((i % side - side / 2) * spacing, 5.0,
                                        (i / side - side / 2) * spacing),
                        false);
    f.ready = true;
    return f;
}

// The main window has exactly n sub-windows.
bool haveSubwindows(Fixture& f, int n) {
    while (static_cast<int>(f.subs.size()) > n) {
        const std::string path = std::string(".") + f.subs.back()->getIdent();
        f.subs.pop_back();
        Tcl_EvalEx(f.interp, ("destroy " + path + "; update").c_str(), -1, TCL_EVAL_GLOBAL);
    }
    while (static_cast<int>(f.subs.size()) < n) {
        const std::string script = ".bench createSubwindow b" + std::to_string(f.subs.size());
        if (Tcl_EvalEx(f.interp, script.c_str(), -1, TCL_EVAL_GLOBAL) != TCL_OK)
            return false;
        f.subs.push_back(f.window->listSubwindows().back());
    }
    return true;
}

// The frames one idle round draws: the main window, then each sub-window.
void BM_FramesWithSubwindows(benchmark::State& state) {
    Fixture& f = fixture();
    const int n = static_cast<int>(state.range(0));
    if (!f.ready || !haveSubwindows(f, n)) {
        state.SkipWithError("needs an X display with GLX");
        return;
    }
    // The first frames after a change are measured by frame_bench.
    f.window->Display();
    for (Window3D* sub : f.subs)
        sub->Display();
    const long before = f.window->getFramesDrawn();
    for (auto _ : state) {
        f.window->Display();
        for (Window3D* sub : f.subs)
            sub->Display();
        glFinish();
    }
    if (f.window->getFramesDrawn() - before != static_cast<long>(state.iterations()))
        state.SkipWithError("the main window skipped frames");
    state.counters["windows"] = 1 + n;
}
BENCHMARK(BM_FramesWithSubwindows)
    ->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: 1 + N frames of the main window without sub-windows.
void BM_SingleWindowFrames(benchmark::State& state) {
    Fixture& f = fixture();
    const int n = static_cast<int>(state.range(0));
    if (!f.ready || !haveSubwindows(f, 0)) {
        state.SkipWithError("needs an X display with GLX");
        return;
    }
    f.window->Display();
    for (auto _ : state) {
        for (int i = 0; i <= n; ++i)
            f.window->Display();
        glFinish();
    }
    state.counters["windows"] = 1 + n;
}
BENCHMARK(BM_SingleWindowFrames)
    ->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// One sub-window's anchor drawn in the main window's view.
void BM_AnchorDraw(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready || !haveSubwindows(f, 1)) {
        state.SkipWithError("needs an X display with GLX");
        return;
    }
    f.window->makeCurrent();
    f.subs[0]->Display();
    f.window->makeCurrent();
    for (auto _ : state) {
        f.window->beginView(GL_BACK, false, 1);
        f.subs[0]->drawAnchorIn(f.window);
        f.window->endView();
        glFinish();
    }
}
BENCHMARK(BM_AnchorDraw)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same primitives in a bare loop: 5 proxy triangles, two box outlines
// and fills, a line, two crosses, two tether strips, a pole, a flag and a
// square.
void BM_BareAnchorPrimitives(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready || !haveSubwindows(f, 1)) {
        state.SkipWithError("needs an X display with GLX");
        return;
    }
    f.window->makeCurrent();
    for (auto _ : state) {
        f.window->beginView(GL_BACK, false, 1);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1, 1, 1, 0.3f);
        glBegin(GL_TRIANGLES);
        for (int i = 0; i < 5; ++i) {
            glVertex3f(0, 0.1f, 0);
            glVertex3f(-0.1f + i * 0.01f, 1, -0.1f);
            glVertex3f(0.1f, 1, 0.1f + i * 0.01f);
        }
        glEnd();
        for (int pass = 0; pass < 2; ++pass) {
            glBegin(GL_QUADS);
            for (int q = 0; q < 6; ++q) {
                glVertex3f(-0.01f, 0.2f, -0.01f * q);
                glVertex3f(0.01f, 0.2f, -0.01f * q);
                glVertex3f(0.01f, 0.22f, 0.01f * q);
                glVertex3f(-0.01f, 0.22f, 0.01f * q);
            }
            glEnd();
        }
        glBegin(GL_LINES);
        for (int i = 0; i < 5; ++i) {
            glVertex3f(0, 0.3f, 0.1f * i);
            glVertex3f(0.1f, 0.3f, -0.1f * i);
        }
        glEnd();
        for (int strip = 0; strip < 3; ++strip) {
            glBegin(GL_LINE_STRIP);
            glVertex3f(-0.2f, 0.01f, 0.1f);
            glVertex3f(0, 0.5f, 0);
            glVertex3f(0.2f, 0.01f, 0.1f * strip);
            glVertex3f(0.1f, 0.01f, 0.1f);
            glEnd();
        }
        glBegin(GL_LINE_LOOP);
        glVertex3f(0.01f, 0.5f, 0.01f);
        glVertex3f(0.01f, 0.5f, -0.01f);
        glVertex3f(-0.01f, 0.5f, -0.01f);
        glVertex3f(-0.01f, 0.5f, 0.01f);
        glEnd();
        glBlendFunc(GL_ONE, GL_ZERO);
        f.window->endView();
        glFinish();
    }
}
BENCHMARK(BM_BareAnchorPrimitives)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
