#include "engine/view/WindowMediator.h"

#include <vector>

#include "engine/events/CategoryNodes.h"
#include "engine/events/Event.h"
#include "engine/view/ToglWindow.h"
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

DottedAddress* WindowMediator::addressOf(Interactor* interactor) {
    if (auto* window = dynamic_cast<ToglWindow*>(interactor))
        if (InputMediator* own = window->getMediator())
            return own->getAddress();
    return interactor ? interactor->getAddress() : nullptr;
}

int WindowMediator::HandleInput(int type, Event* event) {
    if (event && event->target && event->target.get() == InputMediator::getInteractor())
        return InputMediator::HandleInput(type, event);

    // A script run by a window's handlers may destroy that window (and with
    // it its own mediator) or the one that made this mediator: both stay
    // in memory until the event has been offered, and a dying window is
    // offered nothing more.
    KeepAlive keep(this);
    if (type != EventCode::Idle && event && event->source) {
        auto* window = dynamic_cast<ToglWindow*>(event->source.get());
        if (window) {
            KeepAlive keepWindow(window);
            InputMediator* own = window->getMediator();
            return (own && own->HandleInput(type, event) != 0) ? 1 : 0;
        }
    }

    // Every window in turn, top down. The stack may change while a window
    // handles the event (a window may close), so walk a copy and offer the
    // event only to windows that are still stacked and alive.
    std::vector<Watch<Interactor>> order;
    for (Interactor* entry : stackOrder())
        order.emplace_back(entry);
    if (!order.empty())
        order.pop_back();  // the terminal entry is no window
    for (const Watch<Interactor>& entry : order) {
        if (isDying())
            break;
        auto* window = dynamic_cast<ToglWindow*>(entry.get());
        if (!window || countEntries(window) == 0)
            continue;
        KeepAlive keepWindow(window);
        InputMediator* own = window->getMediator();
        if (!own)
            continue;
        if (event)
            event->source = window;
        if (own->HandleInput(type, event) == -1 && !window->isDying())
            InputMediator::remove(window, -1);
    }
    return 1;
}
