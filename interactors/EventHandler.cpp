/*
 * Answers an event with a C++ callback, a Tcl script or a plain 1, depending on the mode that the
 * last setter chose. HandleInput switches on that mode; for a script it calls runScript, which has
 * expand replace the % escapes with values from the event and evaluates the text in the stored
 * interpreter. The number that the callback or script gives becomes the answer. Either may delete
 * the handler, so what they need is copied to locals first.
 */
#include "interactors/EventHandler.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <tcl.h>

#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/events/Joystick.h"
#include "engine/base/ScriptMadeItems.h"
#include "interactors/DoubleClickInteractor.h"
#include "utilities/Addressable.h"
#include "utilities/DottedAddress.h"

namespace {

// Appends a value as one list element, quoted the way Tcl quotes list
// elements, so that no value can change the words of the script.
void appendElement(std::string& out, const std::string& value) {
    // Tcl_ScanCountedElement gives an upper bound that leaves out a terminating null, and flags
    // that the conversion needs. The text "a b" is appended as {a b}, and an empty value as {}.
    int flags = 0;
    const int size = static_cast<int>(value.size());
    const int needed = Tcl_ScanCountedElement(value.data(), size, &flags);
    std::string quoted(static_cast<size_t>(needed) + 1, '\0');
    const int written = Tcl_ConvertCountedElement(value.data(), size, &quoted[0], flags);
    out.append(quoted.data(), static_cast<size_t>(written));
}

std::string printf1(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string pointerText(std::intptr_t word) {
    char text[32];
    std::snprintf(text, sizeof text, "@%lx", static_cast<unsigned long>(word));
    return text;
}

std::string fullAddress(TellableInterface* item) {
    DottedAddress* node = item ? item->getAddress() : nullptr;
    return node ? node->getFullName() : std::string();
}

// One character (the low byte taken as a Latin-1 code) in UTF-8.
std::string characterText(std::intptr_t word) {
    const int code = static_cast<unsigned char>(word & 0xFF);
    if (code == 0)
        return std::string();
    char utf[TCL_UTF_MAX + 1] = {};
    const int length = Tcl_UniCharToUtf(code, utf);
    return std::string(utf, static_cast<size_t>(length));
}

// The event that the escapes of one conversion read: the handled event, or
// the mouse event that a "click" or "doubleClick" carries ('I').
struct Reading {
    int type = 0;
    Event* event = nullptr;
};

// Prints one value slot by kind. Kinds 4 and 5 follow the slot as a
// pointer: kind 4 only when the slot holds an Addressable, kind 5 only when
// it holds a pointer and the event declares text; otherwise the value is
// empty. Answers false for a kind that prints nothing at all.
bool printSlot(std::string& value, const EventValue& slot, int kind, bool characterMode,
               int declaredKind) {
    const std::intptr_t word = slot.raw();
    switch (kind) {
    case 1:
        value = characterMode ? characterText(word) : std::to_string(static_cast<int>(word));
        return true;
    case 2:
        value = std::to_string(static_cast<int>(word));
        return true;
    case 3: {
        double number = 0.0;
        static_assert(sizeof number == sizeof word, "slots are 8 bytes");
        // The slot holds the bits of a double, so they are copied, not converted from an integer.
        // %g keeps six significant digits: 0.1234567 prints as 0.123457.
        std::memcpy(&number, &word, sizeof number);
        value = printf1("%g", number);
        return true;
    }
    case 4: {
        Addressable* item = slot.asAddressable();
        value = item ? fullAddress(item) : std::string();
        return true;
    }
    case 5: {
        // The kind letter comes from the script, which may ask for text where the event carries a
        // number. Only the kind the event declares shows that the slot can be followed.
        const char* text = declaredKind == EVENT_DATA_STRING ? slot.asString() : nullptr;
        value = text ? std::string(text) : std::string();
        return true;
    }
    case 6:
        value = pointerText(word);
        return true;
    default:
        return false;
    }
}

// The joystick's state record, when the event is a joystick event that
// carries it; null for any other event.
const Joystick::State* joystickState(const Reading& reading) {
    if (!reading.event || !(static_cast<unsigned>(reading.type) & EventCode::Joystick))
        return nullptr;
    // The target must be a joystick and the event's value the address of that joystick's own
    // state. The state is then read from the joystick, not through the event's pointer.
    auto* stick = dynamic_cast<Joystick*>(reading.event->target.get());
    if (!stick || reading.event->data.asPointer() != static_cast<const void*>(&stick->getState()))
        return nullptr;
    return &stick->getState();
}

}  // namespace

EventHandler::EventHandler(const std::string& name) : Interactor(name, 1) {}

EventHandler::~EventHandler() {
    ScriptMadeItems::remove(this);
    // Takes back the registration made in setHandler; otherwise Tcl would call interpreterDeleted
    // with a handler that no longer exists.
    if (interp)
        Tcl_DontCallWhenDeleted(interp, &EventHandler::interpreterDeleted, this);
}

// The interpreter the script runs in is going away: never use it again.
void EventHandler::interpreterDeleted(void* clientData, Tcl_Interp*) {
    static_cast<EventHandler*>(clientData)->interp = nullptr;
}

void EventHandler::setCallbackFor(std::function<int()> callback, int type) {
    mode = CALLBACK_FOR;
    plainCallback = std::move(callback);
    eventType = type;
}

void EventHandler::setCallback(std::function<int(int, Event*)> callback) {
    mode = CALLBACK;
    eventCallback = std::move(callback);
}

void EventHandler::setHandlerFor(const std::string& text, int type, Tcl_Interp* interpreter) {
    // setHandler sets the mode to SCRIPT, so SCRIPT_FOR has to be assigned after it.
    setHandler(text, interpreter);
    mode = SCRIPT_FOR;
    eventType = type;
}

void EventHandler::setHandler(const std::string& text, Tcl_Interp* interpreter) {
    // The deletion callback moves only when the interpreter changes. A new script for the same
    // interpreter must not register it again, because the destructor takes back one registration.
    if (interp != interpreter) {
        if (interp)
            Tcl_DontCallWhenDeleted(interp, &EventHandler::interpreterDeleted, this);
        interp = interpreter;
        if (interp)
            Tcl_CallWhenDeleted(interp, &EventHandler::interpreterDeleted, this);
    }
    mode = SCRIPT;
    script = text;
    hasSubstitutions = script.find('%') != std::string::npos;
}

void EventHandler::setSinkFor(int type) {
    mode = SINK_FOR;
    eventType = type;
}

int EventHandler::HandleInput(int type, Event* event) {
    switch (mode) {
    case CALLBACK_FOR: {
        // The whole code must match here, while SCRIPT_FOR and SINK_FOR compare only what
        // eventClass makes of it.
        if (type != eventType || !plainCallback)
            return 0;
        // A copy: the callback may delete this handler.
        std::function<int()> callback = plainCallback;
        return callback();
    }
    case CALLBACK: {
        if (!eventCallback)
            return 0;
        std::function<int(int, Event*)> callback = eventCallback;
        return callback(type, event);
    }
    case SCRIPT_FOR:
        if (eventClass(type) != eventClass(eventType))
            return 0;
        return runScript(type, event);
    case SCRIPT:
        return runScript(type, event);
    case SINK_FOR:
        return eventClass(type) == eventClass(eventType) ? 1 : 0;
    default:
        return 0;
    }
}

// Evaluates the (expanded) script at global level in the handler's
// interpreter, leaving the result of whatever command raised the event as
// it was. Nothing of the handler is used after the evaluation: the script
// may delete it.
int EventHandler::runScript(int type, Event* event) {
    Tcl_Interp* target = interp;
    if (!target || Tcl_InterpDeleted(target))
        return 0;
    const std::string text = hasSubstitutions ? expand(type, event) : script;
    // Keeps the interpreter's memory until Tcl_Release, even if the script deletes the
    // interpreter.
    Tcl_Preserve(target);
    Tcl_InterpState saved = Tcl_SaveInterpState(target, TCL_OK);
    Tcl_Obj* body = Tcl_NewStringObj(text.data(), static_cast<int>(text.size()));
    Tcl_IncrRefCount(body);
    const int code = Tcl_EvalObjEx(target, body, TCL_EVAL_GLOBAL);
    Tcl_DecrRefCount(body);
    // A failing script is reported and passes the event on: a broken
    // handler (one for every event on `internal`, say) must not swallow
    // all input and idle ticks of the program.
    int answer = 0;
    // The result is read as a decimal number: "1" answers 1, while an empty result or a word such
    // as "ok" answers 0. TCL_RETURN is accepted so that a script may end with a return command.
    if (code == TCL_OK || code == TCL_RETURN)
        answer = static_cast<int>(std::strtol(Tcl_GetStringResult(target), nullptr, 10));
    else
        Tcl_BackgroundException(target, code);
    // Has to follow the reading and reporting of the result, which it overwrites; it also frees
    // the saved state.
    Tcl_RestoreInterpState(target, saved);
    Tcl_Release(target);
    return answer;
}

std::string EventHandler::expand(int type, Event* event) const {
    std::string out;
    out.reserve(script.size() * 2 + 20);
    const size_t end = script.size();
    size_t at = 0;
    while (at < end) {
        const char c = script[at++];
        if (c != '%') {
            out += c;
            continue;
        }
        if (at >= end)
            break;

        // Optional type letter, optional 'I', then the conversion.
        int kind = type & EventCode::DataKindMask;
        // Without a kind letter a value prints in the kind that the handled event declares, or as
        // an integer if it declares none. This default also holds after I.
        if (kind == 0)
            kind = 1;
        bool characterMode = false;
        // None of these letters is also a conversion, so the two cannot be confused: "%dV" prints
        // the value as a double, "%V" in the event's own kind.
        switch (script[at]) {
        case 'c': kind = 1; characterMode = true; ++at; break;
        case 'i': kind = 1; ++at; break;
        case 'l': kind = 2; ++at; break;
        case 'd': kind = 3; ++at; break;
        case 'a': kind = 4; ++at; break;
        case 's': kind = 5; ++at; break;
        case 'p': kind = 6; ++at; break;
        default: break;
        }
        if (at >= end)
            break;
        bool inner = false;
        if (script[at] == 'I') {
            inner = true;
            if (++at >= end)
                break;
        }
        const char conversion = script[at++];

        Reading reading{type, event};
        if (inner) {
            void* carried = event ? event->data.asPointer() : nullptr;
            // The pointer is followed only while a click carrying it is being raised. Otherwise
            // the reading is emptied, and conversions that need an event give an empty element.
            if (DoubleClickInteractor::isCarriedEvent(carried)) {
                reading.event = static_cast<Event*>(carried);
                reading.type = reading.event->type;
            } else {
                reading = Reading{0, nullptr};
            }
        }
        Event* read = reading.event;
        const int declared = reading.type & EventCode::DataKindMask;

        std::string value;
        // An empty value is still written, as {}, which keeps the script's words in their places.
        // Only a kind that printSlot rejects clears this and writes nothing.
        bool emit = true;
        switch (conversion) {
        case '%':
            out += '%';
            continue;
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9': {
            const int slot = conversion - '0';
            if (read && slot < read->extraCount && read->extra)
                emit = printSlot(value, read->extra[slot], kind, characterMode, declared);
            break;
        }
        case 'E':
            if (read)
                value = fullAddress(read->target.get());
            break;
        case 'J': {
            if (at >= end)
                return out;
            const char what = script[at++];
            char digit = 0;
            // "%JA" prints the number of axes, and "%JA2" the value of the second, at index 1. A 0
            // is not taken as a digit and stays plain text.
            if (at < end && script[at] >= '1' && script[at] <= '9')
                digit = script[at++];
            if (what != 'A' && what != 'B' && what != 'H') {
                out += "%J";
                out += what;
                if (digit)
                    out += digit;
                continue;
            }
            if (const Joystick::State* state = joystickState(reading)) {
                const std::vector<int>& values = what == 'A'   ? state->axisValues
                                                 : what == 'B' ? state->buttonStates
                                                               : state->hatValues;
                const int count = what == 'A'   ? state->axisCount
                                  : what == 'B' ? state->buttonCount
                                                : state->hatCount;
                if (!digit) {
                    value = std::to_string(count);
                } else {
                    const int index = digit - '1';
                    if (index < count && index < static_cast<int>(values.size()))
                        value = std::to_string(values[static_cast<size_t>(index)]);
                }
            }
            break;
        }
        case 'M':
            if (read)
                emit = printSlot(value, read->modifier, kind, characterMode, declared);
            break;
        case 'N':
            if (read)
                value = std::to_string(read->extraCount);
            break;
        case 'S':
            if (read)
                value = std::to_string(read->serial);
            break;
        case 'T':
            if (read || !inner) {
                InputMediator* namer = read && read->target ? read->target.get()
                                                            : InputMediator::getInternal();
                value = namer ? namer->eventName(reading.type) : std::string();
            }
            break;
        case 't':
            if (read || !inner) {
                // Indexed by data kind, with the same letters that are accepted after the %; kinds
                // 0 and 7 have none.
                static const char* const letters[8] = {"", "i", "l", "d", "a", "s", "p", ""};
                value = letters[reading.type & EventCode::DataKindMask];
            }
            break;
        case 'V':
            if (read)
                emit = printSlot(value, read->data, kind, characterMode, declared);
            break;
        case 'v':
            if (read)
                value = read->synthetic ? "1" : "0";
            break;
        case 'W':
            if (read)
                value = fullAddress(read->source.get());
            break;
        case 'X':
            // The declared kind is given as 0 because a coordinate is not text: "%sX" then yields
            // an empty value instead of following the number as a pointer.
            if (read)
                emit = printSlot(value, EventValue(read->x), kind, characterMode, 0);
            break;
        case 'Y':
            if (read)
                emit = printSlot(value, EventValue(read->y), kind, characterMode, 0);
            break;
        case 'Z':
            if (read)
                emit = printSlot(value, EventValue(read->z), kind, characterMode, 0);
            break;
        default:
            out += '%';
            out += conversion;
            continue;
        }
        if (emit)
            appendElement(out, value);
    }
    return out;
}
