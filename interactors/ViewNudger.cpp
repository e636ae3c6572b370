/*
 * Keeps a view moving while a navigation key is down. Key events only record the held key and the
 * modifiers and freeze or thaw the pose; idle events then call nudge, which works out a step from
 * the frame interval and applies it to the position, the angles or the perspective. The freeze
 * must stay paired: the first key held takes it, and the held key's release, a break or the
 * destructor gives it back.
 */
#include "interactors/ViewNudger.h"

#include <algorithm>
#include <cmath>

#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/ViewManager.h"
#include "engine/view/WindowPoseState.h"
#include "interactors/ViewSteps.h"

namespace {

constexpr int KEY_CLEAR = 0xFF0B;
constexpr int KEY_HOME = 0xFF50;
constexpr int KEY_LEFT = 0xFF51;
constexpr int KEY_UP = 0xFF52;
constexpr int KEY_RIGHT = 0xFF53;
constexpr int KEY_DOWN = 0xFF54;
constexpr int KEY_PRIOR = 0xFF55;
constexpr int KEY_NEXT = 0xFF56;
constexpr int KEY_END = 0xFF57;

bool isShiftKey(int key) { return key == 0xFFE1 || key == 0xFFE2; }
bool isControlKey(int key) { return key == 0xFFE3 || key == 0xFFE4; }
bool isAltKey(int key) { return key == 0xFFE9 || key == 0xFFEA; }
bool isPerspectiveKey(int key) { return key == '{' || key == '}' || key == '9' || key == '0'; }
bool isNudgeKey(int key) {
    return (key >= KEY_HOME && key <= KEY_END) || key == KEY_CLEAR || isPerspectiveKey(key);
}

// R^T v for R = Ry(roll) Rx(pitch) Rz(heading), each as glRotate builds it
// from degrees.
void inverseRotate(double pitch, double heading, double roll, const double v[3], double out[3]) {
    const double rad = M_PI / 180.0;
    const double cr = std::cos(roll * rad), sr = std::sin(roll * rad);
    const double cp = std::cos(pitch * rad), sp = std::sin(pitch * rad);
    const double ch = std::cos(heading * rad), sh = std::sin(heading * rad);
    const double ry[3][3] = {{cr, 0, sr}, {0, 1, 0}, {-sr, 0, cr}};
    const double rx[3][3] = {{1, 0, 0}, {0, cp, -sp}, {0, sp, cp}};
    const double rz[3][3] = {{ch, -sh, 0}, {sh, ch, 0}, {0, 0, 1}};
    double a[3][3], r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            a[i][j] = 0;
            for (int k = 0; k < 3; ++k)
                a[i][j] += ry[i][k] * rx[k][j];
        }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            r[i][j] = 0;
            for (int k = 0; k < 3; ++k)
                r[i][j] += a[i][k] * rz[k][j];
        }
    // Summing down the columns of r applies its transpose, which undoes the rotation: a step along
    // the view's axes comes out along the world's. At heading 90, (1, 0, 0) becomes (0, -1, 0).
    for (int i = 0; i < 3; ++i)
        out[i] = r[0][i] * v[0] + r[1][i] * v[1] + r[2][i] * v[2];
}

}  // namespace

ViewNudger::ViewNudger(ViewManager* view)
    : Interactor("viewNudger", 1), view(view), pose(view ? view->getPosableState() : nullptr) {}

ViewNudger::~ViewNudger() {
    if (heldKey != NO_KEY)
        if (PosableStateBase* held = pose.get())
            held->freeze(false);
}

void ViewNudger::letGo() {
    heldKey = NO_KEY;
    if (PosableStateBase* held = pose.get())
        held->freeze(false);
}

