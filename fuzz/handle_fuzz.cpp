// Drives the point handle and the tool palette with arbitrary input: events
// of every kind (presses and releases of any button, motion anywhere, keys
// of the handle's table and of the palette, any key code, idle passes,
// "break") offered through the `internal` mediator as windows post them,
// or to the handle and the palette directly; picks of the handle with any
// names; and between them changes of the view's scale, the target's pose,
// the selection, the parts shown, and the target deleted and made again.
// At the end "break" is raised: the interaction count, the handle's freezes
// and the target's freeze must be back at 0, picking on, no tool on.
//
// With an X display (the replay under Xvfb) the window is a real Togl
// widget, so the handle also draws and picks; without one the window has
// no widget and the GL calls find no context.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzSupport.h"
#include "engine/base/ProgramWide.h"
#include "engine/events/CategoryNodes.h"
#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/scene/Object.h"
#include "engine/scene/ObjectPoseState.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/SessionRecorder.h"
#include "engine/view/ToglWindow.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "interactors/InputTentacle.h"
#include "interactors/PickInteractor.h"
#include "interactors/PlanarPointHandle.h"
#include "interactors/PlaybackTool.h"
#include "interactors/RecordingTool.h"
#include "interactors/RulerTool.h"
#include "interactors/Tool3DPallette.h"
#include "interactors/ZoomWindowTool.h"
#include "tq/tqCommandInterface.h"

#include <tcl.h>

#include <GL/gl.h>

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

// An editable object with a full pose and a body to pick.
class FuzzTarget : public Object {
public:
    FuzzTarget() : Object(false, Pickable::PICK_CLICK) {
        setPosableState(new ObjectPoseState(this, ""));
        setEditable(true);
    }
    void Draw(float, Window3D*) override {
        glBegin(GL_TRIANGLES);
        glVertex3f(-1.0f, -1.0f, 0.0f);
        glVertex3f(1.0f, -1.0f, 0.0f);
        glVertex3f(0.0f, 1.0f, 0.0f);
        glEnd();
    }
};

struct Harness {
    Harness() {
        Tcl_FindExecutable(nullptr);
        CategoryNodes::attachToRoot();
        // Recordings land in the scratch folder; no demo.tcl is there.
        if (chdir(fuzz::ScratchFolder::get().path().c_str()) != 0)
            std::abort();
        scene = std::make_unique<Scene3D>(0, nullptr);
        if (tethyra_test::holdTestDisplay())
            startTk();
        tethyra_test::requireDrawingWhereDemanded("handle_fuzz", window != nullptr);
        std::fprintf(stderr, "handle_fuzz: %s\n",
                     window ? "a Togl window draws and picks"
                            : "no display: a window without a widget");
        if (!window) {
            window = new Window3D("fuzzHandle");
            window->setScene(scene.get());
        }
        handle = new PlanarPointHandle;
        handle->setName("pointHandle");
        pointHandle = handle;
        internal = InputMediator::getInternal();
        internal->push(handle->getKeyGrabber(), -1);
        palette = Tool3DPallette::instance();
        internal->push(palette, -1);
        recorder = SessionRecorder::instance();
        if (tcl)
            recorder->InitTcl(tcl);
        palette->addTool(new RulerTool);
        palette->addTool(new ZoomWindowTool);
        palette->addTool(new RecordingTool(recorder));
        palette->addTool(new PlaybackTool(recorder));
        makeTarget();
    }

    void startTk() {
        mainProcessId = static_cast<int>(getpid());
        tqCommandInterface::install();
        tcl = Tcl_CreateInterp();
        if (ToglWindow::appInit(tcl) != TCL_OK) {
            std::fprintf(stderr, "handle_fuzz: %s\n", Tcl_GetStringResult(tcl));
            return;
        }
        Tcl_Eval(tcl, "proc addOption {args} {}; proc bgerror {args} {};"
                      "foreach p {beginRecord endRecord beginPlayback endPlayback} {proc $p {} {}};"
                      "proc updatePlaybackTime {t} {}; set recorderResolution 0");
        auto* made = new Window3D("fuzzHandle");
        if (Tcl_Eval(tcl, "togl .fuzz -ident fuzzHandle -width 200 -height 150 -rgba true "
                          "-double true -depth true; pack .fuzz; update") != TCL_OK) {
            std::fprintf(stderr, "handle_fuzz: %s\n", Tcl_GetStringResult(tcl));
            delete made;
            return;
        }
        window = made;
        window->setScene(scene.get());
    }

    void makeTarget() {
        target = new FuzzTarget;
        watched = target;
        Object::selectObject(target, false);
    }

    std::unique_ptr<Scene3D> scene;
    Tcl_Interp* tcl = nullptr;
    Window3D* window = nullptr;
    PlanarPointHandle* handle = nullptr;
    InputMediator* internal = nullptr;
    Tool3DPallette* palette = nullptr;
    SessionRecorder* recorder = nullptr;
    FuzzTarget* target = nullptr;
    Watch<Object> watched;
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

Interactor* receiver(Harness& h, FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return h.handle;
    case 1: return h.palette;
    default: return h.internal;
    }
}

