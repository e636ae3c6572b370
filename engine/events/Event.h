// The event record that every input and notification travels as, with the
// layout of event codes shared by windows, mediators and interactors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "utilities/Mortal.h"

class Addressable;
class Interactor;
class InputMediator;

// Bits of an event code (the `type` of an event and the code handed to
// HandleInput).
namespace EventCode {
constexpr int Idle = 0;
constexpr int FromWindow = 0x1;      // set on every event a window posts
constexpr int DataKindMask = 0x7;    // kind of the two data slots (EventDataKind)
constexpr int KeyDown = 0x10;
constexpr int KeyUp = 0x20;
constexpr int Button1 = 0x40;
constexpr int Button2 = 0x80;
constexpr int Button3 = 0x100;
constexpr int ButtonMask = Button1 | Button2 | Button3;
constexpr int Motion = 0x200;
constexpr int Enter = 0x400;         // always combined with Motion
constexpr int Leave = 0x800;         // always combined with Motion
constexpr int Down = 0x1000;         // with a button bit
constexpr int Up = 0x2000;           // with a button bit
constexpr int Double = 0x4000;       // with a button bit (only from parsing a name)
constexpr int User = 0x8000;         // user event; the index sits in UserIndexMask
constexpr int UserIndexMask = 0x7FF0;
constexpr int UserIndexShift = 4;
constexpr int Unknown = 7;           // never a valid code: "no such event"
constexpr unsigned int Joystick = 0x80000000u;  // joystick events (Joystick)
constexpr int EscapeKey = 0xFF1B;    // key code of Escape
}  // namespace EventCode

// What the two data slots of an event hold (the low three code bits).
enum EventDataKind {
    EVENT_DATA_NONE = 0,
    EVENT_DATA_INT = 1,          // integers (key code, button, atoi values)
    EVENT_DATA_LONG = 2,         // long integers
    EVENT_DATA_ADDRESSABLE = 4,  // an Addressable (stored as Addressable*)
    EVENT_DATA_STRING = 5,       // a C string, not owned
    EVENT_DATA_POINTER = 6       // a raw pointer, not owned
};

// One value slot of an event: a pointer-wide word and what was stored in
// it. Integers and pointers convert in implicitly, so posters write
// `trigger(code, object, mask)`. An Addressable (or anything derived from
// it) is stored as its Addressable part, which is what readers of kind-4
// data get back with asAddressable(). The event's data kind says what its
// slots are meant to hold, but a script can raise any type with any value
// (and the modifier of many types is a plain number): asAddressable() and
// asString() answer null unless an Addressable or a pointer was stored, so
// no reader ever follows a number as a pointer. A stored Addressable is
// watched: a handler may delete it while the event is still being offered,
// and from then on asAddressable() answers null.
class EventValue {
public:
    enum class Holds : unsigned char { Number, Addressable, Pointer };

    EventValue() = default;
    template <typename T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
    EventValue(T value) : word(static_cast<std::intptr_t>(value)) {}
    EventValue(std::nullptr_t) {}
    EventValue(const Addressable* item);
    EventValue(const void* pointer)
        : word(reinterpret_cast<std::intptr_t>(pointer)), holds(Holds::Pointer) {}

    int asInt() const { return static_cast<int>(word); }
    long asLong() const { return static_cast<long>(word); }
    // The word as a pointer, for comparing only: it may be a number.
    void* asPointer() const { return reinterpret_cast<void*>(word); }
    // The Addressable stored, or null when a number or other pointer was,
    // or when the Addressable has died since.
    Addressable* asAddressable() const {
        return holds == Holds::Addressable && life && *life ? reinterpret_cast<Addressable*>(word)
                                                            : nullptr;
    }
    // The text stored as a pointer, or null when a number or an
    // Addressable was.
    const char* asString() const {
        return holds == Holds::Pointer ? reinterpret_cast<const char*>(word) : nullptr;
    }
    std::intptr_t raw() const { return word; }
    Holds getHolds() const { return holds; }
    bool isZero() const { return word == 0; }

private:
    std::intptr_t word = 0;
    Holds holds = Holds::Number;
    std::shared_ptr<const bool> life;  // the stored Addressable's, or null
};

// An event: built with `new` by whoever posts or raises it and deleted by
// the same code after dispatch. The objects and strings that `data` and
// `modifier` point to are not owned; the extra values are. Source, target
// and carried Addressables are watched, since a handler may destroy any of
// them while the event is still being offered to others.
struct Event {
    // serial is taken from the program-wide event counter; target starts
    // null; the extra values are allocated (zeroed) when extraCount > 0.
    Event(Interactor* source, int type, int extraCount = 0, int synthetic = 0);
    Event(int type, int extraCount = 0, int synthetic = 0);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    int type = 0;                 // the event code
    int serial = 0;               // program-wide construction counter
    int synthetic = 0;            // 1 for raised events (trigger), 0 for device input
    Watch<Interactor> source;     // the posting window, or null
    Watch<InputMediator> target;  // the mediator it was raised on, or null
    int extraCount = 0;
    EventValue data;              // key code, button, or first user argument
    EventValue modifier;          // modifier state, or second user argument
    long x = 0;                   // pointer position in window pixels
    long y = 0;                   //   (y from the top)
    long z = 0;
    std::unique_ptr<EventValue[]> extra;  // extraCount values, or null

    int dataKind() const { return type & EventCode::DataKindMask; }

    // The counter's value (the serial of the most recently built event).
    static int lastSerial();
};
