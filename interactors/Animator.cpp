/*
 * Implements what the kinds of animator share, plus the registry of factories they are created
 * from. Scripts come in through perform and scene files through LoadXML, and both end in the same
 * setters for target, operands, effect and run flag. An idle event then makes HandleInput call the
 * kind's animate(). Target and operands are each held twice: as a watch that turns null when the
 * posable dies, and as a plain address that is only compared, so that a dying posable can still be
 * matched.
 */
#include "interactors/Animator.h"

#include <tcl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include <kelp/Xml.h>

#include "engine/events/CategoryNodes.h"
#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"
#include "engine/scene/AddressLookup.h"
#include "utilities/DottedAddress.h"

// ---------------------------------------------------------------------------
// Registry

namespace {

std::vector<AnimatorTypeRecord*>& registry() {
    // Built on first use and kept for the whole run.
    static auto* records = new std::vector<AnimatorTypeRecord*>;
    return *records;
}

struct EffectLetter {
    char letter;
    std::uint32_t bits;
};

// One letter to one attribute for setEffect. A new letter also needs a line in effectHelp and a
// place in the message that LoadXML prints.
const EffectLetter effectLetters[] = {
    {'x', PoseMask::X},     {'y', PoseMask::Y},       {'z', PoseMask::Z},
    {'h', PoseMask::HEADING}, {'p', PoseMask::PITCH}, {'r', PoseMask::ROLL},
    {'s', PoseMask::SCALE},
};

const char* const effectHelp =
    "Bad or missing effect descriptor string.  Must consist of the following:\n"
    "    x - X position\n"
    "    y - Y position\n"
    "    z - Z position\n"
    "    h - Heading\n"
    "    p - Pitch\n"
    "    r - Roll\n"
    "    s - Scale";

const char* const operandHelp =
    "Invalid subcommand.  Valid fomrats:\n"
    "operand add <pose>\n"
    "operand remove {at <index> | <old-pose>}\n"
    "operand replace {at <index> | <old-pose>} <new-pose>\n";

// A posable named in a scene file: relative to the scene's root
// collection, or absolute. Null when no posable has that name; `found`
// tells whether any node had it.
PosableStateBase* resolveScenePose(const std::string& name, bool& found) {
    Addressable* item = nullptr;
    PosableStateBase* posable = nullptr;
    // No interpreter is at hand while a scene loads, so LoadXML prints its own message when
    // `found` comes back false.
    found = lookupPosable(nullptr, name.c_str(), item, posable, false,
                          CategoryNodes::posableObject()) == TCL_OK;
    return posable;
}

}  // namespace

AnimatorTypeRecord* registerAnimatorType(const char* name, Animator* (*create)()) {
    auto* record = new AnimatorTypeRecord{name ? name : "", create};
    std::vector<AnimatorTypeRecord*>& records = registry();
    // Room is added 50 records at a time: the first registration reserves 50 places, the 51st asks
    // for 100.
    if (records.size() == records.capacity())
        records.reserve(records.capacity() + 50);
    records.push_back(record);
    return record;
}

AnimatorTypeRecord* findAnimatorType(const char* name) {
    if (!name)
        return nullptr;
    for (AnimatorTypeRecord* record : registry())
        if (record->name == name)
            return record;
    return nullptr;
}

Animator* createAnimator(const char* typeName) {
    AnimatorTypeRecord* record = findAnimatorType(typeName);
    return record && record->create ? record->create() : nullptr;
}

// Points into the vector's own storage, so it goes stale when a later registration makes the
// vector grow. Use it only with a count above zero.
AnimatorTypeRecord* const* getAnimatorTypes() { return registry().data(); }

int getAnimatorTypeCount() { return static_cast<int>(registry().size()); }

// ---------------------------------------------------------------------------
// Life

void Animator::Slot::set(PosableStateBase* p) {
    posable = p;
    // The cast yields the address of the Addressable part, which under multiple inheritance can
    // differ from that of the PosableStateBase. Deletion events are compared with this address, so
    // the plain pointer might never match.
    key = p ? static_cast<const Addressable*>(p) : nullptr;
}

Animator::Animator(PosableStateBase* firstTarget, const std::string& name, int maximum)
    : Interactor(name, 1) {
    initialise(firstTarget, maximum);
    if (DottedAddress* node = getAddress())
        node->reparent(CategoryNodes::animator());
}

Animator::Animator(PosableStateBase* firstTarget, int maximum) : Interactor(1) {
    initialise(firstTarget, maximum);
}

