// Frames of a real 3-D window (a Togl widget under Xvfb, llvmpipe) showing
// 1k, 10k and 100k small boxes, scene objects of this benchmark's own type:
// time per frame and frames per second of Window3D::Display (the whole
// low-resolution frame with its swap; no pacing, nothing sleeps), with the
// growth between sizes fitted as O(N), both steady (after one frame of the
// scene) and the first frame after the scene was filled. Beside them, the
// floor: the same boxes drawn by a bare GL loop into the same widget with
// the same swap, steady and the first after its places were made. And one
// pick among the 1k, 10k and 100k boxes beside one frame of them. The
// 10k-box frame with the screen widgets off and on, the widgets' drawing
// alone, and their selection pick beside a bare GL_SELECT pass that draws
// the same names.
// Needs an X display with GLX (run under xvfb-run).
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/events/Event.h"
#include "engine/scene/Object.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "interactors/PickInteractor.h"
#include "interactors/Wq_Widgets.h"

// Before the X11 headers, whose Button1 macro hides the event code's name.
constexpr int BUTTON1_PRESS = EventCode::FromWindow | EventCode::Button1 | EventCode::Down | 1;

#include <tcl.h>
#include "TkBenchInterp.h"
#include <togl.h>
#include <GL/glu.h>

namespace {

constexpr int WIDTH = 320;
constexpr int HEIGHT = 240;
constexpr double HALF = 0.01;  // half the edge of a box, metres

// The six faces of a box of edge 2 HALF centred at (x, y, z).
void drawBox(double x, double y, double z) {
    glBegin(GL_QUADS);
    glVertex3d(x - HALF, y - HALF, z - HALF);
    glVertex3d(x + HALF, y - HALF, z - HALF);
    glVertex3d(x + HALF, y - HALF, z + HALF);
    glVertex3d(x - HALF, y - HALF, z + HALF);
    glVertex3d(x - HALF, y + HALF, z - HALF);
    glVertex3d(x - HALF, y + HALF, z + HALF);
    glVertex3d(x + HALF, y + HALF, z + HALF);
    glVertex3d(x + HALF, y + HALF, z - HALF);
    glVertex3d(x - HALF, y - HALF, z - HALF);
    glVertex3d(x - HALF, y - HALF, z + HALF);
    glVertex3d(x - HALF, y + HALF, z + HALF);
    glVertex3d(x - HALF, y + HALF, z - HALF);
    glVertex3d(x + HALF, y - HALF, z - HALF);
    glVertex3d(x + HALF, y + HALF, z - HALF);
    glVertex3d(x + HALF, y + HALF, z + HALF);
    glVertex3d(x + HALF, y - HALF, z + HALF);
    glVertex3d(x - HALF, y - HALF, z - HALF);
    glVertex3d(x - HALF, y + HALF, z - HALF);
    glVertex3d(x + HALF, y + HALF, z - HALF);
    glVertex3d(x + HALF, y - HALF, z - HALF);
    glVertex3d(x - HALF, y - HALF, z + HALF);
    glVertex3d(x + HALF, y - HALF, z + HALF);
    glVertex3d(x + HALF, y + HALF, z + HALF);
    glVertex3d(x - HALF, y + HALF, z + HALF);
    glEnd();
}

// This benchmark's scene-object type: one small box at its place.
class BenchBox : public Object {
public:
    BenchBox(double x, double y, double z) : x(x), y(y), z(z) {}
    const char* className() const override { return "BenchBox"; }
    void Draw(float, Window3D*) override { drawBox(x, y, z); }
    double x, y, z;
};

// Box i of n: a square grid standing 5 m north of the home view.
void boxPlace(int i, int n, double& x, double& y, double& z) {
    int side = 1;
    while (side * side < n)
        ++side;
    const double spacing = 4.0 / side;
    x = (i % side - side / 2) * spacing;
    y = 5.0;
    z = (i / side - side / 2) * spacing;
}

// 1k, 10k and 100k boxes in real time, the growth fitted as O(N).
void sizes(benchmark::internal::Benchmark* bench) {
    bench->RangeMultiplier(10)
        ->Range(1000, 100000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Complexity(benchmark::oN);
}

struct Fixture {
    Tcl_Interp* interp = nullptr;
    Window3D* window = nullptr;
    std::unique_ptr<Scene3D> scene;
    int boxes = -1;
    bool ready = false;
};

// One interpreter and one 3-D window with a shown widget for the run.
Fixture& fixture() {
    static Fixture f;
    static bool tried = false;
    if (tried)
        return f;
    tried = true;
    static char name[] = "frame_bench";
    f.interp = startSceneBenchInterpreter(name);
    if (!f.interp)
        return f;
    f.scene = std::make_unique<Scene3D>(0, nullptr);
    f.scene->setMaxTransparencyLevel(0);
    if (!showBenchWindow(f.interp, f.window, "frameBench", WIDTH, HEIGHT))
        return f;
    f.window->setScene(f.scene.get());
    // Full detail in every frame: the level of detail does not drift.
    f.scene->setLod(0.001f);
    f.ready = true;
    return f;
}

// The scene holds exactly n boxes.
void fillScene(Fixture& f, int n) {
    if (f.boxes == n)
        return;
    ObjectCollection* root = f.scene->getRoot();
    if (!root->rewind()) {
        for (Object* child = root->currentChild(); child; child = root->nextChild())
            child->markForDeletion();
        root->removeObject(nullptr);
    }
    for (int i = 0; i < n; ++i) {
        double x, y, z;
        boxPlace(i, n, x, y, z);
        root->addObject(new BenchBox(x, y, z), false);
    }
    f.boxes = n;
}

// glibc merges small freed blocks into larger ones only when a large block
// is asked for or given back: one of each (below the size it would map
// apart) does it now. Nothing is returned to the system, so no page is
// faulted in again.
void mergeFreedBlocks() {
    void* large = std::malloc(96 * 1024);
    benchmark::DoNotOptimize(large);
    std::free(large);
}

void BM_WindowFrame(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("needs an X display with GLX");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    fillScene(f, n);
    f.window->Display();  // the first frame after filling is measured apart
    glFinish();
    const long before = f.window->getFramesDrawn();
    for (auto _ : state) {
        f.window->Display();
        glFinish();
    }
    if (f.window->getFramesDrawn() - before != static_cast<long>(state.iterations()))
        state.SkipWithError("the window skipped frames");
    state.SetComplexityN(n);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WindowFrame)->Apply(sizes);

// The first frame after the scene was filled with n boxes (the filling is
// not timed). The boxes of the scene before go while the timing is paused,
// and the allocator is made to merge their freed blocks there too: it
// otherwise does so inside the next large free, which is the GL driver's in
// the timed frame (tens of milliseconds after the 100k-box scene).
void BM_FirstFrameAfterFilling(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("needs an X display with GLX");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        fillScene(f, 0);
        mergeFreedBlocks();
        fillScene(f, n);
        state.ResumeTiming();
        f.window->Display();
        glFinish();
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_FirstFrameAfterFilling)->Apply(sizes)->Iterations(3);

// The floor: clear, the same boxes in a plain loop under the same view,
// swap.
void bareFrame(Fixture& f, Togl* togl, const std::vector<double>& places) {
    f.window->makeCurrent();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    f.window->beginView(GL_BACK, false, 1);
    for (size_t i = 0; i + 2 < places.size(); i += 3)
        drawBox(places[i], places[i + 1], places[i + 2]);
    f.window->endView();
    Togl_SwapBuffers(togl);
    glFinish();
}

void BM_BareGlFrame(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("needs an X display with GLX");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    std::vector<double> places(3 * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        boxPlace(i, n, places[3 * i], places[3 * i + 1], places[3 * i + 2]);
    Togl* togl = f.window->getToglHandle();
    for (auto _ : state) {
        bareFrame(f, togl, places);
    }
    state.SetComplexityN(n);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareGlFrame)->Apply(sizes);

// The floor of the first frame: the places made anew (not timed), then
// one bare frame of them.
void BM_BareGlFirstFrame(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("needs an X display with GLX");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    Togl* togl = f.window->getToglHandle();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<double> places(3 * static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            boxPlace(i, n, places[3 * i], places[3 * i + 1], places[3 * i + 2]);
        state.ResumeTiming();
        bareFrame(f, togl, places);
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_BareGlFirstFrame)->Apply(sizes)->Iterations(3);

// One button-1 click picking among n boxes, which take clicks (the frame
// of the same scene is BM_WindowFrame/n).
void BM_PickAmongBoxes(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("needs an X display with GLX");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    fillScene(f, n);
    f.window->Display();
    Event press(f.window, BUTTON1_PRESS);
    press.data = 1;
    press.x = WIDTH / 2;
    press.y = HEIGHT / 2;
    long taken = 0;
    for (auto _ : state) {
        taken += PickInteractor::getInstance()->pickObject(0x001, &press) ? 1 : 0;
        glFinish();
    }
    if (taken != static_cast<long>(state.iterations()))
        state.SkipWithError("a pick missed the boxes");
    Object::selectObject(nullptr, false);
    state.SetComplexityN(n);
}
BENCHMARK(BM_PickAmongBoxes)->Apply(sizes);

// The 10k-box frame without (0) and with (1) the screen widgets.
void BM_TenThousandBoxesWidgets(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("needs an X display with GLX");
        return;
    }
    fillScene(f, 10000);
    f.scene->setShowWidgets(state.range(0) != 0);
    for (auto _ : state) {
        f.window->Display();
        glFinish();
    }
    f.scene->setShowWidgets(true);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TenThousandBoxesWidgets)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The widgets' own drawing alone, in the frame's eye (what they add to a
// frame of any scene).
void BM_WidgetsDraw(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("needs an X display with GLX");
        return;
    }
    f.scene->setShowWidgets(true);
    f.window->Display();
    Wq_Widgets* widgets = f.window->getWidgets();
    for (auto _ : state) {
        f.window->makeCurrent();
        f.window->getViewManager()->setEye(GL_BACK, true);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        widgets->draw();
        glFinish();
    }
}
BENCHMARK(BM_WidgetsDraw)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The widgets' selection pick at the window's centre, where the axis lines
// cross (hits, but no part that grabs the view).
void BM_WidgetsSelectionPick(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("needs an X display with GLX");
        return;
    }
    f.scene->setShowWidgets(true);
    f.window->Display();
    Wq_Widgets* widgets = f.window->getWidgets();
    for (auto _ : state) {
        benchmark::DoNotOptimize(widgets->selectionPick(WIDTH / 2, HEIGHT / 2));
        glFinish();
    }
}
BENCHMARK(BM_WidgetsSelectionPick)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The floor: a bare GL_SELECT pass under the same pick matrix with the
// widgets' names (733, 0 and each part) around one line each.
void BM_BareSelectPass(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("needs an X display with GLX");
        return;
    }
    f.window->makeCurrent();
    GLuint buffer[1000];
    long hits = 0;
    for (auto _ : state) {
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        gluPickMatrix(WIDTH / 2.0, HEIGHT / 2.0, 1.5, 1.5, viewport);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glSelectBuffer(1000, buffer);
        glRenderMode(GL_SELECT);
        glInitNames();
        glPushName(733);
        glPushName(0);
        for (GLuint part : {2u, 3u, 5u, 6u, 0u}) {
            glPushName(part);
            glBegin(GL_LINES);
            glVertex3f(-1, 0, 0);
            glVertex3f(1, 0, 0);
            glEnd();
            glPopName();
        }
        glFlush();
        hits += glRenderMode(GL_RENDER);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glFinish();
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_BareSelectPass)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
