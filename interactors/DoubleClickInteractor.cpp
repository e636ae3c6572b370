/*
 * Turns mouse presses and releases into click events with a small state machine in HandleInput. A
 * press is kept in pendingPress, its release moves it to pendingClick and raises "click", and a
 * second press and release of that button nearby raises "doubleClick". The reference point moves
 * between these steps, so that each distance is measured from the position that matters then.
 * While a click is being raised its mouse event stays listed, and isCarriedEvent checks against
 * that list.
 */
#include "interactors/DoubleClickInteractor.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"

namespace {

DoubleClickInteractor* theInstance = nullptr;

// The mouse events that a click being raised carries, innermost last.
std::vector<const Event*>& carried() {
    static auto* events = new std::vector<const Event*>;
    return *events;
}

}  // namespace

DoubleClickInteractor::DoubleClickInteractor() : Interactor("doubleClick", 1) {}

DoubleClickInteractor::~DoubleClickInteractor() {
    if (theInstance == this)
        theInstance = nullptr;
}

DoubleClickInteractor* DoubleClickInteractor::get() {
    if (!theInstance)
        theInstance = new DoubleClickInteractor();
    return theInstance;
}

void DoubleClickInteractor::reset() {
    pendingPress = 0;
    pendingClick = 0;
}

bool DoubleClickInteractor::isWithinTolerance(const Event* event) const {
    return std::labs(event->x - referenceX) <= tolerance &&
           std::labs(event->y - referenceY) <= tolerance;
}

bool DoubleClickInteractor::isCarriedEvent(const void* pointer) {
    const auto& events = carried();
    return pointer && std::find(events.begin(), events.end(), pointer) != events.end();
}

// Raised synchronously on the global input chain: everything below handles
// the click before the release itself goes on.
void DoubleClickInteractor::raise(int code, Event* mouseEvent) {
    // A stack rather than one pointer, because a handler run by trigger may cause another click to
    // be raised before this one returns.
    carried().push_back(mouseEvent);
    InputMediator::getInternal()->trigger(code, static_cast<const void*>(mouseEvent));
    carried().pop_back();
}

int DoubleClickInteractor::HandleInput(int type, Event* event) {
    using namespace EventCode;
    if (type & User) {
        if ((type & ~DataKindMask) == BREAK_EVENT)
            reset();
        return 0;
    }
    if (type == Idle) {
        if (pendingPress)
            ++idleTicks;
        return 0;
    }
    if (!event || !(type & FromWindow))
        return 0;

    if (const int button = type & ButtonMask) {
        if (type & Double)
            return 0;
        if (type & Down) {
            if (pendingClick & button) {
                // The second press is measured from the last click's release: with a tolerance of
                // 1 and a release at x 101, a press at 102 is marked double, while one at 103
                // begins a new first click.
                referenceX = clickX;
                referenceY = clickY;
                if (isWithinTolerance(event))
                    event->type |= Double;
                else
                    pendingClick = 0;
            }
            pendingPress = button;
            referenceX = static_cast<int>(event->x);
            referenceY = static_cast<int>(event->y);
            idleTicks = 0;
        } else if (type & Up) {
            if (pendingClick & button) {
                event->type |= Double;
                // Cleared so that a third click counts as a first one again.
                pendingClick = 0;
                if (isWithinTolerance(event))
                    raise(getDoubleClickEventType(), event);
            } else if (pendingPress & button) {
                pendingClick = button;
                const bool inPlace = isWithinTolerance(event);
                clickX = static_cast<int>(event->x);
                clickY = static_cast<int>(event->y);
                idleTicks = 0;
                pendingPress = 0;
                if (inPlace)
                    raise(getClickEventType(), event);
            } else {
                pendingClick = 0;
            }
            pendingPress = 0;
        }
        return 0;
    }

    // After the reset the coming release matches neither pending value and raises nothing.
    if ((type & Motion) && pendingPress && !isWithinTolerance(event))
        reset();
    return 0;
}