void Animator::initialise(PosableStateBase* firstTarget, int maximum) {
    target = firstTarget;
    targetKey = firstTarget ? static_cast<const Addressable*>(firstTarget) : nullptr;
    freezeTarget(true);
    maxOperands = maximum;
    // At most five slots are made at first: a maximum of 20 gives 5, 3 gives 3, and a negative one
    // gives none. addOperand adds more as they are needed.
    operands.resize(static_cast<size_t>(std::clamp(maximum, 0, 5)));
    operandCount = 0;
    active = false;
    running = true;
    effectMask = bareEffect;
    PosableStateBase::listenToSuccessions(this);
}

Animator::~Animator() {
    declareDead();
    PosableStateBase::forgetSuccessionListener(this);
    // Its node goes with it, and the animators hung below it: left behind,
    // the node would stay listed, nameless and beyond `tq animator delete`.
    // Out of the tree first, so that what the thaw runs cannot find it.
    if (DottedAddress* node = getAddress())
        delete node;
    freezeTarget(false);
}

// Freezes are counted by the posable: the animator holds at most one, and
// gives back only the one it holds.
void Animator::freezeTarget(bool on) {
    PosableStateBase* posable = target.get();
    if (on && posable && !targetFrozen) {
        posable->freeze(true);
        targetFrozen = true;
    } else if (!on && targetFrozen) {
        // A target that has died reads as null here; then only the flag is cleared, as nothing is
        // left to thaw.
        if (posable)
            posable->freeze(false);
        targetFrozen = false;
    }
}

// ---------------------------------------------------------------------------
// Target and operands

void Animator::setTarget(PosableStateBase* posable) {
    // The old target must get its freeze back before the pointer changes, or the thaw would go to
    // a posable that this animator never froze. A stopped animator takes the new target without
    // freezing it.
    freezeTarget(false);
    target = posable;
    targetKey = posable ? static_cast<const Addressable*>(posable) : nullptr;
    if (running)
        freezeTarget(true);
}

// Below the maximum the next slot is taken, even if an earlier one is empty. At the maximum only a
// slot whose posable is null, cleared or dead, is used again: with a maximum of 2 and slot 0
// empty, a third add returns 0.
int Animator::addOperand(PosableStateBase* posable) {
    const int capacity = static_cast<int>(operands.size());
    if (operandCount >= maxOperands) {
        // Only slots in use: one past the count would never be read.
        for (int i = 0; i < std::min(operandCount, capacity); ++i) {
            if (!operands[static_cast<size_t>(i)].posable) {
                operands[static_cast<size_t>(i)].set(posable);
                return i;
            }
        }
        return -1;
    }
    // Keeps a spare slot beyond the one about to be filled: with 3 slots and a count of 2, 3 >= 3
    // holds and the vector grows to 8. The vector may so outgrow maxOperands, which alone limits
    // the count.
    if (operandCount + 1 >= capacity)
        operands.resize(static_cast<size_t>(capacity) + 5);
    operands[static_cast<size_t>(operandCount)].set(posable);
    return operandCount++;
}

void Animator::removeOperand(PosableStateBase* posable) {
    removeOperandKey(posable ? static_cast<const Addressable*>(posable) : nullptr);
}

// The last slot in use fills the freed one; the posable moved there is not
// looked at again.
void Animator::removeOperandKey(const void* key) {
    for (int i = 0; i < operandCount; ++i) {
        if (operands[static_cast<size_t>(i)].holds(key)) {
            // The order of the operands is not kept: taking A out of A, B, C leaves C, B. If the
            // freed slot is itself the last, it is copied onto itself and then cleared.
            --operandCount;
            operands[static_cast<size_t>(i)] = operands[static_cast<size_t>(operandCount)];
            operands[static_cast<size_t>(operandCount)].set(nullptr);
        }
    }
}

void Animator::setOperand(PosableStateBase* posable, int slot) {
    if (slot < 0)
        slot = 0;
    if (slot >= operandCount)
        return;
    // Null empties the slot but leaves it counted, so later operands keep their indices, whereas
    // removeOperandKey closes the gap.
    operands[static_cast<size_t>(slot)].set(posable);
}

void Animator::replaceOperand(PosableStateBase* old, PosableStateBase* replacement) {
    const void* key = old ? static_cast<const Addressable*>(old) : nullptr;
    for (int i = 0; i < operandCount; ++i)
        if (operands[static_cast<size_t>(i)].holds(key))
            operands[static_cast<size_t>(i)].set(replacement);
}

