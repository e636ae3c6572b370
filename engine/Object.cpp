/*
 * Numbers scene objects from 0 in order of construction and turns a pose change into two triggers,
 * first an internal one without details, then a user one carrying the posable and its change mask.
 */
#include "engine/Object.h"

#include "engine/EventType.h"
#include "engine/InputMediator.h"
#include "engine/PosableStateBase.h"

namespace {
int nextObjectId = 0;
}

Object::Object() : id(nextObjectId++) {}

Object::~Object() = default;

int Object::perform(int argc, const char** argv, Tcl_Interp* interp) {
    return PosableStateUser::perform(argc, argv, interp);
}

void Object::posableChanged(PosableStateBase* posable, std::uint32_t mask) {
    InputMediator::getInternal()->trigger(objectChangedEvent());
    InputMediator::getUser()->trigger(getObjectPoseChangedEventType(),
                                      EventValue(static_cast<const Addressable*>(posable)),
                                      EventValue(mask));
}
