// An interactor that moves one posable state, its target, from the poses of
// other posable states, its operands, once per idle pass. The base of every
// kind of animator: it owns the target and the operand slots, the effect
// mask (which pose attributes the animator writes), the run flag that holds
// the target frozen while the animator drives it, the reaction to idle
// events and to deleted posables, the common sub-commands and the common
// scene-file attributes. Kinds register a factory with the animator-type
// registry below, from the program's one list at start-up; `tq animator`
// and the scene reader create animators only through it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/events/Interactor.h"
#include "engine/pose/PosableStateBase.h"
#include "utilities/Mortal.h"

class Animator;
class PosableStateBase;
namespace kelp {
class Xml;
}

// One registered kind of animator.
struct AnimatorTypeRecord {
    std::string name;
    Animator* (*create)();
};

// Appends a kind to the registry (records live for the whole run).
AnimatorTypeRecord* registerAnimatorType(const char* name, Animator* (*create)());
// The first record with exactly that name, or null.
AnimatorTypeRecord* findAnimatorType(const char* name);
// A new animator of that kind (no name, no target), or null.
Animator* createAnimator(const char* typeName);
// The records in registration order.
AnimatorTypeRecord* const* getAnimatorTypes();
int getAnimatorTypeCount();

class Animator : public Interactor, public PosableStateBase::SuccessionListener {
public:
    // Attribute bits of the effect mask; 0x800000 (the current values) is
    // always set, so a new animator writes nothing until its effect is set.
    static constexpr std::uint32_t bareEffect = 0x800000;

    // Named: the node goes below the "Animator" node. The target (may be
    // null) is held frozen while the animator runs.
    Animator(PosableStateBase* target, const std::string& name, int maxOperands);
    Animator(PosableStateBase* target, int maxOperands);
    // Thaws the target it holds; leaves every mediator (Interactor). Its
    // node goes with it, and with that node the animators below it.
    ~Animator() override;

    const char* className() const override { return "Animator"; }
    // Reached only through its address: an animator whose node is destroyed
    // (with an object's, or another animator's) is released.
    bool endsWithNode() const override { return true; }

    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    int listCommands(Tcl_Interp* interp) override;
    // Idle: one step while it has a target and runs. "posableDeleted":
    // forgets the posable as target and operand. Never consumes.
    int HandleInput(int type, Event* event) override;
    bool isTriggerEvent(int type, Event* event) override;

    virtual void setTarget(PosableStateBase* posable);
    // The target, null when none (or when it died).
    PosableStateBase* getTarget() const { return target.get(); }
    // The slot taken, -1 when the animator is full.
    virtual int addOperand(PosableStateBase* posable);
    virtual void removeOperand(PosableStateBase* posable);
    // Slots below 0 count as 0; slots at or past the count are ignored.
    virtual void setOperand(PosableStateBase* posable, int slot);
    virtual void replaceOperand(PosableStateBase* old, PosableStateBase* replacement);
    // A reloaded object's pose passed to its successor's: as target and
    // operand the animator takes the successor.
    void poseSucceeded(PosableStateBase* old, PosableStateBase* successor) override;
    PosableStateBase* getOperand(int slot) const;
    int getOperandCount() const { return operandCount; }
    int getOperandCapacity() const { return static_cast<int>(operands.size()); }
    int getMaxOperands() const { return maxOperands; }

    virtual void setActive(bool on) { active = on; }
    bool isActive() const { return active; }
    // Runs or stops the animator; a running animator holds its target
    // frozen (once, however often it is told to run).
    virtual void setFreezeTarget(bool run);
    bool isRunning() const { return running; }
    // Whether the animator holds a freeze on its target now.
    bool holdsTargetFrozen() const { return targetFrozen; }

    // One step of the kind.
    virtual int animate() = 0;
    // Reads the scene-file attributes label, target, operand, effect and
    // activate of an `Animator` element, then hangs the animator below
    // "Animator" and puts it on the `internal` mediator. 0.
    virtual int LoadXML(kelp::Xml& xml);

    // Letters x y z h p r s (blanks, tabs and line feeds skipped) add
    // their attributes to the bare mask; any other character ends the
    // parse with false, keeping what was read.
    virtual bool setEffect(const char* letters);
    virtual void setEffectMask(std::uint32_t mask) { effectMask = mask; }
    std::uint32_t getEffectMask() const { return effectMask; }

    virtual const AnimatorTypeRecord* getType() const = 0;

protected:
    // The "break" of a session playback: the target is thawed once. The
    // animator remembers it, so that stopping, a new target or its end do
    // not thaw it again, and running again freezes it once more.
    void releaseTargetFreeze() { freezeTarget(false); }
    // Whether the event is the "break" user event.
    static bool isBreakEvent(int type);
    // A posable named relative to "Posable"; the lookup's message and
    // status on failure.
    static int resolvePose(Tcl_Interp* interp, const char* name, PosableStateBase*& posable);
    // The Up arrow makes the speed a quarter faster, Down a quarter slower;
    // true for either (the key is taken), false for any other key.
    static bool arrowChangesSpeed(int key, float& speed);

private:
    // A posable in a slot, watched: a script may delete it at any time.
    struct Slot {
        Watch<PosableStateBase> posable;
        const void* key = nullptr;  // its Addressable part, as events carry it
        void set(PosableStateBase* p);
        bool holds(const void* otherKey) const { return key && key == otherKey; }
    };

    void initialise(PosableStateBase* firstTarget, int maximum);
    void freezeTarget(bool on);
    void removeOperandKey(const void* key);
    int performOperand(int argc, const char** argv, Tcl_Interp* interp);

    Watch<PosableStateBase> target;
    const void* targetKey = nullptr;
    bool targetFrozen = false;
    std::vector<Slot> operands;
    int operandCount = 0;
    int maxOperands = 0;
    bool active = false;
    bool running = true;
    std::uint32_t effectMask = bareEffect;
};
