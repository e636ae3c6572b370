// An interactor that holds a stack of interactors and offers every event to
// its priority mediator and then to the stack from the top down until one
// takes it. The process-wide mediators live below the "EventMediator" node.
#pragma once

#include <string>
#include <vector>

#include "engine/events/Event.h"
#include "engine/events/Interactor.h"

class Joystick;

class InputMediator : public Interactor {
public:
    // kind 1: the stack ends in the consume-all interactor (an event nobody
    // takes counts as taken); any other kind: it ends in pass-all. Every
    // mediator but the global one stacks itself on the global mediator.
    explicit InputMediator(int kind);
    // Named: the node goes below "EventMediator".
    InputMediator(const std::string& name, int kind);
    // Deletes the priority mediator, frees the stack without telling or
    // deleting the interactors, and takes itself off the global mediator
    // (with notification), or clears the global pointer when it is it.
    ~InputMediator() override;

    const char* className() const override { return "InputMediator"; }

    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    int listCommands(Tcl_Interp* interp) override;
    int HandleInput(int type, Event* event) override;

    // Always on top, whatever the priority (stored only for matching).
    virtual bool push(Interactor* interactor, int priority = -1);
    // Removes the top entry unless it is the bottom one; with an
    // interactor, only when the top holds it (and the priority matches,
    // -1 matching any). The popped interactor is not told.
    virtual bool pop(Interactor* interactor = nullptr, int priority = -1);
    virtual bool moveToTop(Interactor* interactor, int priority = -1);
    // Unlinks the topmost matching entry and tells the interactor.
    virtual bool remove(Interactor* interactor, int priority = -1);
    virtual DottedAddress* addressOf(Interactor* interactor);

    // Raises an event (no source, synthetic 1, target this mediator) and
    // offers it through this mediator's HandleInput. data and modifier are
    // stored only when the code's data kind (low three bits) is not 0.
    void trigger(int type, EventValue data = EventValue(),
                 EventValue modifier = EventValue());

    // The mediator named "priority" (kind 0) offered every event before this
    // one's stack; created on first request, its node below this one's.
    InputMediator* getPriorityMediator();
    // The priority mediator when it exists, without creating it.
    InputMediator* peekPriorityMediator() const { return priorityMediator; }

    bool isSystem() const { return system; }
    void setSystem(bool value) { system = value; }
    int getKind() const { return kind; }
    // True while an event is being offered through this mediator; a
    // mediator must not be deleted then (callers refuse with an error).
    bool isDispatching() const { return dispatchDepth > 0; }

    // The stacked interactors, top first, bottom last.
    std::vector<Interactor*> stackOrder() const;
    // Number of entries holding this interactor (any priority).
    int countEntries(const Interactor* interactor) const;

    // The process-wide mediators, built on first use in the fixed order
    // interactor, internal, user, joystick (see ensureStartupObjects).
    // getGlobal(): the global mediator ("interactor"); every mediator
    // stacks itself on it; null only after it was destroyed.
    static InputMediator* getGlobal();
    // "internal": windows post device input here; internal notifications.
    static InputMediator* getInternal();
    // "user": user-facing notifications (selection, poses, proximity).
    static InputMediator* getUser();
    // "interactor" (the same object as getGlobal()).
    static InputMediator* getInteractor();
    // "joystick": the joystick device mediator.
    static Joystick* getJoystick();

    // Takes every entry of the interactor off this mediator without
    // notification (used when the interactor is destroyed).
    void purge(const Interactor* interactor);
    // The same on every live mediator.
    static void purgeFromAll(const Interactor* interactor);

    // Builds the engine's process-wide event objects once, in their fixed
    // order: the "EventMediator" node, the mediators interactor, internal,
    // user and joystick, the two bottom interactors, and the engine's user
    // event types. Every accessor above calls it.
    static void ensureStartupObjects();

protected:
    struct GlobalTag {};
    // Builds the global mediator itself (it does not stack on anything).
    InputMediator(const std::string& name, int kind, GlobalTag);

private:
    struct Entry {
        Interactor* interactor;
        // The interactor's alive flag, read on every walk: valid while the
        // entry is linked, since a dying interactor unlinks itself; an
        // unlinked entry's reads false.
        const bool* interactorAlive;
        int priority;
        Entry* above;
        Entry* below;
        bool unlinked;
    };

    void setUp();
    Entry* findEntry(const Interactor* interactor, int priority) const;
    bool unlink(Entry* entry, bool notify);
    void freeUnlinked();
    // Offers the event down the stack from the top until an entry takes it;
    // answers what the taker answered (1 for -1), or 0.
    int walk(int type, Event* event);
    int walkFrom(Entry* entry, int type, Event* event);
    // The walk while no life ends and no entry leaves (see HandleInput).
    int walkWhileNothingDies(int type, Event* event);
    int taken(Entry* entry, int answer);
    // The whole dispatch, for what the plain walk does not cover: a priority
    // mediator, a nested dispatch, an "interactorDestroyed" notice. The
    // caller holds the mediator alive.
    int dispatchInFull(int type, Event* event);
    int performOnInteractor(int argc, const char** argv, Tcl_Interp* interp);
    int performTrigger(int argc, const char** argv, Tcl_Interp* interp);
    int performListOrder(Tcl_Interp* interp);

    int kind;
    bool system = true;
    Entry* top = nullptr;
    Entry* bottom = nullptr;
    InputMediator* priorityMediator = nullptr;
    int dispatchDepth = 0;
    std::vector<Entry*> unlinkedDuringDispatch;
};
