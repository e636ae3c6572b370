// An animator that makes its target follow another pose: each step moves
// the target towards the pose of its base (shifted by an offset pose) by
// at most its speed, so that the target glides after the base and settles
// on it. When a step finds nothing left to move it raises
// "imitationStabilized" once.
#pragma once

#include <string>

#include "interactors/Animator.h"

class ImitatingAnimator : public Animator {
public:
    // Operand slots.
    static constexpr int BASE = 0;
    static constexpr int OFFSET = 1;

    ImitatingAnimator(const std::string& name, PosableStateBase* target, PosableStateBase* offset);
    ImitatingAnimator(PosableStateBase* target, PosableStateBase* offset);

    // Registers the kind "ImitatingAnimator" (once).
    static void registerType();

    const char* className() const override { return "ImitatingAnimator"; }

    // speed, base, offset, scalespeed; then the animator's sub-commands.
    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    int listCommands(Tcl_Interp* interp) override;
    // "break" thaws the target; the Up and Down arrows of a window change
    // the speed by a quarter; the rest goes to the animator.
    int HandleInput(int type, Event* event) override;
    // One step towards the goal; 0.
    int animate() override;
    const AnimatorTypeRecord* getType() const override { return record; }

    // The greatest change per step: world units of distance (scaled by the
    // target's scale with scale speed), tenths of a degree of the combined
    // angles, and e^(speed / 100) as a factor of scale.
    void setSpeed(float value) { speed = value; }
    float getSpeed() const { return speed; }
    void setScaleSpeed(bool on) { scaleSpeed = on; }
    bool getScaleSpeed() const { return scaleSpeed; }
    // Whether a step has moved the target since it last settled.
    bool isMoving() const { return moving; }

private:
    void initialise(PosableStateBase* offset);

    float speed = 1.0f;
    bool moving = true;
    bool scaleSpeed = false;

    static inline AnimatorTypeRecord* record = nullptr;
};
