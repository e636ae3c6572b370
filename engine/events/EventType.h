// User event types: named, addressable below the "Event" node, with
// consecutive indices in the program-wide event-type table. A type's code
// is 0x8000 + (index << 4) + its data kind.
#pragma once

#include <string>

#include "utilities/Addressable.h"

struct Event;
class Interactor;
struct Tcl_Interp;

class EventType : public Addressable {
public:
    // Unregisters itself: its table slot is cleared, so its code is named
    // "unknown" afterwards and nothing keeps a dangling pointer to it.
    ~EventType() override;

    const char* className() const override { return "EventType"; }

    // The code as registered (for the four built-ins: without the user bit).
    int getCode() const { return code; }
    // The code with the user bit set, as events of this type are raised.
    int userCode() const;
    int getIndex() const;
    // Registered at start-up (cannot be deleted by `tq event delete`).
    bool isSystem() const { return system; }
    void setSystem(bool value) { system = value; }

    // Registers a new type named `name` (node below "Event") with data kind
    // `kind` (0..7) at the next index and returns it. The engine's own types
    // are always registered first. Answers null when the 11-bit index space
    // is exhausted (2048 types).
    static EventType* registerType(const std::string& name, int kind);

    // The table: number of slots used (built-ins included), its capacity
    // (grows by 50), and the type at an index (null when free or deleted).
    static int count();
    static int capacity();
    static EventType* at(int index);
    // The registered type of a user code (data-kind bits ignored), or null.
    static EventType* forCode(int code);

    // The command layer's event lookup: the parser's parseEvent (pass the
    // interactor whose vocabulary applies), then the name as an address
    // below "Event" (absolute with a leading '.'). Answers the code, or 7
    // with "Invalid address: <name>" or "Invalid event: <name>" appended to
    // the interpreter's result (when interp is not null).
    static int lookupCode(const std::string& name, Interactor* parser,
                          Tcl_Interp* interp);

    // Forwarding of selected user events to the GUI's Tcl procedure
    // `userEvent` (interpolationBounds, objectSelected, the four proximity
    // events, textureScreen): evaluates, in the interpreter given to
    // setNotifyInterpreter, "if {[info procs userEvent] == "userEvent"}
    // {userEvent <name> <args>}" with the arguments as list elements.
    // Answers true when it evaluated a script. The `user` mediator calls it
    // for every event raised on it with trigger.
    static bool notifyTcl(int type, Event* event);
    // Registers the engine's own types in their fixed order (indices 4 to
    // 31); runs once, from InputMediator::ensureStartupObjects.
    static void registerEngineTypes();
    static void setNotifyInterpreter(Tcl_Interp* interp);
    static Tcl_Interp* getNotifyInterpreter();

private:
    EventType(const std::string& name, int code);

    int code;
    bool system = true;
};

// Codes of the user event types that the engine registers at start-up, in
// this order (index 4 upward). Each returns the registered code; the data
// kind is in the low three bits. Calling any of them makes sure the
// start-up objects exist.
int getInteractorDestroyedEventType();      // 0x8044 (4)
int getInterpolationBoundsEventType();      // 0x8054 (4)
int getObjectClickedEventType();            // 0x8064 (4)
int getObjectSelectedEventType();           // 0x8074 (4)
int getObjectPoseChangedEventType();        // 0x8084 (4)
int getObjectStabilizedEventType();         // 0x8094 (4)
int getPosableDeletedEventType();           // 0x80A4 (4)
int getWrapperPoseChangedEventType();       // 0x80B4 (4)
int getAddObjectEventType();                // 0x80C0 (0)
int getSceneChangedEventType();             // 0x80D0 (0)
int getSceneResetEventType();               // 0x80E0 (0)
int getObjectChangedEventType();            // 0x80F0 (0)
int getViewChangedEventType();              // 0x8102 (2)
int getViewStabilizedEventType();           // 0x8110 (0)
int getSpaceWarpedEventType();              // 0x8120 (0)
int getWindowChangedEventType();            // 0x8130 (0)
int getBoundaryCrossedInEventType();        // 0x8144 (4)
int getBoundaryCrossedOutEventType();       // 0x8154 (4)
int getInProximityEventType();              // 0x8164 (4)
int getInCloseProximityEventType();         // 0x8174 (4)
int getOutOfProximityEventType();           // 0x8184 (4)
int getOutOfCloseProximityEventType();      // 0x8194 (4)
int getProximityHighlightChangeEventType(); // 0x81A4 (4)
int getClutChangedEventType();              // 0x81B6 (6)
int getClickEventType();                    // 0x81C6 (6)
int getDoubleClickEventType();              // 0x81D6 (6)
int getImitationStabilizedEventType();      // 0x81E4 (4)
int getTextureScreenEventType();            // 0x81F5 (5)

// The short names used throughout the engine for the three most raised.
inline int sceneChangedEvent() { return getSceneChangedEventType(); }
inline int objectChangedEvent() { return getObjectChangedEventType(); }
inline int windowChangedEvent() { return getWindowChangedEventType(); }

// The built-in types raised as user events by the window's idle pass.
constexpr int BEGIN_IDLE_EVENT = 0x8010;   // "beginIdle"
constexpr int END_IDLE_EVENT = 0x8020;     // "endIdle" (windows add kind 6)
constexpr int BREAK_EVENT = 0x8030;        // "break"
