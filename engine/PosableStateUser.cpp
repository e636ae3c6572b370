/*
 * Answers for its address through the posable state it holds, and deletes whichever state it holds
 * when it is destroyed.
 */
#include "engine/PosableStateUser.h"

#include "engine/PosableStateBase.h"

PosableStateUser::PosableStateUser(PosableStateBase* posable) : posableState(posable) {}

PosableStateUser::~PosableStateUser() { delete posableState; }

DottedAddress* PosableStateUser::getAddress() {
    return posableState ? posableState->getAddress() : nullptr;
}

PosableStateUser* PosableStateUser::setPosableState(PosableStateBase* posable) {
    posableState = posable;
    return this;
}
