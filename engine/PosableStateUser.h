// The thing that a posable state places (a scene object, a window's view,
// the light): it owns its one posable state and is reached by name through
// that state's node in the address tree.
#pragma once

#include "utilities/TellableInterface.h"

class PosableStateBase;

class PosableStateUser : public TellableInterface {
public:
    // Takes over the given state (may be null).
    explicit PosableStateUser(PosableStateBase* posable = nullptr);
    // Deletes the posable state with the user.
    ~PosableStateUser() override;
    PosableStateUser(const PosableStateUser&) = delete;
    PosableStateUser& operator=(const PosableStateUser&) = delete;

    // The user's address is its posable state's node; null without a state.
    DottedAddress* getAddress() override;

    // Stores the state; the previous one is neither deleted nor told.
    virtual PosableStateUser* setPosableState(PosableStateBase* posable);
    PosableStateBase* getPosableState() const { return posableState; }

    // Run-time class name: what type filters of the address tree and the
    // posable state's type name report for this user.
    virtual const char* className() const { return "PosableStateUser"; }

private:
    PosableStateBase* posableState;
};
