#include "engine/events/InputMediator.h"
#include "engine/pose/BilinearInterpolation.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_set>

#include <tcl.h>

#include "engine/events/CategoryNodes.h"
#include "engine/events/EventType.h"
#include "engine/events/Joystick.h"
#include "utilities/DottedAddress.h"

namespace {

// The process-wide mediators: plain pointers (constant-initialised), set by
// ensureStartupObjects in the fixed order and never freed.
InputMediator* globalMediator = nullptr;
InputMediator* internalMediator = nullptr;
InputMediator* userMediator = nullptr;
Joystick* joystickMediator = nullptr;
enum { NOT_BUILT, BUILDING, BUILT } startupState = NOT_BUILT;
// The code of "interactorDestroyed", known once the engine's types are.
int interactorDestroyedType = 0;

// Every mediator alive, so that a dying interactor can leave them all.
std::unordered_set<InputMediator*>& liveMediators() {
    static auto* live = new std::unordered_set<InputMediator*>;
    return *live;
}

// True when the interactor at this stack entry is the object that a data
// slot points to (as its Interactor or its Addressable part).
bool holds(Interactor* interactor, const void* datum) {
    return datum && (static_cast<const void*>(interactor) == datum ||
                     static_cast<const void*>(static_cast<Addressable*>(interactor)) == datum);
}

// The mediators' name lookup: absolute with a leading '.', otherwise below
// `relative` and then `second`. Appends "Invalid address: <name>" when
// nothing is found.
Addressable* lookupItem(const char* name, DottedAddress* relative, DottedAddress* second,
                        Tcl_Interp* interp) {
    Addressable* item = nullptr;
    if (name && *name) {
        if (name[0] == '.') {
            item = DottedAddress::root()->findItem(name);
        } else {
            item = relative->findItem(name);
            if (!item && second)
                item = second->findItem(name);
        }
    }
    if (!item)
        Tcl_AppendResult(interp, "Invalid address: ", name, (char*)nullptr);
    return item;
}

// A pointer written in hexadecimal, with or without a leading '@' (and an
// optional 0x), accepted only when it names a live interactor.
Interactor* livePointer(const char* text) {
    if (*text == '@')
        ++text;
    if (!*text)
        return nullptr;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 16);
    if (errno != 0 || !end || *end != '\0' || value == 0)
        return nullptr;
    return Interactor::findLive(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(value)));
}

}  // namespace

// ---------------------------------------------------------------------------
// Start-up objects

void InputMediator::ensureStartupObjects() {
    if (startupState != NOT_BUILT)
        return;
    startupState = BUILDING;
    CategoryNodes::eventMediator();
    globalMediator = new InputMediator("interactor", 1, GlobalTag{});
    internalMediator = new InputMediator("internal", 1);
    userMediator = new InputMediator("user", 1);
    joystickMediator = new Joystick("joystick");
    Interactor::passAllInteractor();
    // The engine's event types take indices 4 upward before anybody else's.
    EventType::registerEngineTypes();
    interactorDestroyedType = getInteractorDestroyedEventType();
    // The default conversion method, filed under "Conversion".
    BilinearInterpolation::defaultMethod();
    CategoryNodes::interactor();
    CategoryNodes::event();
    Interactor::consumeAllInteractor();
    CategoryNodes::posable();
    startupState = BUILT;
}

InputMediator* InputMediator::getGlobal() {
    ensureStartupObjects();
    return globalMediator;
}

InputMediator* InputMediator::getInternal() {
    ensureStartupObjects();
    return internalMediator;
}

InputMediator* InputMediator::getUser() {
    ensureStartupObjects();
    return userMediator;
}

InputMediator* InputMediator::getInteractor() { return getGlobal(); }

Joystick* InputMediator::getJoystick() {
    ensureStartupObjects();
    return joystickMediator;
}

// ---------------------------------------------------------------------------
// Construction and destruction

InputMediator::InputMediator(int kind) : Interactor(kind), kind(kind) { setUp(); }

InputMediator::InputMediator(const std::string& name, int kind)
    : Interactor(name, kind), kind(kind) {
    setUp();
    if (DottedAddress* node = getAddress())
        node->reparent(CategoryNodes::eventMediator());
}

