// The view of one 3-D window: the posable-state user that places the
// window's viewpoint. Its window is reached through getWindow.
#pragma once

#include "engine/PosableStateUser.h"

class Window3D;

class ViewManager : public PosableStateUser {
public:
    explicit ViewManager(Window3D* window);

    const char* className() const override { return "ViewManager"; }

    // The window this view positions.
    Window3D* getWindow() { return window; }

private:
    Window3D* window;
};