void Animator::poseSucceeded(PosableStateBase* old, PosableStateBase* successor) {
    Watch<Animator> self(this);
    if (old && targetKey == static_cast<const Addressable*>(old))
        setTarget(successor);
    // Thawing and freezing the targets may run scripts.
    if (self)
        replaceOperand(old, successor);
}

PosableStateBase* Animator::getOperand(int slot) const {
    if (slot < 0)
        slot = 0;
    if (slot >= operandCount)
        return nullptr;
    return operands[static_cast<size_t>(slot)].posable.get();
}

// Stopping keeps target and operands and gives back only the freeze. Idle events are then ignored,
// but the "animate" sub-command still makes a step.
void Animator::setFreezeTarget(bool run) {
    running = run;
    freezeTarget(run);
}

// ---------------------------------------------------------------------------
// Events

int Animator::resolvePose(Tcl_Interp* interp, const char* name, PosableStateBase*& posable) {
    Addressable* item = nullptr;
    return lookupPosable(interp, name, item, posable, true, CategoryNodes::posable());
}

// From 1.0, Up gives 1.25 and Down gives 0.8. One multiplies and the other divides by the same
// step, so Up followed by Down returns to the start.
bool Animator::arrowChangesSpeed(int key, float& speed) {
    constexpr int upArrow = 0xff52;
    constexpr int downArrow = 0xff54;
    constexpr float step = 1.25f;
    if (key == upArrow)
        speed *= step;
    else if (key == downArrow)
        speed /= step;
    else
        return false;
    return true;
}

bool Animator::isBreakEvent(int type) {
    // The data-kind bits are masked out, so the event is recognised whatever kind of value it was
    // raised with.
    return (type & EventCode::User) && (type & ~EventCode::DataKindMask) == BREAK_EVENT;
}

bool Animator::isTriggerEvent(int type, Event* event) {
    return active && Interactor::isTriggerEvent(type, event);
}

int Animator::HandleInput(int type, Event* event) {
    if (type == EventCode::Idle) {
        if (!target || !running)
            return 0;
        // The step may run scripts that delete this animator.
        KeepAlive keep(this);
        return animate();
    }
    const int posableDeleted = getPosableDeletedEventType();
    if ((type & EventCode::User) && event &&
        (type & ~EventCode::DataKindMask) == (posableDeleted & ~EventCode::DataKindMask)) {
        // The posable has started dying: it is compared, never followed.
        const void* dying = event->data.asPointer();
        // One posable may be target and operand at once, so both tests run. removeOperandKey
        // serves here because only an address is at hand, and removeOperand would need a posable
        // to cast.
        if (dying && dying == targetKey)
            setTarget(nullptr);
        if (dying)
            removeOperandKey(dying);
    }
    return 0;
}

