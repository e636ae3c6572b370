// The thing that a posable state places (a scene object, a window's view,
// the light): it owns its one posable state, hears of every change of it,
// and publishes a table of named attributes that scripts, animators and
// wrapper supports read and write through that state. It is reached by
// name through the state's node in the address tree.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "utilities/TellableInterface.h"

class PosableStateBase;
class SmartValue;

class PosableStateUser : public TellableInterface {
public:
    // Takes over the given state (may be null).
    explicit PosableStateUser(PosableStateBase* posable = nullptr);
    // Deletes the posable state with the user.
    ~PosableStateUser() override;
    PosableStateUser(const PosableStateUser&) = delete;
    PosableStateUser& operator=(const PosableStateUser&) = delete;

    // "listAttributes", else the tellable root.
    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    int listCommands(Tcl_Interp* interp) override;
    // The user's address is its posable state's node; null without a state.
    DottedAddress* getAddress() override;

    // Stores the state; the previous one is neither deleted nor told.
    virtual PosableStateUser* setPosableState(PosableStateBase* posable);
    // Told after newState took oldState's place (takeOver).
    virtual void posableReplaced(PosableStateBase* oldState, PosableStateBase* newState) {}
    // Every change of the posable state, once per change group.
    virtual void posableChanged(PosableStateBase* posable, std::uint32_t mask) = 0;
    // A continuous change begins (true) or ends (false).
    virtual void posableFreezeChanged(PosableStateBase* posable, bool frozen) {}

    // The attribute protocol: 0 handled, 1 not; a derived class handles
    // the indices it knows and passes the others to its base.
    virtual int getAttributeCount() { return attributeCount; }
    // Exact, case-sensitive; -1 when none.
    virtual int getAttributeIndex(const char* name);
    // "" for an index out of range.
    virtual const char* getAttributeName(int index);
    virtual int getAttribute(SmartValue& value, int index) { return 1; }
    virtual int setAttribute(SmartValue& value, int index) { return 1; }

    virtual void htmlInfo(std::ostream& out, short level);

    // The word `tq tellObject` reaches this user by where its address may
    // be another's too (scene objects of one name): empty when the address
    // is its name.
    virtual std::string tellWord() { return {}; }

    PosableStateBase* getPosableState() const { return posableState; }

    // Run-time class name: what type filters of the address tree and the
    // posable state's type name report for this user.
    virtual const char* className() const { return "PosableStateUser"; }

protected:
    // Publishes the attribute table (a static table of the derived class).
    void setAttributeNames(int count, const char* const* names);

private:
    PosableStateBase* posableState;
    int attributeCount = 0;
    const char* const* attributeNames = nullptr;
};
