// One pick among 10k scene objects (each a small square in the window's
// view, drawn into the selection buffer by the pick interactor) beside the
// same objects drawn once into the frame under the same view, which is the
// object part of one frame's time.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/events/CategoryNodes.h"
#include "engine/events/Event.h"
#include "engine/scene/Object.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "interactors/PickInteractor.h"

// Before the X11 headers, whose Button3 macro hides the event code's name.
constexpr int BUTTON3_PRESS = EventCode::FromWindow | EventCode::Button3 | EventCode::Down | 1;

#include "PbufferContext.h"

namespace {

constexpr int WIDTH = 64;
constexpr int HEIGHT = 48;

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

// One off-screen context for the whole run: Mesa's GLX gives no second
// pbuffer once a display connection that made one has been closed.
PbufferContext& sharedContext() {
    static PbufferContext context{WIDTH, HEIGHT};
    return context;
}

struct Scene {
    Scene() {
        CategoryNodes::attachToRoot();
        window = std::make_unique<Window3D>("pickBench");
        window->getViewManager()->setSize(WIDTH, HEIGHT);
        for (int i = 0; i < 10000; ++i)
            objects.push_back(std::make_unique<SmallSquare>((i % 100 - 50) * 0.05, 5.0 + i / 100 * 0.01));
    }
    std::unique_ptr<Window3D> window;
    std::vector<std::unique_ptr<SmallSquare>> objects;
};

void BM_PickAmong10kObjects(benchmark::State& state) {
    PbufferContext& context = sharedContext();
    if (!context.ok()) {
        state.SkipWithError("no GLX pbuffer (run under xvfb-run)");
        return;
    }
    Scene scene;
    glViewport(0, 0, WIDTH, HEIGHT);
    glEnable(GL_DEPTH_TEST);
    Event press(scene.window.get(), BUTTON3_PRESS);
    press.data = 3;
    press.x = WIDTH / 2;
    press.y = HEIGHT / 2;
    for (auto _ : state)
        benchmark::DoNotOptimize(PickInteractor::getInstance()->pickObject(0x200, &press));
    Object::selectObject(nullptr, false);
}
BENCHMARK(BM_PickAmong10kObjects)->Unit(benchmark::kMillisecond);

void BM_Draw10kObjectsOnce(benchmark::State& state) {
    PbufferContext& context = sharedContext();
    if (!context.ok()) {
        state.SkipWithError("no GLX pbuffer (run under xvfb-run)");
        return;
    }
    Scene scene;
    glViewport(0, 0, WIDTH, HEIGHT);
    glEnable(GL_DEPTH_TEST);
    ViewManager* view = scene.window->getViewManager();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        view->pushView(false);
        for (const auto& object : scene.objects)
            object->Draw(0.5f, scene.window.get());
        view->popView();
        glFinish();
    }
}
BENCHMARK(BM_Draw10kObjectsOnce)->Unit(benchmark::kMillisecond);

}  // namespace
