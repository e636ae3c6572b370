// The base of every thing that lives in the scene: an identity (its id,
// never reused) and a pose through which it is named and commanded.
#pragma once

#include "engine/PosableStateUser.h"

class Object : public PosableStateUser {
public:
    // Takes the next id of the program-wide counter, which starts at 0.
    Object();
    ~Object() override;

    int getId() const { return id; }

    const char* className() const override { return "Object"; }

    // The object's own sub-commands; everything else goes to the base.
    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    // Tells the scene and scripts that the object moved.
    void posableChanged(PosableStateBase* posable, std::uint32_t mask) override;

private:
    int id;
};
