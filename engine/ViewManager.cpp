/*
 * Gives a window's view a pose state named after the window, and copies the current position out
 * of it on request.
 */
#include "engine/ViewManager.h"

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

// Without a pose or a position the last copy is answered, at first 0, 0, 0. The array is the
// view's own and the next call may overwrite it.
const double* ViewManager::getPosition() {
    if (PosableStateBase* pose = getPosableState())
        if (const double* xyz = pose->getPosition(PoseMask::CURRENT | PoseMask::POSITION))
            for (int i = 0; i < 3; ++i)
                position[i] = xyz[i];
    return position;
}
