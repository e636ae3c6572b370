// Drives a 3-D window's light and navigation with arbitrary input: words
// for the light's sub-commands, and events of every kind (presses and
// releases of any button with any modifiers, motion to any place, keys,
// idle passes, "break") offered to the zoom, the drags, the nudger, the
// screen widgets and the light director, between changes of the view's
// scale, the rates and the options. At the end every one of them is told
// "break" (and a spinning handle is stopped): the view must be thawed and
// its pose a number.
//
// With an X display (the replay under Xvfb) the window is a real Togl
// widget, so the widgets also draw and pick; without one the window has
// no widget and the GL calls find no context.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "engine/base/ProgramWide.h"
#include "engine/events/CategoryNodes.h"
#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/scene/Scene3D.h"
#include "interactors/LightDirector.h"
#include "engine/view/QNV_Light.h"
#include "engine/view/ToglWindow.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "interactors/PositionDrag.h"
#include "interactors/ScaleDrag.h"
#include "interactors/ValueDrag.h"
#include "interactors/ViewNudger.h"
#include "interactors/Wq_Widgets.h"
#include "interactors/ZoomInteractor.h"
#include "tq/tqCommandInterface.h"

#include <tcl.h>

// After the engine's headers: X11's macros would clash with them.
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

constexpr std::uint32_t CURRENT = PoseMask::CURRENT;

struct Harness {
    Harness() {
        Tcl_FindExecutable(nullptr);
        CategoryNodes::attachToRoot();
        scene = std::make_unique<Scene3D>(0, nullptr);
        if (tethyra_test::holdTestDisplay())
            startTk();
        tethyra_test::requireDrawingWhereDemanded("navigation_fuzz", window != nullptr);
        std::fprintf(stderr, "navigation_fuzz: %s\n",
                     window ? "a Togl window draws and picks"
                            : "no display: a window without a widget");
        if (!window) {
            // No widget: the window's own interactors are made here.
            window = new Window3D("fuzzNavigation");
            window->setScene(scene.get());
        }
        ViewManager* view = window->getViewManager();
        light = window->getLight();
        if (!light) {
            ownLight = std::make_unique<QNV_Light>(window->getPoseState());
            light = ownLight.get();
        }
        widgets = window->getWidgets();
        if (!widgets) {
            ownWidgets = std::make_unique<Wq_Widgets>(view, 640.0f, 0x40, 0x100, false);
            widgets = ownWidgets.get();
        }
        zoom = window->getZoomInteractor();
        if (!zoom) {
            ownZoom = std::make_unique<ZoomInteractor>(view, 0);
            zoom = ownZoom.get();
        }
        nudger = window->getViewNudger();
        if (!nudger) {
            ownNudger = std::make_unique<ViewNudger>(view);
            nudger = ownNudger.get();
        }
        positionDrag = std::make_unique<PositionDrag>();
        scaleDrag = std::make_unique<ScaleDrag>(true, false);
        verticalDrag = std::make_unique<ScaleDrag>(true, true);
        valueDrag = std::make_unique<ValueDrag>(&value, 0.0f, 0.0f);
        oneShots = std::make_unique<InputMediator>(0);
    }

    void startTk() {
        // The program's own set-up before its Tk application starts.
        mainProcessId = static_cast<int>(getpid());
        tqCommandInterface::install();
        tcl = Tcl_CreateInterp();
        if (ToglWindow::appInit(tcl) != TCL_OK) {
            std::fprintf(stderr, "navigation_fuzz: %s\n", Tcl_GetStringResult(tcl));
            return;
        }
        Tcl_Eval(tcl, "proc addOption {args} {}; proc bgerror {args} {}");
        auto* made = new Window3D("fuzzNavigation");
        if (Tcl_Eval(tcl, "togl .fuzz -ident fuzzNavigation -width 200 -height 150 -rgba true "
                          "-double true -depth true; pack .fuzz; update") != TCL_OK) {
            std::fprintf(stderr, "navigation_fuzz: %s\n", Tcl_GetStringResult(tcl));
            delete made;
            return;
        }
        window = made;
        window->setScene(scene.get());
    }

