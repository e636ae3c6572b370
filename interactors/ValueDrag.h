// Changes one float by the pointer's movement along a direction: each press
// restarts from the value's current value, motion moves it by the pixels
// dragged times a rate (0: the world size of one pixel of the window's
// view), the release lets go.
#pragma once

#include "engine/events/Interactor.h"

class ValueDrag : public Interactor {
public:
    // angle: degrees of the direction that counts (0: horizontal).
    ValueDrag(float* value, float angle, float rate);

    const char* className() const override { return "ValueDrag"; }
    int HandleInput(int type, Event* event) override;

    void setDirection(float angle);
    void setNonNegative(bool on) { nonNegative = on; }
    // Moving the value adds the drag instead of subtracting it.
    void setAdditive(bool on) { additive = on; }
    // Set to true whenever the drag changes the value.
    void setChangedFlag(bool* flag) { changedFlag = flag; }
    float getDirectionX() const { return dirX; }
    float getDirectionY() const { return dirY; }

private:
    float* value;
    float startX = 0.0f;
    float startY = 0.0f;
    float startValue = 0.0f;
    float angle = 0.0f;
    float dirX = 0.0f;
    float dirY = 1.0f;
    float rate;
    bool additive = false;
    bool nonNegative = false;
    bool* changedFlag = nullptr;
};
