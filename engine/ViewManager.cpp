#include "engine/ViewManager.h"

#include <tcl.h>

#include <cstdio>

#include "engine/EventType.h"
#include "engine/InputMediator.h"
#include "engine/Window3D.h"
#include "engine/WindowPoseState.h"
#include "utilities/DottedAddress.h"

float ViewManager::globalHeightExaggeration = 1.0f;

namespace {
// The view is named after its window; an unnamed window's view has no node.
std::string windowName(Window3D* window) {
    DottedAddress* node = window ? window->getAddress() : nullptr;
    return node ? node->getName() : std::string();
}
}  // namespace

ViewManager::ViewManager(Window3D* window) : PosableStateUser(nullptr), window(window) {
    setPosableState(new WindowPoseState(this, windowName(window)));
}

const double* ViewManager::getPosition() {
    if (PosableStateBase* pose = getPosableState())
        if (const double* xyz = pose->getPosition(PoseMask::CURRENT | PoseMask::POSITION))
            for (int i = 0; i < 3; ++i)
                position[i] = xyz[i];
    return position;
}

void ViewManager::setHeightExaggeration(float factor) {
    if (useLocalExaggeration) {
        setLocalHeightExaggeration(factor);
        return;
    }
    globalHeightExaggeration = factor;
    if (Tcl_Interp* interp = ToglWindow::getMainInterp()) {
        char script[64];
        std::snprintf(script, sizeof script, "set heightExaggeration %f", static_cast<double>(factor));
        Tcl_EvalEx(interp, script, -1, TCL_EVAL_GLOBAL);
        Tcl_ResetResult(interp);
    }
    InputMediator* global = InputMediator::getGlobal();
    global->trigger(getSpaceWarpedEventType());
    global->trigger(sceneChangedEvent());
}

void ViewManager::setLocalHeightExaggeration(float factor) {
    if (factor == 0.0f) {
        useLocalExaggeration = false;
    } else {
        localHeightExaggeration = factor;
        useLocalExaggeration = true;
    }
    InputMediator::getGlobal()->trigger(windowChangedEvent());
}
