// Watches every mouse event before the rest of the global input chain:
// a press and release of one button at one place raises the user event
// "click", a second such click raises "doubleClick", and the second press
// and release are marked with the double flag 0x4000. It never consumes
// anything.
#pragma once

#include "engine/events/Interactor.h"

class DoubleClickInteractor : public Interactor {
public:
    DoubleClickInteractor();
    ~DoubleClickInteractor() override;

    const char* className() const override { return "DoubleClickInteractor"; }

    // The program's one instance ("doubleClick"), built on first use.
    static DoubleClickInteractor* get();

    // Always 0.
    int HandleInput(int type, Event* event) override;

    // Forgets the pending press and the pending click, so that a press that
    // starts a drag never becomes half of a double click.
    void reset();
    // The event lies within the tolerance of the reference point in x and y.
    virtual bool isWithinTolerance(const Event* event) const;
    void setTolerance(int pixels) { tolerance = pixels; }
    int getTolerance() const { return tolerance; }
    // Kept and settable; no rule bounds clicks in time.
    void setTimeLimit(int value) { timeLimit = value; }
    int getTimeLimit() const { return timeLimit; }

    int getPendingPress() const { return pendingPress; }
    int getPendingClick() const { return pendingClick; }
    int getIdleTicks() const { return idleTicks; }

    // Whether `pointer` is a mouse event record that a "click" or
    // "doubleClick" being raised right now carries as its value, and so
    // may be read through that value.
    static bool isCarriedEvent(const void* pointer);

private:
    void raise(int code, Event* mouseEvent);

    int referenceX = 0;
    int referenceY = 0;
    int clickX = 0;
    int clickY = 0;
    int tolerance = 1;
    int timeLimit = 25;
    int idleTicks = 0;
    int pendingPress = 0;
    int pendingClick = 0;
};
