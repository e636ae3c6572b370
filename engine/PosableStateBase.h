// The pose of one placeable thing, named by its node in the address tree
// (normally below "Posable"). It knows the user that it places, so that
// lookups by name reach the object, view or light behind a pose.
#pragma once

#include <string>

#include "utilities/Addressable.h"

class PosableStateUser;

class PosableStateBase : public Addressable {
public:
    // No node until named; an empty name leaves it without one. The node
    // is not placed in the tree: whoever creates the state does that.
    PosableStateBase(PosableStateUser* user, const std::string& name);
    ~PosableStateBase() override;

    PosableStateUser* getUser() const { return user; }

    const char* className() const override { return "PosableStateBase"; }
    // A pose is found by the type of what it places: its user's class name
    // when it has a user, else its own.
    std::string typeName() const override;

private:
    PosableStateUser* user;
};
