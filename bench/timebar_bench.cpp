// The time bar and the screen cursor in real Togl widgets (under Xvfb,
// llvmpipe). One TimeControl::Display of an 800- and a 1600-pixel bar over
// a year's range (rate 1 and a day a second), each beside the floor: a
// bare clear and swap of the same widget. The screen cursor's draw and
// erase of its arrow beside a bare read and draw of the 16 by 24 pixels
// under it in the same window.
// Needs an X display with GLX (run under xvfb-run).
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/base/ProgramWide.h"
#include "engine/events/Event.h"
#include "engine/view/QNV_Cursor.h"
#include "engine/view/TimeControl.h"
#include "engine/view/ToglWindow.h"
#include "utilities/BBox.h"

#include <tcl.h>
#include "TkBenchInterp.h"
#include <togl.h>

namespace {

constexpr double YEAR = 31557600.0;
constexpr double START = 1.7e9;

// A widget the cursor draws over; its own drawing is nothing.
class CursorBenchWindow : public ToglWindow {
public:
    CursorBenchWindow() : ToglWindow("") {}
    void Display() override {}
};

struct Bench {
    Tcl_Interp* interp = nullptr;
    TimeControl* bar = nullptr;
    CursorBenchWindow* canvas = nullptr;
    BBox range;
    int stereo = -1;
    int oneEyed = 1;
    QNV_Cursor* cursor = nullptr;
};

Bench& bench() {
    static Bench* b = [] {
        static char name[] = "timebar_bench";
        auto* made = new Bench;
        made->interp = startTkInterpreter(name);
        if (!made->interp)
            return made;
        Tcl_Eval(made->interp, "togl .main -ident main -rgba true -double true -depth true "
                               "-width 1600 -height 200; pack .main; update");
        made->bar = new TimeControl(made->interp);
        made->range.start = START;
        made->range.end = START + YEAR;
        made->bar->setTimeRange(&made->range);
        made->canvas = new CursorBenchWindow();
        Tcl_Eval(made->interp, "togl .canvas -width 320 -height 240 -rgba true -double true "
                               "-depth true; pack .canvas; update");
        made->canvas->Reshape(0, 0, 0, 0);
        made->cursor = new QNV_Cursor(&made->stereo);
        made->cursor->setOneEyedFlag(&made->oneEyed);
        return made;
    }();
    return *b;
}

void BM_BarDisplay(benchmark::State& state) {
    Bench& b = bench();
    if (!b.bar || !b.bar->getToglHandle()) {
        state.SkipWithError("needs an X display with GLX");
        return;
    }
    b.bar->Reshape(0, 0, static_cast<int>(state.range(0)), 40);
    b.bar->setTimeAndScale(START + YEAR / 2, static_cast<double>(state.range(1)));
    for (auto _ : state) {
        b.bar->Display();
        glFinish();
    }
    state.SetLabel(std::to_string(state.range(0)) + " px, rate " +
                   std::to_string(state.range(1)));
}
BENCHMARK(BM_BarDisplay)->Args({800, 1})->Args({1600, 1})->Args({800, 86400})
    ->Args({1600, 86400})->Unit(benchmark::kMicrosecond);

// The floor: the same widget cleared and swapped, nothing drawn.
void BM_BarClearAndSwap(benchmark::State& state) {
    Bench& b = bench();
    if (!b.bar || !b.bar->getToglHandle()) {
        state.SkipWithError("needs an X display with GLX");
        return;
    }
    b.bar->Reshape(0, 0, static_cast<int>(state.range(0)), 40);
    Togl* widget = b.bar->getToglHandle();
    for (auto _ : state) {
        ToglWindow::makeToglCurrent(widget);
        glDrawBuffer(GL_BACK);
        glClearColor(0.1f, 0.1f, 0.2f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Togl_SwapBuffers(widget);
        glFinish();
    }
}
BENCHMARK(BM_BarClearAndSwap)->Arg(800)->Arg(1600)->Unit(benchmark::kMicrosecond);

// The cursor follows the pointer: each motion erases the arrow and draws
// it at the new place.
void BM_CursorMotion(benchmark::State& state) {
    Bench& b = bench();
    if (!b.canvas || !b.canvas->getToglHandle()) {
        state.SkipWithError("needs an X display with GLX");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        Event motion(b.canvas, EventCode::FromWindow | EventCode::Motion);
        motion.x = 40 + step % 200;
        motion.y = 40 + step % 150;
        ++step;
        b.cursor->HandleInput(motion.type, &motion);
        glFinish();
    }
}
BENCHMARK(BM_CursorMotion)->Unit(benchmark::kMicrosecond);

// The floor: a bare read of 16 by 24 pixels of the front buffer and their
// draw back, in the same window.
void BM_BarePixelsReadAndDraw(benchmark::State& state) {
    Bench& b = bench();
    if (!b.canvas || !b.canvas->getToglHandle()) {
        state.SkipWithError("needs an X display with GLX");
        return;
    }
    std::vector<unsigned char> pixels(16 * 24 * 4);
    ToglWindow::makeToglCurrent(b.canvas->getToglHandle());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, b.canvas->getWidth(), 0, b.canvas->getHeight(), -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    int step = 0;
    for (auto _ : state) {
        const int x = 40 + step % 200;
        const int y = 40 + step % 150;
        ++step;
        glReadBuffer(GL_FRONT);
        glDrawBuffer(GL_FRONT);
        glReadPixels(x, y, 16, 24, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glRasterPos2i(x, y);
        glDrawPixels(16, 24, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glFlush();
        glFinish();
    }
    glDrawBuffer(GL_BACK);
}
BENCHMARK(BM_BarePixelsReadAndDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
