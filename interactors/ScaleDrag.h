// Zooms a 3-D window's view, or stretches its heights, by the pointer's
// distance from the window's centre line: twice as far, twice the scale
// (or exaggeration). The screen widgets push one when a scale bar is
// pressed; a non-persistent drag leaves its mediator at the release and
// then ends its own life.
#pragma once

#include "engine/events/Interactor.h"
#include "utilities/Mortal.h"

class PosableStateBase;
class ViewManager;
class Window3D;

class ScaleDrag : public Interactor {
public:
    // vertical: the vertical bar's drag (height exaggeration, distance
    // along y); persistent: stays stacked and starts again at the next
    // motion.
    ScaleDrag(bool persistent, bool vertical);
    ~ScaleDrag() override;

    const char* className() const override { return "ScaleDrag"; }
    int HandleInput(int type, Event* event) override;
    // A non-persistent drag is released here: deleted at once, or when the
    // dispatch that removed it lets go of it.
    void removedFromMediator(InputMediator* mediator) override;
    void reset();
    bool isDragging() const { return pose.alive(); }
    bool isVertical() const { return vertical; }
    bool isPersistent() const { return persistent; }

private:
    // The pointer's distance from the centre line, 0 to 1 inside.
    float distance(Window3D* window, const Event* event) const;
    int start(Event* event);

    float startFactor = 1.0f;
    Watch<PosableStateBase> pose;
    // The window pressed in; its view's exaggeration is the vertical
    // drag's value.
    Watch<Window3D> window;
    bool persistent;
    bool vertical;
};