InputMediator::InputMediator(const std::string& name, int kind, GlobalTag)
    : Interactor(name, kind), kind(kind) {
    globalMediator = this;
    setUp();
    if (DottedAddress* node = getAddress())
        node->reparent(CategoryNodes::eventMediator());
}

void InputMediator::setUp() {
    Interactor* bottomInteractor =
        kind == 1 ? Interactor::consumeAllInteractor() : Interactor::passAllInteractor();
    bottom = new Entry{bottomInteractor, bottomInteractor->aliveFlag(), -1, nullptr, nullptr,
                       false};
    top = bottom;
    liveMediators().insert(this);
    InputMediator* global = getGlobal();
    if (global && global != this)
        global->push(this, -1);
}

InputMediator::~InputMediator() {
    liveMediators().erase(this);
    if (InputMediator* priority = priorityMediator) {
        priorityMediator = nullptr;
        priority->release();  // may be in the middle of a dispatch
    }
    for (Entry* entry = top; entry;) {
        Entry* below = entry->below;
        delete entry;
        entry = below;
    }
    top = bottom = nullptr;
    freeUnlinked();
    if (internalMediator == this)
        internalMediator = nullptr;
    if (userMediator == this)
        userMediator = nullptr;
    if (joystickMediator == this)
        joystickMediator = nullptr;
    if (globalMediator == this)
        globalMediator = nullptr;
    else if (globalMediator)
        globalMediator->remove(this, -1);
    // ~Interactor takes this mediator off any other mediator holding it.
}

// ---------------------------------------------------------------------------
// The stack

InputMediator::Entry* InputMediator::findEntry(const Interactor* interactor, int priority) const {
    if (!interactor)
        return nullptr;
    for (Entry* entry = top; entry; entry = entry->below)
        if (entry->interactor == interactor && (priority == -1 || entry->priority == priority))
            return entry;
    return nullptr;
}

bool InputMediator::unlink(Entry* entry, bool notify) {
    if (!entry || entry == bottom || entry->unlinked)
        return false;
    if (entry->above)
        entry->above->below = entry->below;
    else
        top = entry->below;
    entry->below->above = entry->above;
    entry->unlinked = true;
    Mortal::noteLoss();  // a walk that asks no flags learns of it
    static const bool kGone = false;
    entry->interactorAlive = &kGone;
    Interactor* interactor = entry->interactor;
    // A walk in progress may stand on this entry: keep it (and its link to
    // the entry below) until the outermost dispatch has finished.
    if (dispatchDepth > 0)
        unlinkedDuringDispatch.push_back(entry);
    else
        delete entry;
    if (notify)
        interactor->removedFromMediator(this);
    return true;
}

void InputMediator::freeUnlinked() {
    for (Entry* entry : unlinkedDuringDispatch)
        delete entry;
    unlinkedDuringDispatch.clear();
}

// Whether this mediator offers events, through its stack or priority
// mediator at any depth, to `target`.
static bool mediatorReaches(const InputMediator* from, const InputMediator* target,
                            std::unordered_set<const InputMediator*>& seen) {
    if (from == target)
        return true;
    if (!seen.insert(from).second)
        return false;
    if (const InputMediator* priority = from->peekPriorityMediator())
        if (mediatorReaches(priority, target, seen))
            return true;
    for (Interactor* interactor : from->stackOrder())
        if (auto* mediator = dynamic_cast<InputMediator*>(interactor))
            if (mediatorReaches(mediator, target, seen))
                return true;
    return false;
}

bool InputMediator::push(Interactor* interactor, int priority) {
    if (!interactor)
        return false;
    // A mediator stacked (directly or further down) on itself would offer
    // every event to itself without end.
    if (auto* mediator = dynamic_cast<InputMediator*>(interactor)) {
        std::unordered_set<const InputMediator*> seen;
        if (mediatorReaches(mediator, this, seen))
            return false;
    }
    Entry* entry = new (std::nothrow)
        Entry{interactor, interactor->aliveFlag(), priority, nullptr, top, false};
    if (!entry)
        return false;
    top->above = entry;
    top = entry;
    return true;
}

