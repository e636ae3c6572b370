// Where one window's view looks, drawn inside another 3-D window (the
// host): a sub-window's anchor in its parent, the parent's in an overview.
// Five parts, each switched on its own: the proxy (the view's frustum as
// translucent faces), the eyepoint box, the centre cross, the tethers from
// the sub-window's rectangle to the centre, and the flagpole. Pressing
// button 1 on the proxy or the centre and dragging moves the view's centre
// over the host's scene; double-clicking the flag of a minimised
// sub-window restores it.
#pragma once

#include <cstdint>

#include "engine/events/Interactor.h"
#include "engine/scene/Pickable.h"
#include "utilities/Mortal.h"

class PosableStateBase;
class ViewManager;
class Window3D;

class WindowAnchor : public Interactor, public Pickable {
public:
    WindowAnchor(ViewManager* view, Window3D* window);
    // A drag in progress ends: picking on, the pose thawed.
    ~WindowAnchor() override;

    const char* className() const override { return "WindowAnchor"; }

    // The view's posable state was replaced.
    void refreshPose();
    void setShown(bool on) { shown = on; }
    bool isShown() const { return shown; }
    void setMinimised(bool on) { minimised = on; }
    bool isMinimised() const { return minimised; }

    // The program-wide anchor switch, flipped before every button-1 pick;
    // anchors whose mark differs are not drawn for picking.
    static void toggleSwitch() { anchorSwitch ^= 1; }
    static int getSwitch() { return anchorSwitch; }
    void updateSwitch() { switchMark = anchorSwitch; }

    // Accessors: set when the value is acceptable (integers and flags
    // above -2, floats not negative), then answer the current value.
    int proxyShow(int value);
    int proxyPick(int value);
    float proxyStrength(float value);
    float proxyLinewidth(float value);
    int tethersShow(int value);
    float tethersStrength(float value);
    int flagpoleShow(int value);
    float flagpoleStrength(float value);
    int eyepointShow(int value);
    int centerShow(int value);
    float centerStrength(float value);

    // Draws the anchor in the host, whose view is applied; always 1.
    int draw(Window3D* host);
    bool picked(uint16_t kind, Event* event, const uint32_t* hit, int count) override;
    void DrawForPick(Window3D* host) override;
    int HandleInput(int type, Event* event) override;

    // The window the anchor is being dragged in; null without a drag.
    ViewManager* getDragView() const;
    bool isDragging() const { return dragging; }
    // The step beyond the view's own depth at which the far layer sits,
    // for the anchored and the host scale.
    static float farLayerStep(double ownScale, double hostScale);
    // Which rectangle corners of a sub-window at x, y (w by h, in the host)
    // the tethers start from, for the projected centre px, py.
    static void tetherCorners(int x, int y, int w, int h, double px, double py, int a[2],
                              int b[2]);
    const float (*getGrid() const)[9][3] { return grid; }

private:
    void drawProxy(int planes);
    void drawEyepoint();
    void drawCentre();
    void drawFlagpole(Window3D* host, bool forPick);
    // Ends a drag: pose thawed, coupling restored, picking on.
    void endDrag(bool restorePicking);
    // The point under the event's pointer at the depth the view's centre
    // has in the window; false when the window does not show the centre.
    bool atPointerDepth(Window3D* where, Event* event, double world[3]) const;

    Watch<Window3D> window;
    ViewManager* view;
    PosableStateBase* pose = nullptr;
    // The window of the drag (its view is the drag view).
    Watch<Window3D> dragView;
    bool shown = true;
    bool dragging = false;
    bool minimised = false;
    bool frozen = false;
    int proxyMode = 1;
    bool pickOn = true;
    unsigned char tethersMode = 1;
    bool flagpoleOn = true;
    bool eyepointOn = true;
    bool centreOn = true;
    float proxyAlpha = 0.3f;
    float tethersAlpha = 0.4f;
    float flagpoleAlpha = 0.5f;
    float centreAlpha = 0.5f;
    float lineWidth = 1.0f;
    int switchMark = -1;
    float grid[2][9][3] = {};
    double ownScale = 1.0;
    bool hasPosition = false;
    bool hasEyepoint = false;
    double position[3] = {0, 0, 0};
    float centre[3] = {0, 0, 0};
    float eye[3] = {0, 0, 0};
    float groundZ = 0;

    static int anchorSwitch;
};
