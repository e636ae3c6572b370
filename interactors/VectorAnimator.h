// An animator that pushes its target along a direction at a constant rate:
// each step moves the target by a vector whose direction comes from one
// posable (its position, or its heading and pitch when it sits at the
// origin) and whose length is the scale of another, and turns the target
// to face that direction.
#pragma once

#include <string>

#include "interactors/Animator.h"

class VectorAnimator : public Animator {
public:
    // Operand slots.
    static constexpr int DIRECTION = 0;
    static constexpr int SPEED = 1;

    VectorAnimator(const std::string& name, PosableStateBase* target, PosableStateBase* direction);
    VectorAnimator(PosableStateBase* target, PosableStateBase* direction);

    // Registers the kind "VectorAnimator" (once).
    static void registerType();

    const char* className() const override { return "VectorAnimator"; }

    // direction <pose>, speed <pose>; then the animator's sub-commands.
    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    int listCommands(Tcl_Interp* interp) override;
    // "break" thaws the target; the rest goes to the animator.
    int HandleInput(int type, Event* event) override;
    // One push; 0.
    int animate() override;
    const AnimatorTypeRecord* getType() const override { return record; }

private:
    static inline AnimatorTypeRecord* record = nullptr;
};