bool InputMediator::pop(Interactor* interactor, int priority) {
    if (top == bottom)
        return false;
    if (interactor &&
        !(top->interactor == interactor && (priority == -1 || top->priority == priority)))
        return false;
    return unlink(top, false);
}

bool InputMediator::moveToTop(Interactor* interactor, int priority) {
    Entry* entry = findEntry(interactor, priority);
    if (!entry || entry == bottom)
        return false;
    if (entry == top)
        return true;
    entry->above->below = entry->below;
    entry->below->above = entry->above;
    entry->above = nullptr;
    entry->below = top;
    top->above = entry;
    top = entry;
    return true;
}

bool InputMediator::remove(Interactor* interactor, int priority) {
    Entry* entry = findEntry(interactor, priority);
    if (!entry)
        return false;
    return unlink(entry, true);
}

DottedAddress* InputMediator::addressOf(Interactor* interactor) {
    return interactor ? interactor->getAddress() : nullptr;
}

void InputMediator::purge(const Interactor* interactor) {
    if (!interactor)
        return;
    if (priorityMediator == interactor)
        priorityMediator = nullptr;
    for (Entry* entry = top; entry;) {
        Entry* below = entry->below;
        if (entry->interactor == interactor)
            unlink(entry, false);
        entry = below;
    }
}

void InputMediator::purgeFromAll(const Interactor* interactor) {
    for (InputMediator* mediator : liveMediators())
        mediator->purge(interactor);
}

std::vector<Interactor*> InputMediator::stackOrder() const {
    std::vector<Interactor*> order;
    for (Entry* entry = top; entry; entry = entry->below)
        order.push_back(entry->interactor);
    return order;
}

int InputMediator::countEntries(const Interactor* interactor) const {
    int count = 0;
    for (Entry* entry = top; entry; entry = entry->below)
        if (entry->interactor == interactor)
            ++count;
    return count;
}

InputMediator* InputMediator::getPriorityMediator() {
    if (!priorityMediator) {
        priorityMediator = new InputMediator("priority", 0);
        DottedAddress* node = priorityMediator->getAddress();
        if (node && getAddress())
            node->reparent(getAddress());
    }
    return priorityMediator;
}

// ---------------------------------------------------------------------------
// Dispatch

// Whether the event is "interactorDestroyed" raised on the global mediator.
static inline bool isInteractorDestroyedOnGlobal(int type, const Event* event) {
    return type == interactorDestroyedType && event && globalMediator &&
           event->target.get() == globalMediator;
}

inline int InputMediator::walk(int type, Event* event) {
    // Held by the dispatch's KeepAlive, so the flag outlives the walk.
    if (!*aliveFlag())
        return 0;
    return walkFrom(top, type, event);
}

int InputMediator::walkFrom(Entry* entry, int type, Event* event) {
    // Only a handler can end the mediator's life, so it is asked after each.
    const bool* alive = aliveFlag();
    for (; entry; entry = entry->below) {
        // Taken off during this dispatch (its flag then reads false), or
        // released and waiting for the dispatch that holds it to end.
        if (!*entry->interactorAlive)
            continue;
        const int answer = entry->interactor->HandleInput(type, event);
        if (answer != 0)
            return taken(entry, answer);
        if (!*alive)
            break;
    }
    return 0;
}

inline int InputMediator::walkWhileNothingDies(int type, Event* event) {
    // Entered outside any dispatch of this mediator with every life intact
    // (no thing dying, so every linked interactor and this mediator alive,
    // and no entry unlinked): the flags need no asking until a handler ends
    // a life or unlinks an entry, and from then on the careful walk takes
    // over below the entry just served.
    const unsigned losses = Mortal::lossesSoFar();
    for (Entry* entry = top; entry; entry = entry->below) {
        const int answer = entry->interactor->HandleInput(type, event);
        if (answer != 0)
            return taken(entry, answer);
        if (Mortal::lossesSoFar() != losses)
            return *aliveFlag() ? walkFrom(entry->below, type, event) : 0;
    }
    return 0;
}

