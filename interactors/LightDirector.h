// The screen widget that shows a window's light direction (a sphere with a
// line to a smaller sphere toward the light) and turns it like a virtual
// trackball: a press picks it, pointer motion sets the direction, the
// button's release lets go.
#pragma once

#include <cstdint>

#include "engine/events/Interactor.h"
#include "engine/scene/Pickable.h"

class QNV_Light;
class Window3D;

class LightDirector : public Interactor, public Pickable {
public:
    // x, y, z: the centre in the widgets' frame (the widgets pass 400,
    // 400, 0). The light is the window's.
    LightDirector(Window3D* window, double x, double y, double z);
    ~LightDirector() override;

    const char* className() const override { return "LightDirector"; }

    void setShown(bool on);
    bool isShown() const { return (flags & SHOWN) != 0; }
    bool isDragging() const { return (flags & DRAGGING) != 0; }

    // In the widgets' frame, with the view's pitch and heading; saves the
    // projection for picking and dragging unless told to keep the one it
    // has (a selection pass draws under a pick matrix). Nothing while
    // hidden.
    void draw(Window3D* where, bool keepProjection = false);
    // The pick draws under the saved projection, only in its own window
    // while the scene shows widgets; the saved projection is kept.
    void DrawForPick(Window3D* where) override;
    // Drawn in screen space: the pick sets up no view for it.
    bool isPickable() override { return false; }
    // Starts a drag: on the window's own mediator until the release.
    bool picked(uint16_t kind, Event* event, const uint32_t* hit, int count) override;
    // Motion sets the light's direction from the pointer; a button-1
    // release or "break" ends the drag (-1).
    int HandleInput(int type, Event* event) override;
    void removedFromMediator(InputMediator* mediator) override;

    QNV_Light* getLight() const { return light; }
    const double* getProjection() const { return projection; }
    // Where the centre projects in the window (x, y from the bottom), as
    // the drag computes it; false without a current context.
    bool projectedCentre(double& wx, double& wy) const;

private:
    enum : std::uint32_t { SHOWN = 1, DRAGGING = 2 };

    QNV_Light* light;
    Window3D* window;
    double position[3];
    float centreRadius = 30.0f;
    float lightRadius = 15.0f;
    float lineLength = 80.0f;
    std::uint32_t flags = SHOWN;
    double projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
