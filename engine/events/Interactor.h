// The receiver of events: every window, tool, handle, animator, mediator and
// the scene itself is an Interactor stacked on one or more input mediators.
#pragma once

#include <string>

#include "utilities/Addressable.h"

struct Event;
class InputMediator;

class Interactor : public Addressable {
public:
    // Unnamed: no address node. consumeResult is what the default
    // HandleInput answers (1 take every event, 0 take none).
    explicit Interactor(int consumeResult);
    // Named: a non-empty name's node goes below the "Interactor" node.
    Interactor(const std::string& name, int consumeResult);
    // Takes the interactor off every mediator that still holds it (no
    // notification), so no stack keeps a dangling entry.
    ~Interactor() override;

    const char* className() const override { return "Interactor"; }

    // 0 = not taken (offered to the next interactor), any other value =
    // taken, -1 = taken and remove me from the offering mediator.
    virtual int HandleInput(int type, Event* event);
    // Called by a mediator after it unlinked this interactor with
    // notification (remove, or a -1 answer). Default: nothing.
    virtual void removedFromMediator(InputMediator* mediator);
    // The name of an event code: "idle", "keyDown", "mouse1Down", ...,
    // the dotted address of a user event type, or "unknown".
    virtual std::string eventName(int type);
    // The code of a built-in event name, or EventCode::Unknown (7). User
    // event names are not parsed here (see EventType::lookupCode).
    virtual int parseEvent(const std::string& name);
    // Default: a key-down event (bit 0x10) whose data is Escape (0xFF1B).
    virtual bool isTriggerEvent(int type, Event* event);

    int getConsumeResult() const { return consumeResult; }
    void setConsumeResult(int result) { consumeResult = result; }

    // True when the code has that button's bit and the down / up bit.
    static bool isMouse1Down(int type);
    static bool isMouse1Up(int type);
    static bool isMouse2Down(int type);
    static bool isMouse2Up(int type);
    static bool isMouse3Down(int type);
    static bool isMouse3Up(int type);

    // The live interactor at that address (its Interactor or Addressable
    // part), or null. Pointer values that arrive from scripts are accepted
    // only through this check.
    static Interactor* findLive(const void* pointer);

    // The two program-wide unnamed bottom interactors of every mediator's
    // stack: pass-all answers 0, consume-all answers 1. Built on first use
    // and kept for the whole run.
    static Interactor* passAllInteractor();
    static Interactor* consumeAllInteractor();

private:
    int consumeResult;
};
