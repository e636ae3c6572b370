// One frame of the point handle with every part (grid, bars, vertical
// marks, scale mark and ring) beside a bare draw of the same vertices
// (captured once through GL feedback), and one pick pass at the handle
// through the pick interactor beside a bare selection pass of the same
// vertices under one name. Last, a tool's key through the `internal`
// mediator (the ruler switched on and off again by Escape) beside a key
// that nobody takes on the same path, which event_delivery_bench measures
// for the mediators alone.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/base/ProgramWide.h"
#include "engine/events/CategoryNodes.h"
#include "engine/events/Event.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"
#include "engine/scene/Object.h"
#include "engine/scene/ObjectPoseState.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "interactors/PickInteractor.h"
#include "interactors/PlanarPointHandle.h"
#include "interactors/RulerTool.h"
#include "interactors/Tool3DPallette.h"

// Before the X11 headers, whose Button1 macro hides the event code's name.
constexpr int BUTTON1_PRESS = EventCode::FromWindow | EventCode::Button1 | EventCode::Down | 1;

#include "PbufferContext.h"

#include <GL/glu.h>

namespace {

constexpr int WIDTH = 200;
constexpr int HEIGHT = 150;

class BenchTarget : public Object {
public:
    BenchTarget() : Object(false, Pickable::PICK_CLICK) {
        setPosableState(new ObjectPoseState(this, ""));
        setEditable(true);
    }
    void Draw(float, Window3D*) override {}
};

struct HandleScene {
    HandleScene() {
        CategoryNodes::attachToRoot();
        window = std::make_unique<Window3D>("handleBench");
        window->getViewManager()->setSize(WIDTH, HEIGHT);
        PosableStateBase* view = window->getPoseState();
        view->setPitchHeading(90, 0, PoseMask::CURRENT | PoseMask::ORIENTATION);
        view->setScale(0.03, PoseMask::CURRENT | PoseMask::SCALE);
        saved = pointHandle;
        pointHandle = &handle;
        Object::selectObject(&target, false);
    }
    ~HandleScene() {
        Object::selectObject(nullptr, true);
        pointHandle = saved;
    }
    void frame() {
        const double origin[3] = {0, 0, 0};
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        ViewManager* view = window->getViewManager();
        view->pushView(false);
        handle.drawMarker(window.get(), origin, PointHandle::MARKER_SELECTED, true, 5.0f);
        view->popView();
    }
    // The window coordinates of every vertex the frame sends down, as
    // points, line pairs and triangles.
    void capture() {
        std::vector<GLfloat> buffer(1 << 20);
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
        glRenderMode(GL_FEEDBACK);
        frame();
        const GLint used = glRenderMode(GL_RENDER);
        for (GLint i = 0; i < used;) {
            const auto token = static_cast<GLint>(buffer[i++]);
            auto take = [&](std::vector<GLfloat>& into, int count) {
                for (int k = 0; k < count * 3; ++k)
                    into.push_back(buffer[i++]);
            };
            if (token == GL_POINT_TOKEN) {
                take(points, 1);
            } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
                take(lines, 2);
            } else if (token == GL_POLYGON_TOKEN) {
                const int count = static_cast<int>(buffer[i++]);
                std::vector<GLfloat> polygon;
                take(polygon, count);
                for (int k = 1; k + 1 < count; ++k)
                    for (int v : {0, k, k + 1})
                        for (int c = 0; c < 3; ++c)
                            triangles.push_back(polygon[v * 3 + c]);
            } else if (token == GL_PASS_THROUGH_TOKEN) {
                ++i;
            } else {
                i += 3;  // bitmaps and pixels: a position
            }
        }
    }
    void bareDraw() const {
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(0, WIDTH, 0, HEIGHT, 0, -1);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glBegin(GL_POINTS);
        for (size_t k = 0; k < points.size(); k += 3)
            glVertex3fv(&points[k]);
        glEnd();
        glBegin(GL_LINES);
        for (size_t k = 0; k < lines.size(); k += 3)
            glVertex3fv(&lines[k]);
        glEnd();
        glBegin(GL_TRIANGLES);
        for (size_t k = 0; k < triangles.size(); k += 3)
            glVertex3fv(&triangles[k]);
        glEnd();
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }

    std::unique_ptr<Window3D> window;
    PlanarPointHandle handle;
    BenchTarget target;
    PlanarPointHandle* saved = nullptr;
    std::vector<GLfloat> points, lines, triangles;
};

// One context for the whole run: a second pbuffer after the first one's
// end is refused by some GLX servers.
PbufferContext& handleContext() {
    static PbufferContext* context = new PbufferContext(WIDTH, HEIGHT);
    return *context;
}

