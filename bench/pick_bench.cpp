// One pick among 10k scene objects (each a small square in the window's
// view, drawn into the selection buffer by the pick interactor) beside the
// same objects drawn once into the frame under the same view, which is the
// object part of one frame's time; the ratio of the two is printed at the
// end. Both run in a real 3-D window's own context (a Togl widget under
// Xvfb), which the pick makes current as it does in the viewer; a pick that
// does not select the square under the pointer fails the benchmark.
// Needs an X display with GLX (run under xvfb-run).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/events/Event.h"
#include "engine/scene/Object.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "interactors/PickInteractor.h"

// Before the X11 headers, whose Button3 macro hides the event code's name.
constexpr int BUTTON3_PRESS = EventCode::FromWindow | EventCode::Button3 | EventCode::Down | 1;

#include <tcl.h>
#include "RatioReporter.h"
#include "TkBenchInterp.h"

namespace {

// Large enough that the pick's five pixels around the pointer meet one
// column of squares only.
constexpr int WIDTH = 320;
constexpr int HEIGHT = 240;
constexpr int OBJECTS = 10000;
// The square on the line of sight through the window's centre, nearest
// the eye: x = 0 on the first row.
constexpr int UNDER_THE_POINTER = 50;

// A 2 cm square at its own place, north of the view.
class SmallSquare : public Object {
public:
    SmallSquare(double x, double y) : x(x), y(y) {}
    void Draw(float, Window3D*) override {
        glBegin(GL_QUADS);
        glVertex3d(x - 0.01, y, -0.01);
        glVertex3d(x + 0.01, y, -0.01);
        glVertex3d(x + 0.01, y, 0.01);
        glVertex3d(x - 0.01, y, 0.01);
        glEnd();
    }
    double x, y;
};

struct Fixture {
    Tcl_Interp* interp = nullptr;
    Window3D* window = nullptr;
    std::vector<std::unique_ptr<SmallSquare>> objects;
    bool ready = false;
};

// One interpreter, one 3-D window with a shown widget and the squares, for
// the whole run.
Fixture& fixture() {
    static Fixture f;
    static bool tried = false;
    if (tried)
        return f;
    tried = true;
    static char name[] = "pick_bench";
    f.interp = startSceneBenchInterpreter(name);
    if (!f.interp)
        return f;
    if (!showBenchWindow(f.interp, f.window, "pickBench", WIDTH, HEIGHT) || !f.window->makeCurrent())
        return f;
    for (int i = 0; i < OBJECTS; ++i)
        f.objects.push_back(std::make_unique<SmallSquare>((i % 100 - 50) * 0.05, 5.0 + i / 100 * 0.01));
    f.ready = true;
    return f;
}

void BM_PickAmong10kObjects(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("needs an X display with GLX");
        return;
    }
    Event press(f.window, BUTTON3_PRESS);
    press.data = 3;
    press.x = WIDTH / 2;
    press.y = HEIGHT / 2;
    const Object* expected = f.objects[UNDER_THE_POINTER].get();
    long found = 0;
    for (auto _ : state) {
        // A selected object is left out of the pick's drawing: each pick
        // starts with none.
        state.PauseTiming();
        Object::selectObject(nullptr, false);
        state.ResumeTiming();
        PickInteractor::getInstance()->pickObject(0x200, &press);
        if (Object::getSelectedObject() == expected)
            ++found;
    }
    Object::selectObject(nullptr, false);
    if (found != static_cast<long>(state.iterations()))
        state.SkipWithError("the pick did not select the square under the pointer");
}
BENCHMARK(BM_PickAmong10kObjects)->Unit(benchmark::kMillisecond);

void BM_Draw10kObjectsOnce(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("needs an X display with GLX");
        return;
    }
    f.window->makeCurrent();
    ViewManager* view = f.window->getViewManager();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        view->pushView(false);
        for (const auto& object : f.objects)
            object->Draw(0.5f, f.window);
        view->popView();
        glFinish();
    }
}
BENCHMARK(BM_Draw10kObjectsOnce)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto pick = reporter.seconds.find("BM_PickAmong10kObjects");
    const auto draw = reporter.seconds.find("BM_Draw10kObjectsOnce");
    if (pick != reporter.seconds.end() && draw != reporter.seconds.end() && draw->second > 0)
        std::printf("pick / draw of 10k objects: %.2f (%.3f ms / %.3f ms)\n",
                    pick->second / draw->second, pick->second * 1e3, draw->second * 1e3);
    return reporter.failed ? 1 : 0;
}
