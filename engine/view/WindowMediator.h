// Joins the program-wide `internal` mediator, to which window input is
// posted, with each window's own stack: it sits on `internal`, hands each
// window event to the stack of the window that produced it and every idle
// event to every window in turn. One instance, "Window", made by the main
// window; windows register with addWindow.
#pragma once

#include <string>

#include "engine/events/InputMediator.h"

class ToglWindow;

class WindowMediator : public InputMediator {
public:
    // A non-empty name's node goes below "EventMediator". The first one
    // built becomes the program's window mediator.
    explicit WindowMediator(const std::string& name);
    ~WindowMediator() override;

    const char* className() const override { return "WindowMediator"; }

    // The program's window mediator, or null before the main window made it.
    static WindowMediator* instance();

    // Window events go to the source window's stack (1 when taken); idle
    // events and events without a source window go to every window, each
    // seeing itself as the source (1). Events raised on the `interactor`
    // mediator are handled as any mediator handles them.
    int HandleInput(int type, Event* event) override;

    // The stack holds windows only, put there by addWindow: these four do
    // nothing and answer false, so the Tcl sub-commands of those names
    // leave it unchanged. Windows leave through InputMediator::remove.
    bool push(Interactor* interactor, int priority = -1) override;
    bool pop(Interactor* interactor = nullptr, int priority = -1) override;
    bool moveToTop(Interactor* interactor, int priority = -1) override;
    bool remove(Interactor* interactor, int priority = -1) override;

    // Moves the window's own mediator's node below this mediator's and
    // stacks the window with the priority.
    bool addWindow(ToglWindow* window, int priority = -1);
    // For a window, the node of its own mediator; else the interactor's.
    DottedAddress* addressOf(Interactor* interactor) override;
};
