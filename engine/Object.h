// The base of every thing that lives in the scene: an identity (its id,
// never reused, and its name, kept by its file state) and a pose through
// which it is named and commanded.
#pragma once

#include <string>

#include "engine/Persistence.h"
#include "engine/PosableStateUser.h"

class Object : public PosableStateUser, public virtual Persistence {
public:
    Object();
    ~Object() override;

    const char* className() const override { return "Object"; }

    // The object's own sub-commands; everything else goes to the base.
    int perform(int argc, const char** argv, Tcl_Interp* interp) override;

    // Told the name under which a type registered as an alias of another
    // was created; the types that are aliased react.
    virtual void setAlias(std::string aliasName) {}
};
