// A tool: an interactor switched on by one key of the tool palette that
// then sees every event of the `internal` mediator first, until it has
// done its job or is cancelled (Escape or "break"). Tools that use the
// pointer switch picking off while they are on.
#pragma once

#include <string>

#include "engine/events/Interactor.h"

class Tool3D : public Interactor {
public:
    // A named tool's node goes below the palette's ("toolPallette.ruler").
    explicit Tool3D(const std::string& name);
    // A tool destroyed while on gives picking back.
    ~Tool3D() override;

    const char* className() const override { return "Tool3D"; }

    // The palette's label.
    virtual const char* getLabel() const = 0;
    // Switches the tool on: 1, or -1 when it refuses. The default turns
    // picking off.
    virtual int activate();
    // "break" and the trigger (Escape) end the tool, its own key is
    // swallowed, everything else passes.
    int HandleInput(int type, Event* event) override;
    void removedFromMediator(InputMediator* mediator) override;

    int getKey() const { return key; }
    bool isActive() const { return active; }

protected:
    int key = -1;
    bool active = false;
};
