// The tool palette ("toolPallette"): sits on the `internal` mediator below
// the pick interactor and above the window mediator. A key-down of a
// registered tool's key switches the tool on and pushes it on top of the
// same mediator. Registrations are announced to the GUI through its
// `addTool` procedure once the main window is known.
#pragma once

#include "engine/events/Interactor.h"
#include "utilities/Mortal.h"

class InputMediator;
class Tool3D;
class ToglWindow;

class Tool3DPallette : public Interactor {
public:
    // Tools are filed by key code; keys from 0 to 127 only.
    static constexpr int KEYS = 128;

    // Tools go on the mediator (the program's palette: `internal`).
    explicit Tool3DPallette(InputMediator* mediator);
    // The tools are not the palette's: they stay.
    ~Tool3DPallette() override;

    const char* className() const override { return "Tool3DPallette"; }

    // The program's palette, made on first use with the `internal`
    // mediator and kept for the whole run.
    static Tool3DPallette* instance();

    // A key-down of a tool's key: the tool is activated and pushed (1),
    // or refused (1, the key is consumed). Everything else passes (0).
    int HandleInput(int type, Event* event) override;

    // Files the tool under its key and announces it; null announces a
    // separator. 1 when the key already holds a live tool or is outside
    // 0 to 127 (nothing filed, nothing announced), else 0.
    int addTool(Tool3D* tool);
    // The main window: the tools filed so far are announced, in key order.
    int setWindow(ToglWindow* window);
    Tool3D* toolAt(int key) const;
    bool isEnabled() const { return enabled != 0; }

private:
    // "addTool <label> <key>" (or "addTool" alone) as list words.
    void announce(Tool3D* tool);

    // Watched: a script or a test may destroy a tool the palette files.
    Watch<Tool3D>* tools;
    Watch<InputMediator> mediator;
    Watch<ToglWindow> window;
    int enabled = 1;
};
