// Drives the time bar with arbitrary pointer input: presses and releases
// of every button (the wheel's 4 and 5 among them) with any modifiers,
// motion, enter and leave anywhere, idle passes after any step of the
// clock, any bar width (down to one too narrow for its slider), any time
// range, rate and real-time source. After every step the time, the rate
// and the offset must be numbers: a bar that made any of them infinite or
// NaN would spoil the scene's time for good.
//
// With an X display (the replay under Xvfb) the bar is a real Togl widget
// and every idle pass draws it; without one it has no widget.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

#include <fuzzer/FuzzedDataProvider.h>

#include "engine/base/ProgramWide.h"
#include "engine/base/RTSource.h"
#include "engine/events/Event.h"
#include "engine/view/TimeControl.h"
#include "engine/view/ToglWindow.h"
#include "tq/tqCommandInterface.h"
#include "utilities/Addressable.h"
#include "utilities/BBox.h"

#include <tcl.h>

namespace {
// Taken before X11's headers define their own Button1 and Button2.
constexpr int LEFT_BUTTON = EventCode::Button1;
constexpr int MIDDLE_BUTTON = EventCode::Button2;
}  // namespace

// After the engine's headers: X11's macros would clash with them.
#include <GL/freeglut.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include "tests/support/DisplayWait.h"

// Memory the system's GL, X, Togl and font libraries keep until the process
// ends (as cmake/lsan.supp lists them for the sanitizer build); a leak of
// ours still shows.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\nleak:libgallium\nleak:libLLVM\nleak:libGLX_mesa.so\n"
           "leak:libGLX.so\nleak:libGLdispatch.so\nleak:libGLU.so\nleak:libglut.so\n"
           "leak:libX11.so\nleak:libxcb\nleak:libXext.so\nleak:libTogl.so\n"
           "leak:libfontconfig.so\nleak:libfreetype.so\nleak:libXft.so\n";
}

namespace {

double fuzzNow = 1.7e9;
double fuzzClock() { return fuzzNow; }

class FuzzFeed : public Addressable, public RTSource {
public:
    FuzzFeed() : Addressable("timebarFeed") {}
};

struct Harness {
    Harness() {
        Tcl_FindExecutable(nullptr);
        TimeControl::setClockFunction(&fuzzClock);
        if (tethyra_test::holdTestDisplay())
            startTk();
        if (!tcl)
            tcl = Tcl_CreateInterp();
        bar = new TimeControl(tcl);
        tethyra_test::requireDrawingWhereDemanded("timebar_fuzz", bar->getToglHandle() != nullptr);
        std::fprintf(stderr, "timebar_fuzz: %s\n",
                     bar->getToglHandle() ? "a Togl bar draws" : "a bar without a widget");
    }

    void startTk() {
        static int argc = 1;
        static char name[] = "timebar_fuzz";
        static char* argv[] = {name, nullptr};
        glutInit(&argc, argv);
        mainProcessId = static_cast<int>(getpid());
        tqCommandInterface::install();
        Tcl_Interp* made = Tcl_CreateInterp();
        if (ToglWindow::appInit(made) != TCL_OK ||
            Tcl_Eval(made, "togl .main -ident main -rgba true -double true -depth true "
                           "-width 640 -height 30; pack .main; update") != TCL_OK) {
            std::fprintf(stderr, "timebar_fuzz: %s\n", Tcl_GetStringResult(made));
            return;
        }
        tcl = made;
    }

    Tcl_Interp* tcl = nullptr;
    TimeControl* bar = nullptr;
    BBox box;
    FuzzFeed feed;
};

Harness& harness() {
    static Harness* h = new Harness;
    return *h;
}

double anyNumber(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
    case 0: return 0.0;
    case 1: return -in.ConsumeFloatingPoint<double>();
    case 2: return in.ConsumeFloatingPointInRange<double>(-1e12, 1e12);
    case 3: return in.ConsumeFloatingPointInRange<double>(1e-9, 1e9);
    case 4: return 1.7e9 + in.ConsumeFloatingPointInRange<double>(-1e6, 1e6);
    default: return in.ConsumeFloatingPoint<double>();
    }
}

