/*
 * Hands out the codes of user events and keeps the table that leads from a code back to its type.
 * A code is the user bit, an 11-bit index into the table and three bits for the kind of data.
 * Registration takes the next free index, files the type below the "Event" node and grows the
 * table when needed; the engine's own types go through the same path and their codes are kept for
 * the getters at the end. Names are turned into codes by lookupCode(), and notifyTcl() passes a
 * few engine events on to a Tcl procedure.
 */
#include "engine/events/EventType.h"

#include <vector>

#include <tcl.h>

#include "engine/events/CategoryNodes.h"
#include "engine/events/Event.h"
#include "engine/events/InputMediator.h"
#include "engine/events/Interactor.h"
#include "engine/base/TclWordList.h"
#include "utilities/DottedAddress.h"

namespace {

constexpr int TABLE_GROWTH = 50;
// Index 4: the four indices below it belong to the built-in types.
constexpr int FIRST_USER_CODE = 0x8040;
constexpr int LAST_USER_CODE = 0xFFF0;  // index 2047: the 11 index bits are full

// The event-type table. Plain constant-initialised state plus a table that
// is never freed, so registrations from any static initialiser are safe.
std::vector<EventType*>* table = nullptr;
int tableCapacity = 0;
// One past the highest index given out, the built-in four included; a deleted type leaves a null
// slot below it.
int tableUsed = 0;
int nextEventCode = FIRST_USER_CODE;

// While this is null, notifyTcl() does nothing and answers false.
Tcl_Interp* notifyInterp = nullptr;

// Drops the user bit and the three kind bits: 0x8044 & 0x7FF0 is 0x40, which shifted right by 4
// gives index 4.
int indexOfCode(int code) {
    return (code & EventCode::UserIndexMask) >> EventCode::UserIndexShift;
}

// The engine's own user event types, in registration order.
enum EngineEvent {
    INTERACTOR_DESTROYED,
    INTERPOLATION_BOUNDS,
    OBJECT_CLICKED,
    OBJECT_SELECTED,
    OBJECT_POSE_CHANGED,
    OBJECT_STABILIZED,
    POSABLE_DELETED,
    WRAPPER_POSE_CHANGED,
    ADD_OBJECT,
    SCENE_CHANGED,
    SCENE_RESET,
    OBJECT_CHANGED,
    VIEW_CHANGED,
    VIEW_STABILIZED,
    SPACE_WARPED,
    WINDOW_CHANGED,
    BOUNDARY_CROSSED_IN,
    BOUNDARY_CROSSED_OUT,
    IN_PROXIMITY,
    IN_CLOSE_PROXIMITY,
    OUT_OF_PROXIMITY,
    OUT_OF_CLOSE_PROXIMITY,
    PROXIMITY_HIGHLIGHT_CHANGE,
    CLUT_CHANGED,
    CLICK,
    DOUBLE_CLICK,
    IMITATION_STABILIZED,
    TEXTURE_SCREEN,
    ENGINE_EVENT_COUNT
};

// The kind is an EventDataKind and ends up in the low three bits of the code. Entries must stand
// in the order of EngineEvent, whose values pick both the name here and the code in engineCodes.
struct EngineEventSpec {
    const char* name;
    int kind;
};

// The order fixes the indices (and so the codes) that scripts rely on.
const EngineEventSpec engineEventSpecs[ENGINE_EVENT_COUNT] = {
    {"interactorDestroyed", 4},
    {"interpolationBounds", 4},
    {"objectClicked", 4},
    {"objectSelected", 4},
    {"objectPoseChanged", 4},
    {"objectStabilized", 4},
    {"posableDeleted", 4},
    {"wrapperPoseChanged", 4},
    {"addObject", 0},
    {"sceneChanged", 0},
    {"sceneReset", 0},
    {"objectChanged", 0},
    {"viewChanged", 2},
    {"viewStabilized", 0},
    {"spaceWarped", 0},
    {"windowChanged", 0},
    {"boundaryCrossedIn", 4},
    {"boundaryCrossedOut", 4},
    {"inProximity", 4},
    {"inCloseProximity", 4},
    {"outOfProximity", 4},
    {"outOfCloseProximity", 4},
    {"proximityHighlightChange", 4},
    {"clutChanged", 6},
    {"click", 6},
    {"doubleClick", 6},
    {"imitationStabilized", 4},
    {"textureScreen", 5},
};

int engineCodes[ENGINE_EVENT_COUNT] = {};
bool engineTypesRegistered = false;

// The codes are 0 until the engine types are registered, so the start-up objects are asked for
// before the array is read.
int engineCode(EngineEvent which) {
    InputMediator::ensureStartupObjects();
    return engineCodes[which];
}

// The full dotted address of the Addressable in a data slot, or null when
// the slot is empty or the item has no node.
const char* addressOfDatum(const EventValue& value) {
    Addressable* item = value.asAddressable();
    if (!item || !item->getAddress())
        return nullptr;
    return item->getAddress()->getFullName().c_str();
}

// Compares indices only, so the kind bits may differ: 0x8044 and 0x8040 count as the same type.
// The user bit is tested first because a device code can have the same index bits, as Button1
// (0x40) has those of index 4.
bool sameType(int type, EngineEvent which) {
    return (type & EventCode::User) && indexOfCode(type) == indexOfCode(engineCodes[which]);
}

}  // namespace