    std::vector<Interactor*> targets() {
        return {zoom,
                nudger,
                widgets,
                positionDrag.get(),
                scaleDrag.get(),
                verticalDrag.get(),
                valueDrag.get(),
                oneShots.get(),
                widgets->getLightDirector()};
    }

    std::unique_ptr<Scene3D> scene;
    Tcl_Interp* tcl = nullptr;
    Window3D* window = nullptr;
    QNV_Light* light = nullptr;
    Wq_Widgets* widgets = nullptr;
    ZoomInteractor* zoom = nullptr;
    ViewNudger* nudger = nullptr;
    std::unique_ptr<QNV_Light> ownLight;
    std::unique_ptr<Wq_Widgets> ownWidgets;
    std::unique_ptr<ZoomInteractor> ownZoom;
    std::unique_ptr<ViewNudger> ownNudger;
    std::unique_ptr<PositionDrag> positionDrag;
    std::unique_ptr<ScaleDrag> scaleDrag;
    std::unique_ptr<ScaleDrag> verticalDrag;
    std::unique_ptr<ValueDrag> valueDrag;
    // Non-persistent scale drags live here and leave it at their release.
    std::unique_ptr<InputMediator> oneShots;
    float value = 0.0f;
};

Harness& harness() {
    static Harness* h = new Harness;
    return *h;
}

double anyNumber(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
    case 0: return 0.0;
    case 1: return -in.ConsumeFloatingPoint<double>();
    case 2: return std::numeric_limits<double>::infinity();
    case 3: return std::nan("");
    case 4: return in.ConsumeFloatingPointInRange<double>(1e-9, 1e9);
    default: return in.ConsumeFloatingPoint<double>();
    }
}

void lightWords(Harness& h, FuzzedDataProvider& in) {
    static const char* const known[] = {"ambient", "diffuse", "specular", "fog",   "mode",
                                        "start",   "end",     "density",  "color", "0.5",
                                        "2048",    "-1e40",   "nan",      ""};
    std::vector<std::string> words;
    const int count = in.ConsumeIntegralInRange<int>(0, 7);
    for (int i = 0; i < count; ++i) {
        if (in.ConsumeBool())
            words.emplace_back(known[in.ConsumeIntegralInRange<size_t>(0, std::size(known) - 1)]);
        else
            words.push_back(in.ConsumeRandomLengthString(24));
    }
    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());
    Tcl_Interp* interp = h.tcl ? h.tcl : Tcl_CreateInterp();
    h.light->perform(static_cast<int>(argv.size()), argv.data(), interp);
    if (!h.tcl)
        Tcl_DeleteInterp(interp);
}

void offerEvent(Harness& h, FuzzedDataProvider& in) {
    const auto targets = h.targets();
    Interactor* to = targets[in.ConsumeIntegralInRange<size_t>(0, targets.size() - 1)];
    if (!to)
        return;
    int type = EventCode::FromWindow;
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: {
        const int button = in.ConsumeIntegralInRange<int>(1, 5);
        type |= in.ConsumeBool() ? EventCode::Down : EventCode::Up;
        if (button <= 3)
            type |= 0x20 << button;
        Event e(h.window, type | 1);
        e.data = button;
        e.modifier = in.ConsumeIntegralInRange<int>(0, 15);
        e.x = in.ConsumeIntegralInRange<long>(-100000, 100000);
        e.y = in.ConsumeIntegralInRange<long>(-100000, 100000);
        to->HandleInput(e.type, &e);
        return;
    }
    case 1: {
        Event e(h.window, type | EventCode::Motion);
        e.x = in.ConsumeIntegral<long>();
        e.y = in.ConsumeIntegral<long>();
        to->HandleInput(e.type, &e);
        return;
    }
    case 2: {
        static const int keys[] = {0xFF50, 0xFF51, 0xFF52, 0xFF53, 0xFF54, 0xFF55, 0xFF56,
                                   0xFF57, 0xFF0B, '{',    '}',    '9',    '0',    0xFFE1,
                                   0xFFE2, 0xFFE3, 0xFFE4, 0xFFE9, 0xFFEA, 'h'};
        type |= in.ConsumeBool() ? EventCode::KeyDown : EventCode::KeyUp;
        Event e(h.window, type | 1);
        e.data = in.ConsumeBool() ? keys[in.ConsumeIntegralInRange<size_t>(0, std::size(keys) - 1)]
                                  : in.ConsumeIntegral<int>();
        to->HandleInput(e.type, &e);
        return;
    }
    default:
        if (in.ConsumeBool()) {
            to->HandleInput(EventCode::Idle, nullptr);
        } else {
            // A user event: break, viewChanged of the window's view, another.
            const int codes[] = {BREAK_EVENT, getViewChangedEventType(),
                                 getSceneChangedEventType()};
            const int code = codes[in.ConsumeIntegralInRange<int>(0, 2)];
            Event e(code);
            e.data = static_cast<Interactor*>(h.window->getViewManager());
            e.modifier = in.ConsumeIntegral<int>();
            to->HandleInput(code, &e);
        }
    }
}