// The context made current with the window's viewport; false (the run
// skipped) without GLX.
bool glReady(benchmark::State& state) {
    if (!handleContext().ok()) {
        state.SkipWithError("no GLX pbuffer (run under xvfb-run)");
        return false;
    }
    glViewport(0, 0, WIDTH, HEIGHT);
    glEnable(GL_DEPTH_TEST);
    return true;
}

void BM_HandleFrameAllParts(benchmark::State& state) {
    if (!glReady(state))
        return;
    HandleScene scene;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene.frame();
        glFinish();
    }
}
BENCHMARK(BM_HandleFrameAllParts)->Unit(benchmark::kMicrosecond);

void BM_BareDrawOfTheSameVertices(benchmark::State& state) {
    if (!glReady(state))
        return;
    HandleScene scene;
    scene.capture();
    state.counters["vertices"] = static_cast<double>(
        (scene.points.size() + scene.lines.size() + scene.triangles.size()) / 3);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene.bareDraw();
        glFinish();
    }
}
BENCHMARK(BM_BareDrawOfTheSameVertices)->Unit(benchmark::kMicrosecond);

void BM_PickPassAtTheHandle(benchmark::State& state) {
    if (!glReady(state))
        return;
    HandleScene scene;
    scene.frame();  // the start point and the part size
    Event press(scene.window.get(), BUTTON1_PRESS);
    press.data = 1;
    // On the grid's bars, away from the point: the pick finds a part, and
    // the grab it starts is let go again outside the timing.
    press.x = WIDTH / 2 + 20;
    press.y = HEIGHT / 2;
    for (auto _ : state) {
        benchmark::DoNotOptimize(PickInteractor::getInstance()->pickObject(0x002, &press));
        state.PauseTiming();
        scene.handle.stopDrag();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PickPassAtTheHandle)->Unit(benchmark::kMicrosecond);

void BM_BarePickPassOfTheSameVertices(benchmark::State& state) {
    if (!glReady(state))
        return;
    HandleScene scene;
    scene.capture();
    static GLuint select[2048];
    for (auto _ : state) {
        glSelectBuffer(2048, select);
        glRenderMode(GL_SELECT);
        glInitNames();
        glPushName(1);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        gluPickMatrix(WIDTH / 2 + 20, HEIGHT / 2, 5.0, 5.0, viewport);
        glOrtho(0, WIDTH, 0, HEIGHT, 0, -1);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glBegin(GL_LINES);
        for (size_t k = 0; k < scene.lines.size(); k += 3)
            glVertex3fv(&scene.lines[k]);
        glEnd();
        glBegin(GL_TRIANGLES);
        for (size_t k = 0; k < scene.triangles.size(); k += 3)
            glVertex3fv(&scene.triangles[k]);
        glEnd();
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        benchmark::DoNotOptimize(glRenderMode(GL_RENDER));
    }
}
BENCHMARK(BM_BarePickPassOfTheSameVertices)->Unit(benchmark::kMicrosecond);

// The palette on `internal`, as the main window stacks it.
struct PaletteOnInternal {
    PaletteOnInternal() {
        InputMediator::getInternal()->push(Tool3DPallette::instance(), -1);
        static RulerTool* ruler = nullptr;
        if (!ruler) {
            ruler = new RulerTool;
            Tool3DPallette::instance()->addTool(ruler);
        }
    }
    ~PaletteOnInternal() { InputMediator::getInternal()->remove(Tool3DPallette::instance()); }
};

void BM_ToolKeyOnAndEscapeOff(benchmark::State& state) {
    PaletteOnInternal palette;
    InputMediator* internal = InputMediator::getInternal();
    Event r(EventCode::FromWindow | EventCode::KeyDown | 1);
    r.data = 'r';
    Event escape(EventCode::FromWindow | EventCode::KeyDown | 1);
    escape.data = EventCode::EscapeKey;
    for (auto _ : state) {
        internal->HandleInput(r.type, &r);
        internal->HandleInput(escape.type, &escape);
    }
    PickInteractor::pickingEnabled = true;
}
BENCHMARK(BM_ToolKeyOnAndEscapeOff);

void BM_TwoKeysNobodyTakes(benchmark::State& state) {
    PaletteOnInternal palette;
    InputMediator* internal = InputMediator::getInternal();
    Event key(EventCode::FromWindow | EventCode::KeyDown | 1);
    key.data = 'q';
    for (auto _ : state) {
        internal->HandleInput(key.type, &key);
        internal->HandleInput(key.type, &key);
    }
}
BENCHMARK(BM_TwoKeysNobodyTakes);

}  // namespace