// Filing the node below "Event" is what lets lookupCode() find the type by its bare name.
EventType::EventType(const std::string& name, int code) : Addressable(name), code(code) {
    if (DottedAddress* node = getAddress())
        CategoryNodes::event()->addChild(node);
}

// Clears the slot only if it holds this very type. The index is not given out again, so at() and
// forCode() answer null for it from then on.
EventType::~EventType() {
    const int index = indexOfCode(code);
    if (table && index < static_cast<int>(table->size()) && (*table)[index] == this)
        (*table)[index] = nullptr;
}

// Registered types carry the user bit already; for the built-in ones it is added here.
int EventType::userCode() const { return code | EventCode::User; }

int EventType::getIndex() const { return indexOfCode(code); }

// Answers null once index 2047 has been used. The start-up objects come before nextEventCode is
// read, so that a type registered while they are built takes its code first.
EventType* EventType::registerType(const std::string& name, int kind) {
    InputMediator::ensureStartupObjects();
    if (nextEventCode > LAST_USER_CODE)
        return nullptr;
    // The mask keeps a kind above 7 from spilling into the index bits.
    EventType* type = new EventType(name, nextEventCode | (kind & EventCode::DataKindMask));
    const int index = indexOfCode(nextEventCode);
    // Indices rise by one, so a single growth step is enough: index 4 makes the table 50 slots
    // long, index 50 makes it 100.
    if (index >= tableCapacity) {
        const bool first = table == nullptr;
        if (first)
            table = new std::vector<EventType*>;
        tableCapacity += TABLE_GROWTH;
        table->resize(static_cast<size_t>(tableCapacity), nullptr);
        if (first) {
            // The built-ins keep codes without the user bit; lookups by
            // name add it ("beginIdle" is raised as 0x8010).
            static const char* const builtIns[] = {"idle", "beginIdle", "endIdle", "break"};
            for (int i = 0; i < 4; ++i)
                (*table)[i] = new EventType(builtIns[i], i << EventCode::UserIndexShift);
        }
    }
    (*table)[index] = type;
    tableUsed = index + 1;
    nextEventCode += 0x10;
    return type;
}

int EventType::count() { return tableUsed; }

int EventType::capacity() { return tableCapacity; }

EventType* EventType::at(int index) {
    if (!table || index < 0 || index >= tableUsed)
        return nullptr;
    return (*table)[index];
}

// Codes without the user bit are refused, since their index bits mean something else and would
// find an unrelated type.
EventType* EventType::forCode(int code) {
    if (!(code & EventCode::User))
        return nullptr;
    return at(indexOfCode(code));
}

// The parser has the first say, so a name it understands hides a user type of the same name. Other
// names are looked up in the address tree. Failures answer EventCode::Unknown, with a message in
// the interpreter when one is given, except for an empty name, which leaves no message here.
int EventType::lookupCode(const std::string& name, Interactor* parser, Tcl_Interp* interp) {
    InputMediator::ensureStartupObjects();
    if (!parser)
        parser = Interactor::passAllInteractor();
    int code = parser->parseEvent(name);
    if (code != EventCode::Unknown)
        return code;
    if (name.empty())
        return EventCode::Unknown;
    // A leading dot means a path from the root; other names are taken relative to the "Event"
    // node.
    Addressable* item = name[0] == '.' ? DottedAddress::root()->findItem(name)
                                       : CategoryNodes::event()->findItem(name);
    if (!item) {
        if (interp)
            Tcl_AppendResult(interp, "Invalid address: ", name.c_str(), (char*)nullptr);
        return EventCode::Unknown;
    }
    // An item that is no event type leaves the code at Unknown, which is reported below as an
    // invalid event.
    if (auto* type = dynamic_cast<EventType*>(item))
        code = type->getCode() | EventCode::User;
    if (code == EventCode::Unknown && interp)
        Tcl_AppendResult(interp, "Invalid event: ", name.c_str(), (char*)nullptr);
    return code;
}

