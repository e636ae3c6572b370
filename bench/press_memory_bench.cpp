// What ruler presses leave behind: 1,000 presses, each after a frame of a
// moved view, over a 4000 x 4000 seabed of 10 m cells (a generated binary
// ZELK file) in a real 3-D window (a Togl widget of 800 x 600 under Xvfb,
// llvmpipe) at 1:9,000 pitched 60 degrees, every post deleted again. The
// heap in use and the resident size after the first 10 presses are the
// floor; after all 1,000 each may exceed its floor by at most 4 MB (the
// presses kept a grid's worth of vertices each, 2 MB a press), and every
// post must stand within a metre of the grid's height under it. Needs an
// X display with GLX (run under xvfb-run); the file goes to a scratch
// folder below the temporary directory and is removed.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/events/Event.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"
#include "engine/scene/Object.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "interactors/PickInteractor.h"
#include "interactors/RulerTool.h"
#include "objects/RulerPost.h"
#include "objects/Zelk.h"

// Before the X11 headers, whose Button1 macro hides the event code's name.
constexpr int BUTTON1_PRESS = EventCode::FromWindow | EventCode::Button1 | EventCode::Down | 1;
constexpr int BUTTON1_RELEASE = EventCode::FromWindow | EventCode::Button1 | EventCode::Up | 1;
// A click of button 1, as the pick interactor takes it.
constexpr std::uint16_t CLICK_1 = 0x001;

#include <tcl.h>
#include "TkBenchInterp.h"
#include "SeabedWindowBench.h"

namespace fs = std::filesystem;

namespace {

constexpr int WIDTH = 800;
constexpr int HEIGHT = 600;
constexpr int CELLS = 4000;
constexpr double CELL = 10.0;
constexpr int FIRST = 10;
constexpr int PRESSES = 1000;
constexpr double MOST_GROWTH_MB = 4.0;

float depthAt(int c, int r) {
    return static_cast<float>(3000.0 + 300.0 * std::sin(c * 0.013) * std::cos(r * 0.009) +
                              60.0 * std::sin((c + 2 * r) * 0.07));
}

// The heap in use and the resident size, in MB.
double heapMb() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

double residentMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

using Fixture = SeabedWindow;

Fixture& fixture() {
    static Fixture f;
    static bool tried = false;
    if (!tried) {
        tried = true;
        static char name[] = "press_memory_bench";
        f.open(name, "pressMemoryBench", WIDTH, HEIGHT, CELLS, depthAt);
    }
    return f;
}

// Over the grid's middle at 1:9,000, pitched 60 degrees, the heading
// turned a little with each press (the view moves between presses).
void lookAt(Fixture& f, int press) {
    PosableStateBase* pose = f.window->getPoseState();
    const double middle = CELLS * CELL / 2;
    pose->setPositionXYZ(middle + (press % 7) * 30.0, middle + (press % 5) * 30.0, 3000,
                         PoseMask::CURRENT | PoseMask::POSITION);
    pose->setPitchHeading(60, (press % 11) * 3.0, PoseMask::CURRENT | PoseMask::ORIENTATION);
    pose->setScale(1.0 / 9000.0, PoseMask::CURRENT | PoseMask::SCALE);
}

std::vector<Object*> posts(Fixture& f) {
    std::vector<Object*> found;
    ObjectCollection* root = f.scene->getRoot();
    if (!root->rewind())
        for (Object* child = root->currentChild(); child; child = root->nextChild())
            if (dynamic_cast<RulerPost*>(child))
                found.push_back(child);
    return found;
}

void removePosts(Fixture& f) {
    for (Object* post : posts(f))
        post->markForDeletion();
    f.scene->getRoot()->removeObject(nullptr);
}

// One press after a frame of the moved view; false when no post stood on
// the grid.
bool pressOnce(Fixture& f, RulerTool& ruler, int k, double& worst) {
    lookAt(f, k);
    f.window->Display();
    glFinish();
    ruler.activate();
    Event press(f.window, BUTTON1_PRESS);
    press.data = 1;
    press.x = WIDTH / 2 + (k % 13) * 7 - 40;
    press.y = HEIGHT / 2 + (k % 9) * 9 - 30;
    ruler.HandleInput(BUTTON1_PRESS, &press);
    // The release in place is a click: the pick selects what lies there.
    Event release(f.window, BUTTON1_RELEASE);
    release.data = 1;
    release.x = press.x;
    release.y = press.y;
    PickInteractor::getInstance()->pickObject(CLICK_1, &release);
    glFinish();
    Object::selectObject(nullptr, false);
    const std::vector<Object*> made = posts(f);
    bool ok = made.size() == 1;
    if (ok) {
        double at[3] = {0, 0, 0};
        made[0]->copyPosition(at);
        const double off = std::fabs(at[2] - f.seabed->getHeight(at[0], at[1]));
        worst = std::max(worst, off);
        ok = off < 1.0;
    }
    removePosts(f);
    return ok;
}

void BM_PressMemory(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("needs an X display with GLX and room for the 4000 x 4000 grid");
        return;
    }
    double heapGrowth = 0.0, residentGrowth = 0.0, worst = 0.0;
    bool placed = true;
    for (auto _ : state) {
        RulerTool ruler;
        int k = 0;
        for (; k < FIRST; ++k)
            placed = pressOnce(f, ruler, k, worst) && placed;
        malloc_trim(0);
        const double heap = heapMb(), resident = residentMb();
        for (; k < PRESSES; ++k)
            placed = pressOnce(f, ruler, k, worst) && placed;
        malloc_trim(0);
        heapGrowth = heapMb() - heap;
        residentGrowth = residentMb() - resident;
    }
    state.counters["heapGrowth_MB"] = heapGrowth;
    state.counters["residentGrowth_MB"] = residentGrowth;
    state.counters["offGrid_m"] = worst;
    std::printf("after %d presses beside after %d: heap %+.2f MB, resident %+.2f MB (at most %.0f MB)\n",
                PRESSES, FIRST, heapGrowth, residentGrowth, MOST_GROWTH_MB);
    if (!placed)
        state.SkipWithError("a post does not stand on the grid under the pointer");
    else if (heapGrowth > MOST_GROWTH_MB || residentGrowth > MOST_GROWTH_MB)
        state.SkipWithError("the presses kept what they drew: memory grew beyond 4 MB");
}
BENCHMARK(BM_PressMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
