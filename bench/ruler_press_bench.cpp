// A ruler press on a 10k x 10k seabed of 10 m cells (a generated binary
// ZELK file, the whole grid a tile) beside one coarse frame of it, in a
// real 3-D window (a Togl widget of 800 x 600 under Xvfb, llvmpipe) seen
// from above at 1:300,000 and at 1:3,000,000, and at 1:300,000 among
// 10,000 small objects over the grid (200 m plates 50 m up). The press goes to the ruler
// tool as a button-1 press from the window: the post must stand within a
// metre of the grid's own height under it. The frame is Window3D::Display
// right after the view moved, the picture a press meets. The press may
// take at most three times the frame: the program fails otherwise.
// Needs an X display with GLX (run under xvfb-run); the file goes to a
// scratch folder below the temporary directory and is removed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/events/Event.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"
#include "engine/scene/Object.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "interactors/RulerTool.h"
#include "objects/RulerPost.h"
#include "objects/Zelk.h"

// Before the X11 headers, whose Button1 macro hides the event code's name.
constexpr int BUTTON1_PRESS = EventCode::FromWindow | EventCode::Button1 | EventCode::Down | 1;

#include <tcl.h>
#include "RatioReporter.h"
#include "TkBenchInterp.h"
#include "SeabedWindowBench.h"

namespace fs = std::filesystem;

namespace {

constexpr int WIDTH = 800;
constexpr int HEIGHT = 600;
constexpr int CELLS = 10000;
constexpr double CELL = 10.0;
// The press's pixel: south-east of the middle, 150 and 110 pixels away at
// 1:300,000, nearer at smaller scales, where the grid is smaller on screen.
int pressOffset(int pixels, double scale) {
    return static_cast<int>(pixels * std::min(1.0, 300000.0 / scale));
}
constexpr double MOST_RATIO = 3.0;

// A seabed with ridges and a steep scarp, every cell holding data: a
// coarse frame stands tens of metres off it.
float depthAt(int c, int r) {
    return static_cast<float>(3000.0 + 800.0 * std::sin(c * 0.013) * std::cos(r * 0.009) +
                              150.0 * std::sin((c + 2 * r) * 0.07) +
                              (c % 1000 < 500 ? 300.0 : 0.0));
}

// A level plate, 200 m across, at its place.
class Plate : public Object {
public:
    Plate(double x, double y, double z) : x(x), y(y), z(z) {}
    void Draw(float, Window3D*) override {
        glBegin(GL_QUADS);
        glVertex3d(x - 100, y - 100, z);
        glVertex3d(x + 100, y - 100, z);
        glVertex3d(x + 100, y + 100, z);
        glVertex3d(x - 100, y + 100, z);
        glEnd();
    }
    double x, y, z;
};
constexpr int PLATES = 10000;

using Fixture = SeabedWindow;

// One interpreter, one window and the seabed for the whole run.
Fixture& fixture() {
    static Fixture f;
    static bool tried = false;
    if (!tried) {
        tried = true;
        static char name[] = "ruler_press_bench";
        f.open(name, "rulerPressBench", WIDTH, HEIGHT, CELLS, depthAt);
    }
    return f;
}

// From above over the grid's middle at 1:scale, north up.
void lookAt(Fixture& f, double scale) {
    PosableStateBase* pose = f.window->getPoseState();
    const double middle = CELLS * CELL / 2;
    pose->setPositionXYZ(middle, middle, 5000, PoseMask::CURRENT | PoseMask::POSITION);
    pose->setPitchHeading(90, 0, PoseMask::CURRENT | PoseMask::ORIENTATION);
    pose->setScale(1.0 / scale, PoseMask::CURRENT | PoseMask::SCALE);
}

// The posts the scene holds.
std::vector<Object*> posts(Fixture& f) {
    std::vector<Object*> found;
    ObjectCollection* root = f.scene->getRoot();
    if (!root->rewind())
        for (Object* child = root->currentChild(); child; child = root->nextChild())
            if (dynamic_cast<RulerPost*>(child))
                found.push_back(child);
    return found;
}

// The plates over the grid's middle (100 x 100, 1 km apart, off the
// press's pixel), or none.
void setPlates(Fixture& f, bool on) {
    ObjectCollection* root = f.scene->getRoot();
    if (!root->rewind())
        for (Object* child = root->currentChild(); child; child = root->nextChild())
            if (dynamic_cast<Plate*>(child))
                child->markForDeletion();
    root->removeObject(nullptr);
    if (!on)
        return;
    const double middle = CELLS * CELL / 2;
    for (int i = 0; i < PLATES; ++i)
        root->addObject(new Plate(middle + (i % 100 - 50) * 1000.0 + 500.0,
                                  middle + (i / 100 - 50) * 1000.0 + 500.0, 5000.0),
                        false);
}

void removePosts(Fixture& f) {
    for (Object* post : posts(f))
        post->markForDeletion();
    f.scene->getRoot()->removeObject(nullptr);
}

void BM_CoarseFrame(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("needs an X display with GLX and room for the 10k x 10k grid");
        return;
    }
    lookAt(f, static_cast<double>(state.range(0)));
    setPlates(f, state.range(1) != 0);
    f.window->Display();
    glFinish();
    const long before = f.window->getFramesDrawn();
    for (auto _ : state) {
        f.window->Display();
        glFinish();
    }
    setPlates(f, false);
    if (f.window->getFramesDrawn() - before != static_cast<long>(state.iterations()))
        state.SkipWithError("the window skipped frames");
}
BENCHMARK(BM_CoarseFrame)
    ->Args({300000, 0})
    ->Args({3000000, 0})
    ->Args({300000, PLATES})
    ->ArgNames({"scale", "objects"})
    ->Unit(benchmark::kMillisecond);

