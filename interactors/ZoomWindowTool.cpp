/*
 * Turns a button-1 click on a 3-D window into a request for a sub-window centred on the clicked
 * point. The base tool sees each event first, and only what it leaves unanswered is tested for
 * being a click. The button event carried by the click gives the window and the world point,
 * subwindowScale works out the scale, and the registered maker builds the sub-window, which is
 * then added to the window. Once a button-1 click is recognised the answer is -1, whether or not a
 * sub-window was made.
 */
#include "interactors/ZoomWindowTool.h"

#include <algorithm>
#include <cmath>

#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "interactors/DoubleClickInteractor.h"
#include "ledgerline/Logger.h"
#include "utilities/Mortal.h"

#include <tcl.h>

ZoomWindowTool::ZoomWindowTool() : Tool3D("zoomportCreator") { key = 'z'; }

bool ZoomWindowTool::subwindowScale(Window3D* window, const double point[3], double& scale) {
    ViewManager* view = window ? window->getViewManager() : nullptr;
    PosableStateBase* pose = window ? window->getPoseState() : nullptr;
    if (!view || !pose)
        return false;
    const int* viewport = view->getViewport(true);
    if (!viewport)
        return false;
    const double side = std::min(viewport[2], viewport[3]);
    // The tests below are written as !(x > 0) so that they also turn down a NaN, for which every
    // ordering comparison is false.
    const double pixel = view->getPixelSize();
    const double pixelAt = view->getPixelSizeAt(point);
    // A pixel size of 0 or not finite would give a sub-window of no size
    // or of endless size.
    if (!(pixelAt > 0.0) || !std::isfinite(pixelAt) || !(pixel > 0.0) || !std::isfinite(pixel))
        return false;
    // For an 800 by 600 viewport the first part is 600 * 2.5 / 300 = 5. Where a pixel at the point
    // is twice the view's pixel size, the ratio halves that to 2.5.
    const double f = side * 2.5 / 300.0 * (pixel / pixelAt);
    scale = pose->getScale(0x80003f) * f;
    // scale has already been written here, so callers may use it only when the answer is true.
    return side > 0.0 && scale > 0.0 && std::isfinite(scale);
}

int ZoomWindowTool::HandleInput(int type, Event* event) {
    if (const int answer = Tool3D::HandleInput(type, event))
        return answer;
    // The data-kind bits are masked off on both sides, so a click matches whatever kind of value
    // it carries; the value itself is checked next.
    if (!(type & EventCode::User) || !event ||
        (type & ~EventCode::DataKindMask) != (getClickEventType() & ~EventCode::DataKindMask))
        return 0;
    // Only a button event the double-click interactor is raising now is
    // read through the click's value: a script may raise "click" with any
    // word.
    void* carried = event->data.asPointer();
    if (!DoubleClickInteractor::isCarriedEvent(carried))
        return 0;
    Event* button = static_cast<Event*>(carried);
    if (!(button->type & EventCode::Button1))
        return 0;
    Window3D* window = asWindow3D(dynamic_cast<ToglWindow*>(button->source.get()));
    if (!window)
        return -1;
    double world[3];
    if (!window->eventToWorld(button, world, nullptr, true))
        return -1;
    double scale = 0.0;
    if (!subwindowScale(window, world, scale)) {
        theLog() << "No zoom sub-window made at " << world[0] << " " << world[1] << " "
                 << world[2] << ": the view's pixel size there is not usable" << complete;
        return -1;
    }
    // A sub-window looking at the point at that scale, listed in the window.
    Window3D::SubwindowMakerAt make = Window3D::getSubwindowMakerAt();
    // Making the sub-window may destroy this window, so alive is tested before the window is used
    // again, also for the interpreter's result in the log.
    Watch<Window3D> alive(window);
    Window3D* made = make ? make(window, world, scale, "") : nullptr;
    if (!made || !alive) {
        theLog() << "No zoom sub-window made at " << world[0] << " " << world[1] << " "
                 << world[2] << " (scale " << scale << "): "
                 << (make && alive ? Tcl_GetStringResult(window->getInterp())
                                   : "sub-windows are not part of this program")
                 << complete;
        return -1;
    }
    window->addSubwindow(made);
    return -1;
}
