// Zooms a 3-D window's view with the mouse: button 2 held zooms toward (or
// away from) the point under the pointer at the press, the view gliding
// to it; the wheel zooms by fixed steps; in throttle mode the pointer's
// height above or below the press chooses the direction. Rates are per
// 40 ms of frame time, so a zoom takes as long at any frame rate.
#pragma once

#include "engine/events/Interactor.h"
#include "utilities/Mortal.h"

class PosableStateBase;
class ToglWindow;
class ViewManager;

class ZoomInteractor : public Interactor {
public:
    // zoomInterface bits: Shift zooms out, throttle, reverse throttle.
    enum : int { SHIFT_ZOOMS_OUT = 1, THROTTLE = 2, REVERSE_THROTTLE = 4 };
    enum : int { NOT_ZOOMING = -2, ZOOM_IN = -1, GLIDE = 0, ZOOM_OUT = 1 };

    // mode: stored in zoomInterface unless 0.
    ZoomInteractor(ViewManager* view, int mode);
    // Thaws the view while a zoom runs.
    ~ZoomInteractor() override;

    const char* className() const override { return "ZoomInteractor"; }
    int HandleInput(int type, Event* event) override;

    // The options menu's cascade and the four linked rate variables; non-zero
    // when a link failed.
    static int InitTcl(ToglWindow* window);
    // The options cascade's command words (the third word keeps its blanks
    // and tabs).
    static const char* optionsCascade();

    void zoomTo(float scale);
    void wheelZoom(double factor);

    int getDirection() const { return direction; }
    const double* getOffset() const { return offset; }
    bool isShiftHeld() const { return shiftHeld; }

    // Program-wide, linked to the Tcl globals of the same names.
    static int zoomInterface;
    static double zoomInRate;
    static double zoomOutRate;
    static double translateRate;

private:
    bool beginZoom(Event* event);
    void endZoom();
    void zoomStep();
    void throttle(long y);
    int shiftKey(int type);
    bool throttling() const { return (zoomInterface & (THROTTLE | REVERSE_THROTTLE)) != 0; }

    double startX = 0.0;
    double startY = 0.0;
    double offset[3] = {0, 0, 0};
    bool shiftHeld = false;
    int direction = NOT_ZOOMING;
    // The window owns the view and deletes its zoom first.
    ViewManager* view;
    // The pose being zoomed; frozen while a zoom runs.
    Watch<PosableStateBase> pose;
};
