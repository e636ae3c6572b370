/*
 * Turns button, wheel, Shift key and idle events into scale and position changes of one view's
 * pose. A button-2 press stores the offset to the point under the pointer, chooses a direction and
 * freezes the pose. Idle events then scale the pose and glide it step by step until the release, a
 * break event or the destructor thaws it. The direction field doubles as the flag that a zoom is
 * running. The mode and the rates are static and linked to Tcl, so a change reaches the zoom of
 * every window at once.
 */
#include "interactors/ZoomInteractor.h"

#include <algorithm>
#include <cmath>

#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/scene/Object.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "interactors/DoubleClickInteractor.h"

#include <tcl.h>

int ZoomInteractor::zoomInterface = 2;
double ZoomInteractor::zoomInRate = 8.0;
double ZoomInteractor::zoomOutRate = 8.0;
double ZoomInteractor::translateRate = 25.0;

namespace {

constexpr std::uint32_t CURRENT_SCALE = PoseMask::CURRENT | PoseMask::SCALE;
constexpr int SHIFT_STATE = 1;
constexpr int CONTROL_STATE = 4;

// (1 + percent / 100) ^ t with the base held at 0: a rate past 100 per cent
// would otherwise make the power of a negative number.
double rateFactor(double percent, double t) {
    // With 8 per cent and t = 2 this gives 1.08 squared, 1.1664, the same as two steps of t = 1.
    // At -100 per cent the base is 0, so the result is 0 for t above 0 but 1 for t = 0.
    return std::pow(std::max(0.0, 1.0 + percent / 100.0), t);
}

// What each linked rate may hold: a zoom-out rate of 100 per cent or more
// would bring the scale to 0 in one step, from which nothing zooms back;
// a larger zoom-in or glide rate would overshoot to infinity or past the
// target.
struct RateRule {
    const char* name;
    double* value;
    double most;
    bool mostAllowed;
    const char* message;
};

// The Tcl traces hold pointers into this table as their client data, so its entries must stay in
// place as long as the traces do; static storage sees to that.
const RateRule rateRules[] = {
    {"zoomInRate", &ZoomInteractor::zoomInRate, 1000.0, true,
     "zoomInRate must be a number from 0 to 1000 (per cent)"},
    {"zoomOutRate", &ZoomInteractor::zoomOutRate, 100.0, false,
     "zoomOutRate must be a number from 0 to below 100 (per cent)"},
    {"translateRate", &ZoomInteractor::translateRate, 100.0, true,
     "translateRate must be a number from 0 to 100 (per cent)"},
};

// A write trace ahead of the link's own: a value out of its range is
// refused and the variable shows the rate kept.
char* rateWritten(ClientData data, Tcl_Interp* interp, const char*, const char*, int flags) {
    if (flags & TCL_INTERP_DESTROYED)
        return nullptr;
    const auto* rule = static_cast<const RateRule*>(data);
    Tcl_Obj* value = Tcl_GetVar2Ex(interp, rule->name, nullptr, TCL_GLOBAL_ONLY);
    double v = 0.0;
    if (value && Tcl_GetDoubleFromObj(nullptr, value, &v) == TCL_OK && std::isfinite(v) &&
        v >= 0.0 && (v < rule->most || (rule->mostAllowed && v == rule->most)))
        return nullptr;
    // The link has not copied the new value yet, so the C variable still holds the last accepted
    // rate. Tcl disables a variable's traces while one of them runs, so this write does not come
    // back here.
    Tcl_SetVar2Ex(interp, rule->name, nullptr, Tcl_NewDoubleObj(*rule->value), TCL_GLOBAL_ONLY);
    return const_cast<char*>(rule->message);
}

// The number closing each entry is its zoomInterface bit: 1, 2 and 4 must stay equal to
// SHIFT_ZOOMS_OUT, THROTTLE and REVERSE_THROTTLE.
const char cascadeEntries[] =
    "{ Use \"Shift\" Key to Zoom Out}                 1\t\t\t\t\t\t\t"
    "{ Throttle Zoom}                                 2\t\t\t\t\t\t\t"
    "{ Reverse Throttle Zoom}                         4";

}  // namespace

ZoomInteractor::ZoomInteractor(ViewManager* view, int mode)
    : Interactor("zoom", 1), view(view) {
    if (mode != 0)
        zoomInterface = mode;
}

ZoomInteractor::~ZoomInteractor() {
    if (direction != NOT_ZOOMING)
        endZoom();
}