void offerEvent(Harness& h, FuzzedDataProvider& in) {
    Interactor* to = receiver(h, in);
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
        e.x = in.ConsumeIntegralInRange<long>(-1000, 1000);
        e.y = in.ConsumeIntegralInRange<long>(-1000, 1000);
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
                                   0xFF57, 0xFF63, 0xFFFF, 0xFF1B, 0xFFE1, 0xFFE2, 0xFFE3,
                                   0xFFE4, 'l',    'r',    'z',    '*',    '>',    ' ',
                                   128,    -1,     255,    0x1FF};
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
            const int codes[] = {BREAK_EVENT, getClickEventType(), getSceneChangedEventType()};
            const int code = codes[in.ConsumeIntegralInRange<int>(0, 2)];
            Event e(code);
            e.modifier = in.ConsumeIntegral<int>();
            to->HandleInput(code, &e);
        }
    }
}

void pick(Harness& h, FuzzedDataProvider& in) {
    std::uint32_t names[8] = {};
    const std::uint32_t further = in.ConsumeIntegralInRange<std::uint32_t>(0, 7);
    names[0] = further;
    for (std::uint32_t i = 1; i <= further; ++i)
        names[i] = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::uint32_t>(0, 4)
                                    : in.ConsumeIntegral<std::uint32_t>();
    const int button = in.ConsumeIntegralInRange<int>(1, 3);
    Event press(h.window, EventCode::FromWindow | (0x20 << button) | EventCode::Down | 1);
    press.data = button;
    press.x = in.ConsumeIntegralInRange<long>(-1000, 1000);
    press.y = in.ConsumeIntegralInRange<long>(-1000, 1000);
    h.handle->picked(static_cast<std::uint16_t>(2 << (4 * (button - 1))), &press, names,
                     in.ConsumeIntegralInRange<int>(0, 4));
}

void change(Harness& h, FuzzedDataProvider& in) {
    PosableStateBase* view = h.window->getPoseState();
    switch (in.ConsumeIntegralInRange<int>(0, 8)) {
    case 0:
        view->setScale(anyNumber(in), CURRENT | PoseMask::SCALE);
        break;
    case 1:
        view->setPitchHeading(anyNumber(in), anyNumber(in), CURRENT | PoseMask::ORIENTATION);
        break;
    case 2:
        if (Object* target = h.watched.get()) {
            PosableStateBase* pose = target->getPosableState();
            pose->setPositionXYZ(anyNumber(in), anyNumber(in), anyNumber(in),
                                 CURRENT | PoseMask::POSITION);
            pose->setScale(anyNumber(in), CURRENT | PoseMask::SCALE);
        }
        break;
    case 3:
        Object::selectObject(in.ConsumeBool() ? h.watched.get() : nullptr, in.ConsumeBool());
        break;
    case 4:
        h.handle->setParts(in.ConsumeIntegralInRange<std::uint32_t>(0, 0x1F));
        h.handle->setMarkMode(in.ConsumeIntegralInRange<std::uint32_t>(0, 0x1F));
        break;
    case 5: {
        const char* word = in.ConsumeBool() ? "hide" : "show";
        Tcl_Interp* interp = h.tcl ? h.tcl : Tcl_CreateInterp();
        h.handle->perform(1, &word, interp);
        if (!h.tcl)
            Tcl_DeleteInterp(interp);
        break;
    }
    case 6:
        // The target dies under whatever holds it, and a new one is made.
        if (Object* target = h.watched.get())
            delete target;
        h.makeTarget();
        break;
    case 7:
        if (in.ConsumeBool())
            h.handle->startWrapperEdit(h.watched.get());
        else
            h.handle->editPoint(h.watched.get(), h.window);
        break;
    default:
        if (h.window->getToglHandle())
            h.window->Display();
        else if (in.ConsumeBool())
            h.handle->stopDrag();
        else
            h.handle->reset();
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
    view->setPitchHeading(90, 0, CURRENT | PoseMask::ORIENTATION);
    view->setScale(0.05, CURRENT | PoseMask::SCALE);
    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange<int>(0, 4)) {
        case 0: pick(h, in); break;
        case 1: change(h, in); break;
        default: offerEvent(h, in); break;
        }
    }
    // Everything lets go: "break" ends drags, edits and tools.
    // One "break" ends the first holder it meets: a tool and an edit above
    // it take one each.
    for (int i = 0; i < 4; ++i)
        h.internal->trigger(BREAK_EVENT);
    Event stop(BREAK_EVENT);
    h.handle->HandleInput(BREAK_EVENT, &stop);
    Event up(h.window, EventCode::FromWindow | EventCode::KeyUp | 1);
    up.data = 0xFF52;
    h.handle->HandleInput(up.type, &up);
    up.data = 0xFF54;
    h.handle->HandleInput(up.type, &up);
    h.recorder->stop();
    Object* target = h.watched.get();
    const bool frozen = target && target->getPosableState()->isFrozen();
    if (Scene3D::getInteractionCount() != 0 || h.handle->interactionsHeld() != 0 ||
        h.handle->freezesHeld() != 0 || frozen || !PickInteractor::pickingEnabled ||
        h.internal->countEntries(h.handle) != 0) {
        std::fprintf(stderr, "handle_fuzz: left holding: interactions %d/%d freezes %d "
                     "picking %d stacked %d\n", Scene3D::getInteractionCount(),
                     h.handle->interactionsHeld(), h.handle->freezesHeld(),
                     PickInteractor::pickingEnabled, h.internal->countEntries(h.handle));
        std::abort();
    }
    return 0;
}