int anyPixel(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return in.ConsumeIntegralInRange<int>(0, 40);
    case 1: return in.ConsumeIntegralInRange<int>(-200, 2000);
    case 2: return in.ConsumeBool() ? std::numeric_limits<int>::max()
                                    : std::numeric_limits<int>::min();
    default: return in.ConsumeIntegral<int>();
    }
}

void check(const TimeControl& bar, const char* step) {
    if (std::isfinite(TimeControl::getTime()) && std::isfinite(bar.getRate()) &&
        std::isfinite(bar.getOffset()))
        return;
    std::fprintf(stderr, "timebar_fuzz: after %s the time is %g, the rate %g, the offset %g\n",
                 step, TimeControl::getTime(), bar.getRate(), bar.getOffset());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Harness& h = harness();
    TimeControl& bar = *h.bar;
    FuzzedDataProvider in(data, size);

    // A fresh start for every input.
    fuzzNow = 1.7e9;
    bar.setRTSource(nullptr);
    bar.setTimeRange(nullptr);
    bar.setTimeAndScale(1.7e9, 1.0);
    bar.play();
    Event release(&bar, EventCode::FromWindow | EventCode::Up | LEFT_BUTTON);
    bar.HandleInput(release.type, &release);
    Event release2(&bar, EventCode::FromWindow | EventCode::Up | MIDDLE_BUTTON);
    bar.HandleInput(release2.type, &release2);
    bar.Reshape(0, 0, 640, 40);

    const double start = anyNumber(in);
    const double length = in.ConsumeBool() ? in.ConsumeFloatingPointInRange<double>(0.0, 1e12)
                                           : anyNumber(in);
    if (std::isfinite(start) && std::isfinite(start + length)) {
        h.box.start = start;
        h.box.end = start + length;
        bar.setTimeRange(&h.box);
    }
    if (in.ConsumeBool()) {
        h.feed.setTime(1.7e9 + in.ConsumeFloatingPointInRange<double>(-1e6, 1e6));
        bar.setRTSource(&h.feed);
    }
    bar.Display();
    check(bar, "the first drawing");

    while (in.remaining_bytes() > 0) {
        const int what = in.ConsumeIntegralInRange<int>(0, 7);
        if (what == 0) {
            // A new width, from none at all to far wider than a screen.
            const int width = in.ConsumeIntegralInRange<int>(-10, 6000);
            bar.Reshape(0, 0, width, in.ConsumeIntegralInRange<int>(-5, 200));
            bar.Display();
            check(bar, "a new width");
            continue;
        }
        if (what == 1) {
            // An idle pass after a step of the clock.
            fuzzNow += in.ConsumeBool() ? in.ConsumeFloatingPointInRange<double>(0.0, 2.0)
                                        : in.ConsumeFloatingPointInRange<double>(-1e6, 1e9);
            bar.updateTime(true);
            Event idle(&bar, EventCode::Idle);
            bar.HandleInput(EventCode::Idle, &idle);
            check(bar, "an idle pass");
            continue;
        }
        if (what == 2) {
            // The rate set as a script would.
            const double rate = anyNumber(in);
            if (std::isfinite(rate))
                bar.setTimeAndScale(TimeControl::getTime(), rate);
            check(bar, "a new rate");
            continue;
        }
        int type = EventCode::FromWindow;
        int button = 0;
        if (what <= 5) {
            button = in.ConsumeIntegralInRange<int>(1, 5);
            type |= in.ConsumeBool() ? EventCode::Down : EventCode::Up;
            if (button <= 3)
                type |= 0x20 << button;
        } else {
            type |= EventCode::Motion;
            const int crossing = in.ConsumeIntegralInRange<int>(0, 2);
            if (crossing == 1)
                type |= EventCode::Enter;
            if (crossing == 2)
                type |= EventCode::Leave;
        }
        Event event(&bar, type);
        event.x = anyPixel(in);
        event.y = anyPixel(in);
        event.data = EventValue(button);
        event.modifier = EventValue(in.ConsumeIntegralInRange<int>(0, 0xFF));
        bar.HandleInput(type, &event);
        check(bar, "a pointer event");
    }
    return 0;
}