// What the walk answers when the entry's interactor took the event.
inline int InputMediator::taken(Entry* entry, int answer) {
    if (answer != -1)
        return answer;
    unlink(entry, true);  // no-op when it already left
    return 1;
}

// Aligned so that its loop's speed does not depend on where the linker
// happens to place it (branches across 32-byte lines cost on some CPUs).
__attribute__((aligned(64))) int InputMediator::HandleInput(int type, Event* event) {
    // A handler may destroy whatever owns this mediator (a window its own
    // mediator): the memory stays until this dispatch is over, and the walk
    // ends as soon as the mediator is dying.
    KeepAlive keep(this);
    // Most events come to a mediator outside any dispatch of its own (so no
    // unlinked entry awaits its free), meet no priority mediator and no
    // thing dying: they take the plain walk alone.
    if (priorityMediator || dispatchDepth != 0 || Mortal::anyEndedLifeAwaitsDestruction() ||
        isInteractorDestroyedOnGlobal(type, event))
        return dispatchInFull(type, event);
    dispatchDepth = 1;
    const int result = walkWhileNothingDies(type, event);
    dispatchDepth = 0;
    if (!unlinkedDuringDispatch.empty())
        freeUnlinked();
    return result;
}

int InputMediator::dispatchInFull(int type, Event* event) {
    int result = 0;
    ++dispatchDepth;
    bool done = false;
    // "interactorDestroyed" raised on the global mediator takes the named
    // interactor off it and off every mediator it offers the event to.
    if (isInteractorDestroyedOnGlobal(type, event)) {
        const void* datum = event->data.asPointer();
        for (Entry* entry = top; entry; entry = entry->below) {
            if (entry != bottom && holds(entry->interactor, datum)) {
                unlink(entry, false);
                break;
            }
        }
        done = this != globalMediator;
    }
    if (!done) {
        if (InputMediator* priority = priorityMediator) {
            result = priority->HandleInput(type, event);
            if (event)
                type = event->type;  // a handler may have changed it
        }
        if (result == 0)
            result = walk(type, event);
    }
    if (--dispatchDepth == 0)
        freeUnlinked();
    return result;
}

void InputMediator::trigger(int type, EventValue data, EventValue modifier) {
    std::unique_ptr<Event> event(new Event(type, 0, 1));
    if (type & EventCode::DataKindMask) {
        event->data = data;
        event->modifier = modifier;
    }
    event->target = this;
    if (this == userMediator)
        EventType::notifyTcl(type, event.get());
    HandleInput(type, event.get());
}

// ---------------------------------------------------------------------------
// Tcl sub-commands

// Mediator sub-commands: push, pop, moveToTop and remove an interactor named
// by address, trigger an event, and listOrder (the stacked interactors'
// addresses, top first). Anything else goes to the base.
int InputMediator::perform(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc >= 1 && std::strcmp(argv[0], "listOrder") == 0)
        return performListOrder(interp);
    if (argc >= 2) {
        const char* cmd = argv[0];
        if (std::strcmp(cmd, "trigger") == 0)
            return performTrigger(argc, argv, interp);
        if (std::strcmp(cmd, "push") == 0 || std::strcmp(cmd, "pop") == 0 ||
            std::strcmp(cmd, "moveToTop") == 0 || std::strcmp(cmd, "remove") == 0)
            return performOnInteractor(argc, argv, interp);
    }
    return Interactor::perform(argc, argv, interp);
}

int InputMediator::listCommands(Tcl_Interp* interp) {
    Tcl_AppendResult(interp, "push pop moveToTop remove trigger listOrder ", (char*)nullptr);
    return Interactor::listCommands(interp);
}

