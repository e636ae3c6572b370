// The zoom-window tool ("zoomportCreator", key z): the next button-1
// click on a 3-D window's surface opens a zoom sub-window centred there,
// 2.5 times the smaller side of the view per 300 pixels. Sub-windows are
// not part of this build yet: the tool works out the sub-window's scale,
// says in the log that it made none, and ends.
#pragma once

#include "interactors/Tool3D.h"

class Window3D;

class ZoomWindowTool : public Tool3D {
public:
    ZoomWindowTool();

    const char* className() const override { return "ZoomWindowTool"; }
    const char* getLabel() const override { return "Zoom Window"; }
    int HandleInput(int type, Event* event) override;

    // The zoom sub-window's scale for a click at the point: the view's
    // scale times the smaller viewport side times 2.5 / 300 times the
    // pixel-size ratio. False (no sub-window) when any of them is 0 or
    // not finite.
    static bool subwindowScale(Window3D* window, const double point[3], double& scale);
};
