// Pans a 3-D window's viewpoint with button 1 (the control-panel GUI):
// the pointer's movement, turned by the view's heading, moves the view
// across the ground, one pixel 0.001 / scale world units.
#pragma once

#include "engine/events/Interactor.h"
#include "utilities/Mortal.h"

class PosableStateBase;

class PositionDrag : public Interactor {
public:
    PositionDrag();
    ~PositionDrag() override;

    const char* className() const override { return "PositionDrag"; }
    int HandleInput(int type, Event* event) override;
    // Thaws the pose held, forgets the start.
    void reset();
    bool isDragging() const { return pose.alive(); }

private:
    float startX = -1.0f;
    float startY = -1.0f;
    // The window (and its view) may die during a drag.
    Watch<PosableStateBase> pose;
};
