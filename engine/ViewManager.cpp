#include "engine/ViewManager.h"

#include "engine/Window3D.h"
#include "engine/WindowPoseState.h"
#include "utilities/DottedAddress.h"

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