int InputMediator::performOnInteractor(int argc, const char** argv, Tcl_Interp* interp) {
    const char* cmd = argv[0];
    const char* name = argv[1];
    Addressable* item =
        lookupItem(name, CategoryNodes::handler(), CategoryNodes::interactor(), interp);
    if (!item)
        return TCL_ERROR;
    auto* interactor = dynamic_cast<Interactor*>(item);
    if (!interactor) {
        Tcl_AppendResult(interp, "Invalid interactor: ", name, (char*)nullptr);
        return TCL_ERROR;
    }
    bool ok = false;
    if (std::strcmp(cmd, "push") == 0)
        ok = push(interactor, -1);
    else if (std::strcmp(cmd, "pop") == 0)
        ok = pop(interactor, -1);
    else if (std::strcmp(cmd, "moveToTop") == 0)
        ok = moveToTop(interactor, -1);
    else
        ok = remove(interactor, -1);
    if (!ok) {
        Tcl_AppendResult(interp, "Unable to ", cmd, " ", name, "!", (char*)nullptr);
        return TCL_ERROR;
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

int InputMediator::performTrigger(int argc, const char** argv, Tcl_Interp* interp) {
    int code = EventType::lookupCode(argv[1], this, interp);
    if (code == EventCode::Unknown)
        return TCL_ERROR;
    EventValue values[2];
    for (int slot = 0; slot < 2; ++slot) {
        const int flagIndex = 2 + 2 * slot;
        if (argc <= flagIndex)
            break;
        if (argc == flagIndex + 1) {
            Tcl_AppendResult(interp, "Missing flag or value", (char*)nullptr);
            return TCL_ERROR;
        }
        const char* flag = argv[flagIndex];
        const char* value = argv[flagIndex + 1];
        if (flag[0] != '-') {
            // Not a flag: the datum stays 0, but its second character
            // still names the kind of a type that has none.
            static const char kindLetters[] = "iclasp";
            static const int kinds[] = {EVENT_DATA_INT,         EVENT_DATA_INT,
                                        EVENT_DATA_LONG,        EVENT_DATA_ADDRESSABLE,
                                        EVENT_DATA_STRING,      EVENT_DATA_POINTER};
            const char* letter = flag[0] && flag[1] ? std::strchr(kindLetters, flag[1]) : nullptr;
            if (slot == 0 && letter && (code & EventCode::DataKindMask) == 0)
                code |= kinds[letter - kindLetters];
            continue;
        }
        int kind = EVENT_DATA_NONE;
        switch (flag[1]) {
        case 'i':
            values[slot] = std::atoi(value);
            kind = EVENT_DATA_INT;
            break;
        case 'c':
            values[slot] = static_cast<int>(static_cast<unsigned char>(value[0]));
            kind = EVENT_DATA_INT;
            break;
        case 'l':
            values[slot] = std::atol(value);
            kind = EVENT_DATA_LONG;
            break;
        case 'a': {
            Addressable* item = lookupItem(value, DottedAddress::root(), nullptr, interp);
            if (!item)
                return TCL_ERROR;
            values[slot] = item;
            kind = EVENT_DATA_ADDRESSABLE;
            break;
        }
        case 's':
            values[slot] = static_cast<const void*>(value);
            kind = EVENT_DATA_STRING;
            break;
        case 'p': {
            // Only pointers to live interactors: anything else could make a
            // handler touch freed or foreign memory.
            Interactor* interactor = livePointer(value);
            if (!interactor) {
                Tcl_AppendResult(interp, "Invalid pointer: ", value, (char*)nullptr);
                return TCL_ERROR;
            }
            values[slot] = static_cast<Addressable*>(interactor);
            kind = EVENT_DATA_POINTER;
            break;
        }
        default:
            Tcl_AppendResult(interp, "Bad flag.  Must be -i, -l, -a, -s, or -p", (char*)nullptr);
            return TCL_ERROR;
        }
        if (slot == 0 && (code & EventCode::DataKindMask) == 0)
            code |= kind;
    }
    trigger(code, values[0], values[1]);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

int InputMediator::performListOrder(Tcl_Interp* interp) {
    Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
    for (Entry* entry = top; entry; entry = entry->below) {
        DottedAddress* node = addressOf(entry->interactor);
        const std::string& name = node ? node->getFullName() : std::string();
        Tcl_ListObjAppendElement(nullptr, list,
                                 Tcl_NewStringObj(name.data(), static_cast<int>(name.size())));
    }
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}