const char* ZoomInteractor::optionsCascade() { return cascadeEntries; }

int ZoomInteractor::InitTcl(ToglWindow* window) {
    if (!window)
        return 1;
    evalTclWords({"addOption", "Zooming Interface", "cascade", cascadeEntries, "zoomInterface"});
    int failed = window->linkVar("zoomInterface", &zoomInterface, TCL_LINK_INT, true);
    failed |= window->linkVar("zoomInRate", &zoomInRate, TCL_LINK_DOUBLE, true);
    failed |= window->linkVar("zoomOutRate", &zoomOutRate, TCL_LINK_DOUBLE, true);
    failed |= window->linkVar("translateRate", &translateRate, TCL_LINK_DOUBLE, true);
    // The traces are set after the links because Tcl calls the newest trace first and stops at one
    // that reports an error. That order keeps a refused value from reaching the linked double.
    if (Tcl_Interp* interp = window->getInterp())
        for (const RateRule& rule : rateRules) {
            auto* data = const_cast<RateRule*>(&rule);
            // A second window's set-up does not stack a second trace.
            Tcl_UntraceVar2(interp, rule.name, nullptr, TCL_GLOBAL_ONLY | TCL_TRACE_WRITES,
                            &rateWritten, data);
            Tcl_TraceVar2(interp, rule.name, nullptr, TCL_GLOBAL_ONLY | TCL_TRACE_WRITES,
                          &rateWritten, data);
        }
    return failed;
}

void ZoomInteractor::zoomTo(float scale) {
    if (PosableStateBase* state = view ? view->getPosableState() : nullptr)
        state->setScale(scale, CURRENT_SCALE);
}

void ZoomInteractor::wheelZoom(double factor) {
    if (PosableStateBase* state = view ? view->getPosableState() : nullptr)
        state->scaleBy(factor, CURRENT_SCALE);
}

int ZoomInteractor::HandleInput(int type, Event* event) {
    if (type & EventCode::User) {
        if (type == BREAK_EVENT && direction != NOT_ZOOMING) {
            shiftHeld = false;
            endZoom();
        }
        return 0;
    }
    if (type == EventCode::Idle) {
        if (direction != NOT_ZOOMING)
            zoomStep();
        return 0;
    }
    if (!event || !(type & EventCode::FromWindow))
        return 0;
    if (type & EventCode::Button2) {
        if (type & EventCode::Down)
            return beginZoom(event) ? 1 : 0;
        if (type & EventCode::Up) {
            if (direction == NOT_ZOOMING)
                return 0;
            endZoom();
        }
        return 1;
    }
    const int button = event->data.asInt();
    if ((type & EventCode::Down) && (button == 4 || button == 5)) {
        const int state = event->modifier.asInt();
        double factor;
        // Control is tested first and wins when Shift is held too. The two factors of each pair
        // are inverses, such as 1.25 and 0.8, so a notch one way and a notch back restore the
        // scale.
        if (state & CONTROL_STATE)
            factor = button == 4 ? 1.6666666666666667 : 0.6;
        else if (state & SHIFT_STATE)
            factor = button == 4 ? 1.0526315789473684 : 0.95;
        else
            factor = button == 4 ? 1.25 : 0.8;
        wheelZoom(factor);
        return 1;
    }
    if (throttling() && (type & EventCode::Motion) && direction != NOT_ZOOMING) {
        throttle(event->y);
        return 1;
    }
    if ((zoomInterface & SHIFT_ZOOMS_OUT) && (type & (EventCode::KeyDown | EventCode::KeyUp))) {
        const int key = event->data.asInt();
        if (key == 0xFFE1 || key == 0xFFE2)
            return shiftKey(type);
    }
    return 0;
}

