// Stands in a window's interactor stack for an interactor whose own work
// arrives later (the screen widgets, zooming, view nudging, position
// dragging): it holds the interactor's place and name on the stack, passes
// every event on and reports its intended class as its class name.
#pragma once

#include <string>

#include "engine/events/Interactor.h"

class InteractorSeam : public Interactor {
public:
    // kind: the class that will take this place, e.g. "ZoomInteractor".
    // An empty name makes no address node.
    InteractorSeam(const std::string& name, const char* kind)
        : Interactor(name, 0), kind(kind) {}

    const char* className() const override { return kind; }
    int HandleInput(int type, Event* event) override { return 0; }

private:
    const char* kind;
};