// Calls the script's userEvent procedure for seven engine types and answers false for the others,
// or when an object or text that the call needs is absent. True means that the command was
// evaluated, not that it succeeded: script errors go to Tcl's background error handling.
bool EventType::notifyTcl(int type, Event* event) {
    Tcl_Interp* interp = notifyInterp;
    if (!event || !interp || !engineTypesRegistered)
        return false;
    std::vector<std::string> words;
    const char* first = addressOfDatum(event->data);
    if (sameType(type, INTERPOLATION_BOUNDS)) {
        if (!first)
            return false;
        words = {"interpolationBounds", first};
    } else if (sameType(type, OBJECT_SELECTED)) {
        if (!first)
            return false;
        words = {"objectSelected", first, std::to_string(event->modifier.asInt())};
    } else if (sameType(type, IN_PROXIMITY) || sameType(type, IN_CLOSE_PROXIMITY) ||
               sameType(type, OUT_OF_PROXIMITY) || sameType(type, OUT_OF_CLOSE_PROXIMITY)) {
        const char* second = addressOfDatum(event->modifier);
        if (!first || !second)
            return false;
        const EngineEvent which = sameType(type, IN_PROXIMITY) ? IN_PROXIMITY
                                  : sameType(type, IN_CLOSE_PROXIMITY) ? IN_CLOSE_PROXIMITY
                                  : sameType(type, OUT_OF_PROXIMITY) ? OUT_OF_PROXIMITY
                                                                      : OUT_OF_CLOSE_PROXIMITY;
        words = {engineEventSpecs[which].name, first, second};
    } else if (sameType(type, TEXTURE_SCREEN)) {
        // The object travels in data and the text in modifier; asString() gives null for a number,
        // so such an event is dropped.
        const char* text = event->modifier.asString();
        if (!first || !text)
            return false;
        words = {"textureScreen", first, text};
    } else {
        return false;
    }

    // "if {[info procs userEvent] == "userEvent"} {userEvent ...}", with the
    // call built as a list so that names reach the procedure as words.
    words.insert(words.begin(), "userEvent");
    Tcl_Obj* command = newWordList({"if", "[info procs userEvent] == \"userEvent\""});
    // The whole call becomes one element, the body of the "if". For two objects A and B coming
    // near, that body is: userEvent inProximity A B.
    Tcl_ListObjAppendElement(nullptr, command, newWordList(words));
    // The event may be raised inside another command: keep its result.
    evalWordListInBackground(interp, command, nullptr, ResultAfterCall::previous);
    return true;
}

void EventType::setNotifyInterpreter(Tcl_Interp* interp) { notifyInterp = interp; }

Tcl_Interp* EventType::getNotifyInterpreter() { return notifyInterp; }

void EventType::registerEngineTypes() {
    if (engineTypesRegistered)
        return;
    // Set before the loop because registerType() asks for the start-up objects again; a nested
    // call then returns at once instead of registering everything twice.
    engineTypesRegistered = true;
    for (int i = 0; i < ENGINE_EVENT_COUNT; ++i) {
        EventType* type = registerType(engineEventSpecs[i].name, engineEventSpecs[i].kind);
        engineCodes[i] = type ? type->getCode() : EventCode::Unknown;
    }
}

// These getters answer the complete code, with user bit and kind, ready to be raised, or
// EventCode::Unknown if no code was left for the type.
int getInteractorDestroyedEventType() { return engineCode(INTERACTOR_DESTROYED); }
int getInterpolationBoundsEventType() { return engineCode(INTERPOLATION_BOUNDS); }
int getObjectClickedEventType() { return engineCode(OBJECT_CLICKED); }
int getObjectSelectedEventType() { return engineCode(OBJECT_SELECTED); }
int getObjectPoseChangedEventType() { return engineCode(OBJECT_POSE_CHANGED); }
int getObjectStabilizedEventType() { return engineCode(OBJECT_STABILIZED); }
int getPosableDeletedEventType() { return engineCode(POSABLE_DELETED); }
int getWrapperPoseChangedEventType() { return engineCode(WRAPPER_POSE_CHANGED); }
int getAddObjectEventType() { return engineCode(ADD_OBJECT); }
int getSceneChangedEventType() { return engineCode(SCENE_CHANGED); }
int getSceneResetEventType() { return engineCode(SCENE_RESET); }
int getObjectChangedEventType() { return engineCode(OBJECT_CHANGED); }
int getViewChangedEventType() { return engineCode(VIEW_CHANGED); }
int getViewStabilizedEventType() { return engineCode(VIEW_STABILIZED); }
int getSpaceWarpedEventType() { return engineCode(SPACE_WARPED); }
int getWindowChangedEventType() { return engineCode(WINDOW_CHANGED); }
int getBoundaryCrossedInEventType() { return engineCode(BOUNDARY_CROSSED_IN); }
int getBoundaryCrossedOutEventType() { return engineCode(BOUNDARY_CROSSED_OUT); }
int getInProximityEventType() { return engineCode(IN_PROXIMITY); }
int getInCloseProximityEventType() { return engineCode(IN_CLOSE_PROXIMITY); }
int getOutOfProximityEventType() { return engineCode(OUT_OF_PROXIMITY); }
int getOutOfCloseProximityEventType() { return engineCode(OUT_OF_CLOSE_PROXIMITY); }
int getProximityHighlightChangeEventType() { return engineCode(PROXIMITY_HIGHLIGHT_CHANGE); }
int getClutChangedEventType() { return engineCode(CLUT_CHANGED); }
int getClickEventType() { return engineCode(CLICK); }
int getDoubleClickEventType() { return engineCode(DOUBLE_CLICK); }
int getImitationStabilizedEventType() { return engineCode(IMITATION_STABILIZED); }
int getTextureScreenEventType() { return engineCode(TEXTURE_SCREEN); }
