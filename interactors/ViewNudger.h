// Moves, turns or widens a 3-D window's view while a navigation key is
// held: one step per idle event, so the speed does not depend on the key
// repeat. Arrows and the keypad move (Shift turns), Clear moves forward or
// back, '{' '9' and '}' '0' narrow and widen the perspective; Control
// makes each step twenty times as large.
#pragma once

#include "engine/events/Interactor.h"
#include "utilities/Mortal.h"

class PosableStateBase;
class ViewManager;

class ViewNudger : public Interactor {
public:
    static constexpr int NO_KEY = 0xFF00;

    explicit ViewNudger(ViewManager* view);
    // Thaws the view when a key is still held.
    ~ViewNudger() override;

    const char* className() const override { return "ViewNudger"; }
    int HandleInput(int type, Event* event) override;
    // One step of the held key.
    void nudge();

    int getHeldKey() const { return heldKey; }
    bool isShiftHeld() const { return shift; }
    bool isControlHeld() const { return control; }

private:
    bool keyDown(int key);
    void letGo();

    bool shift = false;
    bool control = false;
    int heldKey = NO_KEY;
    // The window owns the view and deletes its nudger first.
    ViewManager* view;
    // The pose being nudged; frozen while a key is held.
    Watch<PosableStateBase> pose;
};