void change(Harness& h, FuzzedDataProvider& in) {
    PosableStateBase* view = h.window->getPoseState();
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
    case 0:
        view->setScale(anyNumber(in), CURRENT | PoseMask::SCALE);
        break;
    case 1:
        view->setPitchHeading(anyNumber(in), anyNumber(in), CURRENT | PoseMask::ORIENTATION);
        break;
    case 2:
        ZoomInteractor::zoomInRate = anyNumber(in);
        ZoomInteractor::zoomOutRate = anyNumber(in);
        ZoomInteractor::translateRate = anyNumber(in);
        ZoomInteractor::zoomInterface = in.ConsumeIntegralInRange<int>(0, 7);
        break;
    case 3:
        Wq_Widgets::widgetCompass = in.ConsumeBool();
        Wq_Widgets::widgetHScale = in.ConsumeBool();
        Wq_Widgets::widgetVScale = in.ConsumeBool();
        Wq_Widgets::widgetLighting = in.ConsumeBool();
        Wq_Widgets::widgetShallow = in.ConsumeBool();
        Wq_Widgets::widgetPickWidth = anyNumber(in);
        Wq_Widgets::widgetPickHeight = anyNumber(in);
        setGuiMode(in.ConsumeIntegralInRange<int>(0, 2));
        break;
    case 4:
        // A one-shot scale drag, as the widgets push them.
        h.oneShots->push(new ScaleDrag(false, in.ConsumeBool()), -1);
        break;
    default:
        h.scene->setShowWidgets(in.ConsumeBool());
        if (h.window->getToglHandle())
            h.window->Display();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1024)
        return 0;
    Harness& h = harness();
    FuzzedDataProvider in(data, size);
    PosableStateBase* view = h.window->getPoseState();
    view->setPositionXYZ(0, 0, 0, CURRENT | PoseMask::POSITION);
    view->setPitchHeading(30, 0, CURRENT | PoseMask::ORIENTATION);
    view->setScale(1, CURRENT | PoseMask::SCALE);
    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: lightWords(h, in); break;
        case 1: change(h, in); break;
        default: offerEvent(h, in); break;
        }
    }
    // Everyone lets go.
    for (Interactor* to : h.targets()) {
        Event e(BREAK_EVENT);
        if (to)
            to->HandleInput(BREAK_EVENT, &e);
    }
    h.oneShots->trigger(BREAK_EVENT);
    if (h.widgets->isSpinning())
        h.widgets->stopSpin();
    if (view->isFrozen() || h.widgets->holdsViewFrozen())
        std::abort();
    // Left at defaults for the next input.
    ZoomInteractor::zoomInRate = ZoomInteractor::zoomOutRate = 8.0;
    ZoomInteractor::translateRate = 25.0;
    ZoomInteractor::zoomInterface = 2;
    setGuiMode(0);
    return 0;
}
