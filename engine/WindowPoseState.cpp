/*
 * Hangs the pose's node below the window category node; a pose without a node is left alone.
 */
#include "engine/WindowPoseState.h"

#include "engine/CategoryNodes.h"
#include "utilities/DottedAddress.h"

WindowPoseState::WindowPoseState(PosableStateUser* user, const std::string& name)
    : PosableStateBase(user, name) {
    if (DottedAddress* node = getAddress())
        node->reparent(CategoryNodes::posableWindow());
}