bool Animator::setEffect(const char* letters) {
    // Starting from the bare mask makes the letters replace the earlier effect: "xyz" after "h" no
    // longer writes the heading. Null or empty text succeeds and leaves the bare mask.
    effectMask = bareEffect;
    for (const char* c = letters ? letters : ""; *c; ++c) {
        if (*c == ' ' || *c == '\t' || *c == '\n')
            continue;
        const EffectLetter* found = nullptr;
        for (const EffectLetter& letter : effectLetters)
            if (letter.letter == *c)
                found = &letter;
        if (!found)
            return false;
        effectMask |= found->bits;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Scene files

int Animator::LoadXML(kelp::Xml& xml) {
    std::string text;
    if (xml.getString(text, "label"))
        setName(text);
    if (xml.getString(text, "target")) {
        bool found = false;
        PosableStateBase* posable = resolveScenePose(text, found);
        if (!found)
            std::cerr << "Error finding target named " << text << " for XML animator.\n";
        // Also runs after a failed lookup, so an unknown name clears the target.
        setTarget(posable);
    }
    if (xml.getString(text, "operand")) {
        bool found = false;
        PosableStateBase* posable = resolveScenePose(text, found);
        if (!found)
            std::cerr << "Error finding operand named " << text << " for XML animator.\n";
        addOperand(posable);
    }
    if (xml.getString(text, "effect") && !setEffect(text.c_str()))
        std::cerr << "Error in effect string " << text
                  << " for XML animator (choose any combo from xyzhprs).\n";
    // Without the attribute the animator runs. The flag is applied after the target is set, so
    // "activate" off gives back the freeze that setTarget has just taken.
    bool run = true;
    xml.getBool(run, "activate");
    setFreezeTarget(run);
    if (DottedAddress* node = getAddress())
        CategoryNodes::animator()->addChild(node);
    InputMediator::getInternal()->push(this, -1);
    return 0;
}

// ---------------------------------------------------------------------------
// Sub-commands

// Animator sub-commands: activate [flag], animate, resultant <pose>,
// operand <verb> ..., effect <letters>; anything else goes to the base.
int Animator::perform(int argc, const char** argv, Tcl_Interp* interpreter) {
    if (argc >= 1) {
        const char* cmd = argv[0];
        if (std::strcmp(cmd, "activate") == 0) {
            // Only the low byte of the number counts, and text that is no number reads as 0:
            // "activate 1" runs the animator, while "activate 0", "activate yes" and "activate
            // 256" stop it.
            setFreezeTarget(argc >= 2 ? (std::atoi(argv[1]) & 0xff) != 0 : true);
            return TCL_OK;
        }
        if (std::strcmp(cmd, "animate") == 0) {
            if (target) {
                KeepAlive keep(this);
                animate();
            }
            return TCL_OK;
        }
        if (argc >= 2 && std::strcmp(cmd, "resultant") == 0) {
            PosableStateBase* posable = nullptr;
            if (resolvePose(interpreter, argv[1], posable) != TCL_OK)
                return TCL_ERROR;
            setTarget(posable);
            return TCL_OK;
        }
        if (argc >= 2 && std::strcmp(cmd, "operand") == 0)
            return performOperand(argc, argv, interpreter);
        if (argc >= 2 && std::strcmp(cmd, "effect") == 0) {
            if (setEffect(argv[1]))
                return TCL_OK;
            Tcl_AppendResult(interpreter, effectHelp, (char*)nullptr);
            return TCL_ERROR;
        }
    }
    // "resultant", "operand" and "effect" without an argument also end up here, as their tests ask
    // for at least two words.
    return Interactor::perform(argc, argv, interpreter);
}

// operand add <pose> | remove {at <index> | <pose>} |
// replace {at <index> | <old-pose>} <new-pose>
int Animator::performOperand(int argc, const char** argv, Tcl_Interp* interpreter) {
    if (argc < 3) {
        Tcl_AppendResult(interpreter, operandHelp, (char*)nullptr);
        return TCL_ERROR;
    }
    const char* verb = argv[1];
    // After "remove" and "replace" this word selects the index form, so a pose named "at" cannot
    // be given there; "add" takes it as a name.
    const bool at = std::strcmp(argv[2], "at") == 0;
    if (std::strcmp(verb, "remove") == 0 && at) {
        if (argc < 4) {
            Tcl_AppendResult(interpreter, operandHelp, (char*)nullptr);
            return TCL_ERROR;
        }
        setOperand(nullptr, std::atoi(argv[3]));
        return TCL_OK;
    }
    if (std::strcmp(verb, "replace") == 0) {
        // Counted from the word "operand" at 0: the new pose is word 4 in "replace at 2
        // <new-pose>" and word 3 in "replace <old-pose> <new-pose>".
        const int newWord = at ? 4 : 3;
        if (argc <= newWord) {
            Tcl_AppendResult(interpreter, operandHelp, (char*)nullptr);
            return TCL_ERROR;
        }
        PosableStateBase* old = nullptr;
        if (!at && resolvePose(interpreter, argv[2], old) != TCL_OK)
            return TCL_ERROR;
        // Both names are resolved before anything changes, so a failed lookup leaves the operands
        // as they were.
        PosableStateBase* replacement = nullptr;
        if (resolvePose(interpreter, argv[newWord], replacement) != TCL_OK)
            return TCL_ERROR;
        if (at)
            setOperand(replacement, std::atoi(argv[3]));
        else
            replaceOperand(old, replacement);
        return TCL_OK;
    }
    PosableStateBase* posable = nullptr;
    if (resolvePose(interpreter, argv[2], posable) != TCL_OK)
        return TCL_ERROR;
    if (std::strcmp(verb, "add") == 0) {
        if (addOperand(posable) == -1) {
            Tcl_AppendResult(interpreter, "Maximum number of operands reached.  ",
                             "Use set to replace an existing operand.\n", (char*)nullptr);
            return TCL_ERROR;
        }
    } else if (std::strcmp(verb, "remove") == 0) {
        removeOperand(posable);
    }
    return TCL_OK;
}

int Animator::listCommands(Tcl_Interp* interpreter) {
    // The trailing blank separates these words from those the base appends.
    Tcl_AppendResult(interpreter, "resultant operand effect activate animate ", (char*)nullptr);
    return Interactor::listCommands(interpreter);
}