int ViewNudger::HandleInput(int type, Event* event) {
    if (type & EventCode::User) {
        // Shift and Control are forgotten too, so a modifier still down needs a new key-down to
        // count.
        if (type == BREAK_EVENT && heldKey != NO_KEY) {
            shift = control = false;
            letGo();
        }
        return 0;
    }
    if (type == EventCode::Idle) {
        if (heldKey != NO_KEY)
            nudge();
        return 0;
    }
    if (!event || !(type & EventCode::FromWindow))
        return 0;
    if (!(type & (EventCode::KeyDown | EventCode::KeyUp)))
        return 0;
    const int key = event->data.asInt();
    // Codes without a high byte are plain characters, which pass on unless they change the
    // perspective.
    if (!(key & 0xFF00) && !isPerspectiveKey(key))
        return 0;
    if (type & EventCode::KeyDown)
        return keyDown(key) ? 1 : 0;
    // Only the latest nudge key counts: with Left and then Up held, releasing Left changes
    // nothing, while releasing Up stops the view even if Left is still down.
    if (key == heldKey) {
        letGo();
        return 1;
    }
    if (isShiftKey(key))
        shift = false;
    else if (isControlKey(key) || isAltKey(key))
        control = false;
    return 0;
}

bool ViewNudger::keyDown(int key) {
    const int old = heldKey;
    if (isNudgeKey(key))
        heldKey = key;
    else if (isShiftKey(key))
        shift = true;
    else if (isControlKey(key))
        control = true;
    // While a nudge key is held, any further key-down that gets here is consumed, whatever the
    // key.
    if (heldKey == NO_KEY)
        return false;
    // Freezing happens only on the change from no key, so a key repeat, or going from Left to Up,
    // does not freeze twice for one thaw.
    if (old == NO_KEY) {
        // The view's pose may have been replaced since the last nudge.
        if (ViewManager* manager = view)
            pose = manager->getPosableState();
        if (PosableStateBase* held = pose.get())
            held->freeze(true);
    }
    return true;
}

void ViewNudger::nudge() {
    PosableStateBase* held = pose.get();
    if (!held)
        return;
    const double interval = Scene3D::getFrameInterval();
    const bool turning = shift && heldKey != KEY_CLEAR;
    float step = 0.0f;
    if (turning) {
        // An interval of 40 turns by 0.1 degrees, or by 2 with Control.
        step = static_cast<float>(interval * 0.1 / 40.0);
    } else {
        float unit = 0.0f;
        if (!viewsteps::worldStep(held, 0.001, unit))
            return;
        // At interval 40 and scale 0.5 the step is 0.002, so a view at a smaller scale moves
        // further in the world.
        step = static_cast<float>(interval * unit / 40.0);
    }
    if (control)
        step *= 20.0f;

    // The switch below has no case for these keys, so d stays zero and the pose itself keeps its
    // place.
    if (isPerspectiveKey(heldKey)) {
        ViewManager* manager = view;
        if (PosableStateBase* perspective = manager ? manager->getPerspectiveState() : nullptr) {
            double v = perspective->getScale(viewsteps::CURRENT_SCALE);
            if (heldKey == '{' || heldKey == '9')
                v -= step * 0.1;
            else
                v += step * 0.1;
            // NaN would pass through clamp unchanged, so a value that is not finite restarts at 1.
            v = std::clamp(std::isfinite(v) ? v : 1.0, 1.0, 20.0);
            perspective->setScale(v, viewsteps::CURRENT_SCALE);
        }
    }

    double d[3] = {0, 0, 0};  // dx, dy, dz
    switch (heldKey) {
    case KEY_HOME: d[2] += step; d[0] -= step; break;
    case KEY_UP: d[2] += step; break;
    case KEY_PRIOR: d[2] += step; d[0] += step; break;
    case KEY_END: d[2] -= step; d[0] -= step; break;
    case KEY_DOWN: d[2] -= step; break;
    case KEY_NEXT: d[2] -= step; d[0] += step; break;
    case KEY_LEFT: d[0] -= step; break;
    case KEY_RIGHT: d[0] += step; break;
    case KEY_CLEAR: d[1] += shift ? -step : step; break;
    default: break;
    }
    if (turning) {
        // d is reused as angles: its z part changes the pitch and its x part the heading, without
        // the rotation that moves need.
        held->offsetAngles(d[2], d[0], 0.0, PoseMask::CURRENT | PoseMask::ORIENTATION);
        return;
    }
    const double* angles = held->getAngles(viewsteps::CURRENT_ANGLES);
    double moved[3];
    inverseRotate(angles ? angles[0] : 0.0, angles ? angles[1] : 0.0, angles ? angles[2] : 0.0, d,
                  moved);
    held->offsetPositionXYZ(moved[0], moved[1], moved[2],
                            PoseMask::CURRENT | PoseMask::POSITION);
}