bool ZoomInteractor::beginZoom(Event* event) {
    PosableStateBase* state = view ? view->getPosableState() : nullptr;
    if (!state)
        return false;
    // A second press without a release between (the release was lost or
    // went to another widget) ends the first zoom: one freeze per zoom.
    if (direction != NOT_ZOOMING)
        endZoom();
    Window3D* window = asWindow3D(dynamic_cast<ToglWindow*>(event->source.get()));
    if (window && !Object::getMenuObject())
        window->getViewManager()->resetLock();
    startX = static_cast<double>(event->x);
    startY = static_cast<double>(event->y);
    offset[0] = offset[1] = offset[2] = 0.0;
    if (window) {
        // The watch tells whether the window outlived the pick. Without a point the offset stays
        // 0, and the zoom changes the scale without gliding.
        Watch<Window3D> alive(window);
        const double* from = view->getPosition();
        const double height = from ? from[2] : 0.0;
        const double* target = window->pointerWorldPosition(height, true);
        from = view->getPosition();
        if (alive && target && from)
            for (int i = 0; i < 3; ++i)
                offset[i] = target[i] - from[i];
    }
    // Throttle modes start neutral, gliding without scaling, until motion picks a side. Otherwise
    // the Shift state of the press decides, and shiftKey may switch it later.
    if (throttling())
        direction = GLIDE;
    else
        direction = (event->modifier.asInt() & SHIFT_STATE) ? ZOOM_OUT : ZOOM_IN;
    if (DoubleClickInteractor* clicks = DoubleClickInteractor::get())
        clicks->reset();
    // This very pose is remembered because endZoom must thaw the object frozen here, even if the
    // view has taken another pose by then.
    pose = view->getPosableState();
    if (PosableStateBase* held = pose.get())
        held->freeze(true);
    return true;
}

void ZoomInteractor::endZoom() {
    // Cleared before the thaw, so whatever the thaw sets off finds no zoom running.
    direction = NOT_ZOOMING;
    if (PosableStateBase* held = pose.get())
        held->freeze(false);
    pose.reset();
}

void ZoomInteractor::zoomStep() {
    PosableStateBase* held = pose.get();
    if (!held) {
        // The view's pose went away under the zoom: let go.
        direction = NOT_ZOOMING;
        return;
    }
    const double t = Scene3D::getFrameInterval() / 40.0;
    double factor = 1.0;
    if (direction == ZOOM_IN)
        factor = rateFactor(zoomInRate, t);
    else if (direction == ZOOM_OUT)
        factor = rateFactor(-zoomOutRate, t);
    // Rates set around the Tcl check (by the program itself) still never
    // take the scale to 0 or to no number.
    if (factor != 1.0 && factor > 0.0 && std::isfinite(factor))
        held->scaleBy(factor, CURRENT_SCALE);
    // Scaling may have brought the pose to its end, so the watch is asked again before held is
    // used.
    if (!pose)
        return;
    // The share of the way still left after this step. At 25 per cent and 40 ms it is 0.75: the
    // view moves a quarter of the offset and the offset shrinks to three quarters, so the steps
    // approach the target without passing it.
    const float r = static_cast<float>(rateFactor(-translateRate, t));
    const double glide = 1.0 - r;
    held->offsetPositionXYZ(glide * offset[0], glide * offset[1], glide * offset[2],
                            PoseMask::CURRENT | PoseMask::POSITION);
    for (double& o : offset)
        o *= r;
}

void ZoomInteractor::throttle(long y) {
    const int* viewport = view ? view->getViewport(true) : nullptr;
    const double half = viewport ? static_cast<double>(viewport[3] / 2) : 0.0;
    const double at = static_cast<double>(y);
    int d;
    // Within 4 pixels of startY the zoom is neutral. With half 200 and startY 100, y = 104 gives
    // 1, 97 to 103 give 0, and 96 gives -1 and moves startY to 200, so the neutral band becomes
    // 197 to 203.
    if (at >= startY + 4) {
        d = 1;
        if (at > half + 4)
            startY = half;
    } else if (at > startY - 4) {
        d = 0;
    } else {
        d = -1;
        startY = at + 4;
        if (at < half - 4)
            startY = half;
    }
    // Reverse throttle and a held Shift each flip the sign, so together they cancel out; a neutral
    // 0 stays 0.
    if (zoomInterface & REVERSE_THROTTLE)
        d = -d;
    if (shiftHeld)
        d = -d;
    direction = d;
}

int ZoomInteractor::shiftKey(int type) {
    const bool old = shiftHeld;
    shiftHeld = (type & EventCode::KeyDown) != 0;
    if (direction == NOT_ZOOMING)
        return 0;
    // A held key may repeat its key-down, so the sign flips only when the held state really
    // changes.
    if (throttling()) {
        if (shiftHeld != old)
            direction = -direction;
        return 1;
    }
    if (direction == ZOOM_IN && (type & EventCode::KeyDown))
        direction = ZOOM_OUT;
    else if (direction == ZOOM_OUT && (type & EventCode::KeyUp))
        direction = ZOOM_IN;
    return 1;
}
