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

    // With the view's local exaggeration in use, sets that one; otherwise
    // the program-wide factor, shown in the Tcl variable
    // heightExaggeration, then "spaceWarped" and "sceneChanged" on the
    // global mediator. Handing it to the scene objects is the caller's.
    void setHeightExaggeration(float factor);
    // 0 switches the local exaggeration off (keeping its value); any other
    // factor becomes it and switches it on. Raises "windowChanged".
    void setLocalHeightExaggeration(float factor);

protected:
    static float globalHeightExaggeration;
    bool useLocalExaggeration = false;
    float localHeightExaggeration = 1.0f;

private:
    Window3D* window;
    double position[3] = {0, 0, 0};
};