// The press on a frame just drawn after the view moved, not refined: the
// post stands on the grid all the same.
void BM_RulerPress(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("needs an X display with GLX and room for the 10k x 10k grid");
        return;
    }
    const double scale = static_cast<double>(state.range(0));
    lookAt(f, scale);
    setPlates(f, state.range(1) != 0);
    RulerTool ruler;
    Event press(f.window, BUTTON1_PRESS);
    press.data = 1;
    press.x = WIDTH / 2 + pressOffset(150, scale);
    press.y = HEIGHT / 2 + pressOffset(110, scale);
    double worst = 0.0;
    bool placed = true;
    for (auto _ : state) {
        state.PauseTiming();
        removePosts(f);
        f.window->Display();
        glFinish();
        ruler.activate();
        state.ResumeTiming();
        ruler.HandleInput(BUTTON1_PRESS, &press);
        glFinish();
        state.PauseTiming();
        const std::vector<Object*> made = posts(f);
        double at[3] = {0, 0, 0};
        if (made.size() == 1) {
            made[0]->copyPosition(at);
            worst = std::max(worst, std::fabs(at[2] - f.seabed->getHeight(at[0], at[1])));
        } else {
            placed = false;
        }
        state.ResumeTiming();
    }
    removePosts(f);
    setPlates(f, false);
    state.counters["offGrid_m"] = worst;
    if (!placed || !(worst < 1.0))
        state.SkipWithError("the post does not stand on the grid under the pointer");
}
BENCHMARK(BM_RulerPress)
    ->Args({300000, 0})
    ->Args({3000000, 0})
    ->Args({300000, PLATES})
    ->ArgNames({"scale", "objects"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bool tooSlow = false;
    for (const char* run : {"scale:300000/objects:0", "scale:3000000/objects:0",
                            "scale:300000/objects:10000"}) {
        const auto press = reporter.seconds.find(std::string("BM_RulerPress/") + run);
        const auto frame = reporter.seconds.find(std::string("BM_CoarseFrame/") + run);
        if (press == reporter.seconds.end() || frame == reporter.seconds.end() || !(frame->second > 0))
            continue;
        const double ratio = press->second / frame->second;
        std::printf("ruler press / coarse frame at %s: %.2f (%.2f ms / %.2f ms)%s\n", run, ratio,
                    press->second * 1e3, frame->second * 1e3,
                    ratio > MOST_RATIO ? ": above 3" : "");
        tooSlow = tooSlow || ratio > MOST_RATIO;
    }
    return reporter.failed || tooSlow ? 1 : 0;
}
