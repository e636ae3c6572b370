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

    // The view reads its pose when it draws.
    void posableChanged(PosableStateBase* posable, std::uint32_t mask) override {}

    // The viewpoint's current world position (x, y, z), read from the
    // view's own posable state.
    const double* getPosition();
    // World units per pixel at the point; 0 until the view knows its
    // projection.
    double getPixelSizeAt(const double point[3]) { return 0; }
    // The view's local exaggeration when it uses one, else the
    // program-wide factor.
    float getHeightExaggeration() const {
        return useLocalExaggeration ? localHeightExaggeration : globalHeightExaggeration;
    }

protected:
    static float globalHeightExaggeration;
    bool useLocalExaggeration = false;
    float localHeightExaggeration = 1.0f;

private:
    Window3D* window;
    double position[3] = {0, 0, 0};
};
