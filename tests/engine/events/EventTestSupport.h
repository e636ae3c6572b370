// Helpers shared by the event-core tests: a recording interactor and a way
// to tell an object a command in a real interpreter.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <tcl.h>

#include "engine/events/Event.h"
#include "engine/events/InputMediator.h"
#include "engine/events/Interactor.h"

// Records what it is offered and answers `answer` (or what `action` says).
class RecordingInteractor : public Interactor {
public:
    explicit RecordingInteractor(int answer = 0) : Interactor(answer) {}
    RecordingInteractor(const std::string& name, int answer) : Interactor(name, answer) {}

    int HandleInput(int type, Event* event) override {
        types.push_back(type);
        if (event) {
            serials.push_back(event->serial);
            data.push_back(event->data);
            modifiers.push_back(event->modifier);
            targets.push_back(event->target.get());
            synthetic.push_back(event->synthetic);
        }
        if (action)
            return action(type, event);
        return getConsumeResult();
    }
    void removedFromMediator(InputMediator* mediator) override {
        removedFrom.push_back(mediator);
    }

    std::function<int(int, Event*)> action;
    std::vector<int> types;
    std::vector<int> serials;
    std::vector<EventValue> data;
    std::vector<EventValue> modifiers;
    std::vector<InputMediator*> targets;
    std::vector<int> synthetic;
    std::vector<InputMediator*> removedFrom;
};

// A fresh interpreter for one test.
class TclInterp {
public:
    TclInterp() : interp(Tcl_CreateInterp()) {}
    ~TclInterp() { Tcl_DeleteInterp(interp); }
    TclInterp(const TclInterp&) = delete;
    TclInterp& operator=(const TclInterp&) = delete;

    // Tells `object` the words as a command; answers the Tcl code.
    int tell(TellableInterface& object, std::vector<std::string> words) {
        std::vector<const char*> argv;
        for (const std::string& word : words)
            argv.push_back(word.c_str());
        Tcl_ResetResult(interp);
        return object.perform(static_cast<int>(argv.size()), argv.data(), interp);
    }
    std::string result() const { return Tcl_GetStringResult(interp); }
    int eval(const std::string& script) { return Tcl_Eval(interp, script.c_str()); }

    Tcl_Interp* interp;
};

// The full dotted address of an interactor's node, or "".
inline std::string addressOf(Interactor* interactor) {
    return interactor->addressText();
}

// Sees every event offered on a mediator and leaves it to the others.
class EventWitness : public Interactor {
public:
    explicit EventWitness(InputMediator* mediator) : Interactor(0), mediator(mediator) {
        mediator->push(this);
    }
    ~EventWitness() override { mediator->remove(this); }
    int HandleInput(int type, Event*) override {
        seen.push_back(type);
        return 0;
    }
    int count(int type) const {
        int n = 0;
        for (int t : seen)
            n += (t == type);
        return n;
    }
    std::vector<int> seen;

private:
    InputMediator* mediator;
};
