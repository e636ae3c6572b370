/*
 * Hands events to the stacked windows through each window's own mediator. An event aimed at the
 * current interactor takes the base class's path, a non-idle event from a window goes back to that
 * window alone, and the rest are offered to the windows in turn. The first mediator made is the
 * one other code finds, until it is destroyed.
 */
#include "engine/WindowMediator.h"

#include <vector>

#include "engine/CategoryNodes.h"
#include "engine/Event.h"
#include "engine/ToglWindow.h"
#include "utilities/DottedAddress.h"

namespace {
WindowMediator* theWindowMediator = nullptr;
}

WindowMediator::WindowMediator(const std::string& name) : InputMediator(name, 1) {
    if (!theWindowMediator)
        theWindowMediator = this;
}

WindowMediator::~WindowMediator() {
    if (theWindowMediator == this)
        theWindowMediator = nullptr;
}

WindowMediator* WindowMediator::instance() { return theWindowMediator; }

// These four refuse, so that the stack takes windows only through addWindow; code that really
// means to change it names the InputMediator version.
bool WindowMediator::push(Interactor*, int) { return false; }
bool WindowMediator::pop(Interactor*, int) { return false; }
bool WindowMediator::moveToTop(Interactor*, int) { return false; }
bool WindowMediator::remove(Interactor*, int) { return false; }

bool WindowMediator::addWindow(ToglWindow* window, int priority) {
    if (!window)
        return false;
    InputMediator* own = window->getMediator();
    DottedAddress* node = getAddress();
    if (own && own->getAddress() && node)
        own->getAddress()->reparent(node);
    return InputMediator::push(window, priority);
}

// A window is known by its mediator's node, the one addWindow hangs below this mediator.
DottedAddress* WindowMediator::addressOf(Interactor* interactor) {
    if (auto* window = dynamic_cast<ToglWindow*>(interactor))
        if (InputMediator* own = window->getMediator())
            return own->getAddress();
    return interactor ? interactor->getAddress() : nullptr;
}

int WindowMediator::HandleInput(int type, Event* event) {
    if (event && event->target && event->target == InputMediator::getInteractor())
        return InputMediator::HandleInput(type, event);

    if (type != EventCode::Idle && event && event->source) {
        auto* window = dynamic_cast<ToglWindow*>(event->source);
        if (window) {
            InputMediator* own = window->getMediator();
            // Any nonzero answer becomes 1, even -1, which takes a window off the stack only in
            // the walk below.
            return (own && own->HandleInput(type, event) != 0) ? 1 : 0;
        }
    }

    // Every window in turn, top down. The stack may change while a window
    // handles the event (a window may close), so walk a copy and offer the
    // event only to windows that are still stacked.
    std::vector<Interactor*> order = stackOrder();
    if (!order.empty())
        order.pop_back();  // the terminal entry is no window
    for (Interactor* entry : order) {
        if (countEntries(entry) == 0)
            continue;
        auto* window = dynamic_cast<ToglWindow*>(entry);
        if (!window)
            continue;
        InputMediator* own = window->getMediator();
        if (!own)
            continue;
        // Each window finds itself as the source; after the walk the event still names the last
        // one offered.
        if (event)
            event->source = window;
        if (own->HandleInput(type, event) == -1)
            InputMediator::remove(window, -1);
    }
    return 1;
}
