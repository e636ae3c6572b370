// Cost of turning a pointer position into a world point: screenToWorld
// with the depth given, and with the depth read from the depth buffer,
// beside the floor of a bare one-pixel depth glReadPixels on the same
// context and frame. Needs an X display with GLX (run under xvfb-run).
#include <memory>

#include <benchmark/benchmark.h>

#include "engine/view/ViewManager.h"

// After the engine's headers: X11's macros would clash with them.
#include "PbufferContext.h"

namespace {

constexpr int WIDTH = 256;
constexpr int HEIGHT = 192;

// One pbuffer context for the whole run with a drawn frame: a wall 10 m
// ahead of the view fills the middle of the picture.
struct Scene {
    PbufferContext context{WIDTH, HEIGHT};
    std::unique_ptr<ViewManager> view;
    bool ok = false;

    Scene() {
        if (!context.ok())
            return;
        view = std::make_unique<ViewManager>(nullptr);
        view->setSize(WIDTH, HEIGHT);
        glViewport(0, 0, WIDTH, HEIGHT);
        glEnable(GL_DEPTH_TEST);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        view->pushView(false);
        glBegin(GL_QUADS);
        glVertex3d(-1, 10, -1);
        glVertex3d(1, 10, -1);
        glVertex3d(1, 10, 1);
        glVertex3d(-1, 10, 1);
        glEnd();
        view->popView();
        glFinish();
        ok = true;
    }
};

Scene& scene() {
    static Scene instance;
    return instance;
}

// The floor: one depth value read straight from the frame.
void BM_BareDepthReadPixels(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no GLX pbuffer context (run under xvfb-run)");
        return;
    }
    float depth = 0;
    for (auto _ : state) {
        glReadPixels(WIDTH / 2, HEIGHT / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        benchmark::DoNotOptimize(depth);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareDepthReadPixels);

// A screen point whose depth the caller knows: matrices from the cache.
void BM_ScreenToWorldGivenDepth(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no GLX pbuffer context (run under xvfb-run)");
        return;
    }
    double world[3];
    for (auto _ : state) {
        double screen[3] = {WIDTH / 2.0, HEIGHT / 2.0, 0.9};
        benchmark::DoNotOptimize(s.view->screenToWorld(screen, world));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScreenToWorldGivenDepth);

// The pointer's world point: the view is pushed, the depth read, popped.
void BM_ScreenToWorldReadDepth(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no GLX pbuffer context (run under xvfb-run)");
        return;
    }
    double world[3];
    for (auto _ : state) {
        double screen[3] = {WIDTH / 2.0, HEIGHT / 2.0, -1};
        benchmark::DoNotOptimize(s.view->screenToWorld(screen, world));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScreenToWorldReadDepth);

}  // namespace
