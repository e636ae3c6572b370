// The lock with which a sub-window's view follows its parent window's view:
// the owner is the sub-window's viewpoint, the target the parent's. Unlike
// a plain lock it never inverts scales (both sides are views), turns its
// translation offset into the target's frame when headings, pitches or
// rolls are coupled relatively, and re-applies whatever coupling is left
// when bits are released. Its changes are passed on as a plain lock passes
// them; only setting the lock snaps through the window propagation.
//
// Being another class, it is never found as a coupling between two poses
// (`findLocksBetween` asks for plain locks only).
#pragma once

#include <cstdint>

#include "relationships/PosableStateLock.h"

class WindowLock : public PosableStateLock {
public:
    // With an owner it takes it and sets the lock (mask, target).
    WindowLock(PosableStateUser* user, PosableStateBase* owner, PosableStateBase* target,
               std::uint32_t mask);

    const char* relationshipClass() const override { return "WindowLock"; }
    const char* className() const override { return "WindowLock"; }

    // Takes the target first when one is given, then merges the coupling
    // and snaps absolute couplings. Without an owner, or without a target
    // once a given posable is taken (the parent's view gone first), it
    // does nothing.
    void setLock(std::uint32_t mask, PosableStateBase* posable) override;
    // Clears the bits and re-applies what is left; the saved mask stays.
    // Nothing without an owner or a target.
    void releaseLock(std::uint32_t bits) override;

private:
    // Applies a change of one side to the other as setting the lock wants
    // it: no localized mode, no inversion of scales between views.
    void propagateWindow(PosableStateBase* changedPosable, std::uint32_t mask);
    // The target's angles that the lock couples (by the given pairs),
    // zero for the others.
    void coupledTargetAngles(std::uint32_t pairs, double angles[3]);
};
