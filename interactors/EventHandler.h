// The scripting hook of the input chain: a named interactor that runs a
// Tcl script (with %-substitutions from the event) for every event or for
// one event class, calls a native callback, or swallows one event class.
// An event class is an event code without its four low bits (the window
// bit and the data-kind bits).
#pragma once

#include <functional>
#include <string>

#include "engine/events/Interactor.h"

struct Tcl_Interp;

class EventHandler : public Interactor {
public:
    enum Mode {
        NONE = 0,
        CALLBACK_FOR = 1,  // native callback for one event type
        CALLBACK = 2,      // native callback for every event
        SCRIPT_FOR = 3,    // script for one event class
        SCRIPT = 4,        // script for every event
        SINK_FOR = 5       // swallows one event class
    };

    explicit EventHandler(const std::string& name);
    ~EventHandler() override;

    const char* className() const override { return "EventHandler"; }

    void setCallbackFor(std::function<int()> callback, int eventType);
    void setCallback(std::function<int(int, Event*)> callback);
    // The script is copied and evaluated in `interp` (the interpreter the
    // handler was made in).
    void setHandlerFor(const std::string& script, int eventType, Tcl_Interp* interp);
    void setHandler(const std::string& script, Tcl_Interp* interp);
    void setSinkFor(int eventType);

    Mode getMode() const { return mode; }
    int getEventType() const { return eventType; }
    const std::string& getScript() const { return script; }

    // Nonzero consumes the event. A script answers its result read as a
    // decimal integer; a script that fails is reported as a background
    // error and passes the event on (0), so later events still reach it
    // and the interactors below.
    int HandleInput(int type, Event* event) override;

    // The script with every %-escape replaced by its value for this event;
    // each value is quoted as one list element.
    std::string expand(int type, Event* event) const;

    static int eventClass(int type) { return type & ~0xF; }

private:
    int runScript(int type, Event* event);
    static void interpreterDeleted(void* clientData, Tcl_Interp* interp);

    Mode mode = NONE;
    std::function<int()> plainCallback;
    std::function<int(int, Event*)> eventCallback;
    std::string script;
    int eventType = 0;
    bool hasSubstitutions = false;
    Tcl_Interp* interp = nullptr;
};
