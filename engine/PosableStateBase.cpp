/*
 * Ties a pose to the user it places; the type name is asked of that user on every call.
 */
#include "engine/PosableStateBase.h"

#include "engine/PosableStateUser.h"

PosableStateBase::PosableStateBase(PosableStateUser* user, const std::string& name)
    : user(user) {
    if (!name.empty()) setName(name);
}

PosableStateBase::~PosableStateBase() = default;

std::string PosableStateBase::typeName() const {
    return user ? std::string(user->className()) : std::string(className());
}
