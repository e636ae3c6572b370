// The program's point handle ("pointHandle"): four parts drawn at the
// edited point, each its own pick target and drag. The plane grid (name
// 3) moves the point in the horizontal plane at its own height, the
// vertical marks (0) move it up and down, the scale mark (2) scales it and
// the ring (1) turns its heading. A grab without a part is a plane drag.
// The parts keep about one size on screen: their size snaps to powers of
// two as the view zooms.
#pragma once

#include "interactors/PointHandle.h"

class DragHandle3D;

class PlanarPointHandle : public PointHandle {
public:
    // The part bits of setParts.
    enum Part : std::uint32_t {
        PART_PLANE = 0x01,
        PART_VERTICAL = 0x02,
        PART_RING = 0x04,
        PART_SCALE = 0x08,
        PART_STYLE = 0x10,
        PART_ALL = 0x0F,
    };

    PlanarPointHandle();
    ~PlanarPointHandle() override;

    const char* className() const override { return "PlanarPointHandle"; }

    // "hide" and "show" the parts; both answer empty.
    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    int listCommands(Tcl_Interp* interp) override;

    // Motion drags the part picked (or the point in the plane); the idle
    // pass turns the heading while the ring is deflected. The rest is the
    // point handle's.
    int HandleInput(int type, Event* event) override;
    void stopDrag() override;

    float getPartSize() const { return partSize; }
    bool isVisible() const { return visible; }
    bool isVerticalDrag() const { return verticalDrag; }
    bool isScaleDrag() const { return scaleDrag; }
    bool isRotating() const { return rotating; }
    const DragHandle3D* getRing() const { return ring; }

protected:
    void prepareParts(Window3D* window, const double position[3]) override;
    void drawParts(Window3D* window, const double position[3]) override;
    void partPicked(std::uint16_t kind, Event* event, const std::uint32_t* hit, int count) override;

private:
    // The scale of the window's view, or false for one that is 0, below 0
    // or not finite (nothing is sized or moved by it then).
    static bool viewScale(Window3D* window, double& scale);
    void drawPlaneGrid(const double at[3], float f) const;
    void drawRedBars(const double at[3], float f, double e) const;
    void drawArrowCross(const double at[3], double u) const;
    void drawVerticalMarks(const double at[3], float f, double e, double m) const;
    void drawScaleMark(const double at[3], double m, float pitch, float heading) const;
    void moveInPlane(Window3D* motionWindow);

    float partSize = 1.0f;
    float planeOffsetX = 0.0f;
    float planeOffsetY = 0.0f;
    bool verticalDrag = false;
    bool scaleDrag = false;
    bool visible = true;
    int pressX = 0;
    int pressY = 0;
    float startHeight = 0.0f;
    float startScale = 1.0f;
    bool rotating = false;
    DragHandle3D* ring;
};
