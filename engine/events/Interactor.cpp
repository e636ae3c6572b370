/*
 * Keeps a registry of the interactors alive, translates event codes to names and back, and
 * supplies the two interactors that end a mediator's stack. Both constructors enter the object in
 * the registry and the destructor takes it out, which is what lets findLive check a pointer before
 * anyone uses it. The naming methods and the mouse tests work on the bits of the code alone,
 * except that user events are named through the EventType table.
 */
#include "engine/events/Interactor.h"

#include <unordered_set>

#include "engine/events/CategoryNodes.h"
#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "utilities/DottedAddress.h"

namespace {

// Every interactor alive, so that pointer values from scripts can be
// checked before use. Never destroyed: interactors may die during exit.
std::unordered_set<const void*>& liveInteractors() {
    // Built on the first call, so an interactor constructed during static initialization already
    // finds the set.
    static auto* live = new std::unordered_set<const void*>;
    return *live;
}

bool hasButtonWith(int type, int button, int upOrDown) {
    return (type & button) && (type & upOrDown);
}

}  // namespace

Interactor::Interactor(int consumeResult) : consumeResult(consumeResult) {
    liveInteractors().insert(this);
}

Interactor::Interactor(const std::string& name, int consumeResult)
    : Addressable(name), consumeResult(consumeResult) {
    liveInteractors().insert(this);
    // Without an address node there is nothing to hang below the category, but the interactor is
    // still registered as live.
    if (DottedAddress* node = getAddress())
        CategoryNodes::interactor()->addChild(node);
}

Interactor::~Interactor() {
    // Leaves the registry first, so findLive refuses this pointer while the mediators drop their
    // entries. Subclass parts are already gone here, which is why the purge must not notify.
    liveInteractors().erase(this);
    InputMediator::purgeFromAll(this);
}

int Interactor::HandleInput(int type, Event* event) { return consumeResult; }

void Interactor::removedFromMediator(InputMediator* mediator) {}

std::string Interactor::eventName(int type) {
    using namespace EventCode;
    // Idle is compared as a whole value because it has no bit to test.
    if (type == Idle)
        return "idle";
    // Tested before the key and mouse bits, so a user code that also has some of those set is
    // still named by its type.
    if (type & User) {
        const int index = (type & UserIndexMask) >> UserIndexShift;
        if (index < EventType::count()) {
            // A slot can be empty and a type can lack an address; both end in "unknown".
            EventType* eventType = EventType::at(index);
            if (eventType && eventType->getAddress())
                return eventType->getAddress()->getFullName();
        }
        return "unknown";
    }
    if (type & KeyDown)
        return "keyDown";
    if (type & KeyUp)
        return "keyUp";
    if (type & ButtonMask) {
        // With several button bits set the lowest button names the event.
        const char* digit = (type & Button1) ? "1" : (type & Button2) ? "2" : "3";
        if (type & Down)
            return std::string("mouse") + digit + "Down";
        if (type & Up)
            return std::string("mouse") + digit + "Up";
    }
    // Enter and Leave come before Motion because parseEvent builds them as Motion plus their own
    // bit; testing Motion first would name all three "mouseMotion". A button code with neither
    // Down nor Up also falls through to these tests.
    if (type & Enter)
        return "mouseEnter";
    if (type & Leave)
        return "mouseLeave";
    if (type & Motion)
        return "mouseMotion";
    return "unknown";
}

int Interactor::parseEvent(const std::string& name) {
    using namespace EventCode;
    if (name.empty())
        return Unknown;
    switch (name[0]) {
    case 'i':
        return name == "idle" ? Idle : Unknown;
    case 'k':
        if (name == "keyUp")
            return KeyUp;
        if (name == "keyDown")
            return KeyDown;
        return Unknown;
    case 'm': {
        // The length check guarantees that name[5] is a real character; plain "mouse" is refused
        // here.
        if (name.compare(0, 5, "mouse") != 0 || name.size() < 6)
            return Unknown;
        if (name == "mouseMotion")
            return Motion;
        if (name == "mouseEnter")
            return Motion | Enter;
        if (name == "mouseLeave")
            return Motion | Leave;
        const char digit = name[5];
        if (digit < '1' || digit > '3')
            return Unknown;
        // Shifts to the button's bit: '1' gives 0x40, '2' gives 0x80, '3' gives 0x100.
        const int button = 0x20 << (digit - '0');
        const std::string rest = name.substr(6);
        if (rest == "Double")
            return button | Double;
        if (rest == "Down")
            return button | Down;
        if (rest == "Up")
            return button | Up;
        return Unknown;
    }
    default:
        return Unknown;
    }
}

bool Interactor::isTriggerEvent(int type, Event* event) {
    // The data is read as a number only after the key-down bit is seen, since other events may
    // carry something else, such as the joystick's pointer.
    return (type & EventCode::KeyDown) && event &&
           event->data.asInt() == EventCode::EscapeKey;
}

bool Interactor::isMouse1Down(int type) {
    return hasButtonWith(type, EventCode::Button1, EventCode::Down);
}
bool Interactor::isMouse1Up(int type) {
    return hasButtonWith(type, EventCode::Button1, EventCode::Up);
}
bool Interactor::isMouse2Down(int type) {
    return hasButtonWith(type, EventCode::Button2, EventCode::Down);
}
bool Interactor::isMouse2Up(int type) {
    return hasButtonWith(type, EventCode::Button2, EventCode::Up);
}
bool Interactor::isMouse3Down(int type) {
    return hasButtonWith(type, EventCode::Button3, EventCode::Down);
}
bool Interactor::isMouse3Up(int type) {
    return hasButtonWith(type, EventCode::Button3, EventCode::Up);
}

Interactor* Interactor::findLive(const void* pointer) {
    if (!pointer)
        return nullptr;
    // The pointer is only compared, not dereferenced, until it matches a registered object.
    const auto& live = liveInteractors();
    if (live.count(pointer))
        return static_cast<Interactor*>(const_cast<void*>(pointer));
    // The text may name the Addressable part of an interactor whose
    // Interactor part sits elsewhere (multiple inheritance in a subclass).
    for (const void* candidate : live) {
        // The set stores Interactor addresses, so this cast restores the exact pointer, and
        // converting it to Addressable gives the other address the text may hold.
        auto* interactor = static_cast<Interactor*>(const_cast<void*>(candidate));
        if (static_cast<const void*>(static_cast<Addressable*>(interactor)) == pointer)
            return interactor;
    }
    return nullptr;
}

Interactor* Interactor::passAllInteractor() {
    // One object shared by the stacks that end in it, so setConsumeResult on it would change them
    // all at once.
    static Interactor* const passAll = new Interactor(0);
    return passAll;
}

Interactor* Interactor::consumeAllInteractor() {
    static Interactor* const consumeAll = new Interactor(1);
    return consumeAll;
}
