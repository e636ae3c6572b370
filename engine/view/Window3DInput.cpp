// Input of the 3-D window: redraws and GUI readouts for scene, object and
// view events, the idle refinement, the window's keys and right button, and
// the pointer mapped to the world.
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/Object.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"
#include "engine/base/ProgramWide.h"
#include "engine/pose/ProjectionSpec.h"
#include "engine/scene/NavigationRoute.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/scene/Scene3D.h"
#include "engine/pose/PosableStateWrapper.h"
#include "engine/view/TimeControl.h"
#include "engine/base/TclWordList.h"
#include "engine/view/CursorFollower.h"
#include "engine/view/Notes.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "interactors/InputTentacle.h"
#include "interactors/PlanarPointHandle.h"
#include "interactors/WindowAnchor.h"
#include "interactors/Wq_Widgets.h"
#include "ledgerline/Logger.h"

#include <tcl.h>

// Routes the window's events to redraws, GUI readouts and key actions, and maps pixels to points
// in the world. HandleInput is the entry: scene, object and view events draw at once or mark the
// picture for the next idle event, which DrawHighRes serves. Pointer motion stores the pixel and
// drops two cached answers, the world point under the pointer and the pointer's line of sight; a
// view change drops them too, and both are worked out again on demand. GUI procedures and refined
// drawing can run scripts that destroy the window, so a Watch guards the members used after such
// calls.
bool Window3D::bridgePaneShown = true;

namespace {

// Both masks ask for the current pose, as opposed to the home pose that resetViewToHome copies
// from.
constexpr std::uint32_t CURRENT_POSITION = PoseMask::CURRENT | PoseMask::POSITION;
constexpr std::uint32_t CURRENT_ANGLES = PoseMask::CURRENT | PoseMask::ORIENTATION;

// Runs a GUI procedure with the words as its arguments, each one list
// element. A GUI without the procedure has no such readout; a failing
// procedure goes to the script's background error handling.
void callGui(Tcl_Interp* tcl, std::initializer_list<std::string> words) {
    Tcl_CmdInfo info;
    // The first word is the name of the procedure, so the list must hold at least one word. The
    // lookup also covers a null interpreter, which lets callers pass getInterp() or
    // getMainInterp() on unchecked.
    if (!tcl || !Tcl_GetCommandInfo(tcl, words.begin()->c_str(), &info))
        return;
    evalWordListInBackground(tcl, words, "\n    (3-D window's call of the GUI)");
}

// The format must take exactly one double. Text beyond 63 characters is cut off by snprintf and
// does not overrun the buffer.
std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// An angle in [0, 360) printed "%03.0f": what would print as 360 is 0.
std::string bearingText(double degrees) {
    // fmod keeps the sign of its argument, so -90 stays -90 here and the next step makes it 270. A
    // value such as 359.7 is in range but would print as 360; the rounding test below turns it
    // into 000.
    degrees = std::fmod(degrees, 360.0);
    if (degrees < 0.0)
        degrees += 360.0;
    if (std::floor(degrees + 0.5) >= 360.0)
        degrees = 0.0;
    return formatted("%03.0f", degrees);
}

// Longitude and latitude of a scene point: through the scene's projection,
// or the point itself without one.
void toLongitudeLatitude(Scene3D* scene, double x, double y, double& longitude,
                         double& latitude) {
    longitude = x;
    latitude = y;
    ProjectionSpec* projection = scene ? scene->getCurrentProjection() : nullptr;
    // The inverse goes to temporaries, so that a failing projection leaves the plain x and y in
    // the results, whatever it wrote to its outputs.
    double lon = 0.0, lat = 0.0;
    if (projection && projection->invert(x, y, lon, lat)) {
        longitude = lon;
        latitude = lat;
    }
}

// Same event type, whatever the data kind bits say.
bool isUserType(int type, int code) {
    return (type & ~EventCode::DataKindMask) == (code & ~EventCode::DataKindMask);
}

}  // namespace

// Element 0 of the angles is the pitch and element 1 the heading, as getViewHeading reads it.
// Without a view state, or without angles from it, both answer 0.
double Window3D::getViewPitch() const {
    const double* angles = viewState ? viewState->getAngles(CURRENT_ANGLES) : nullptr;
    return angles ? angles[0] : 0.0;
}

double Window3D::getViewHeading() const {
    const double* angles = viewState ? viewState->getAngles(CURRENT_ANGLES) : nullptr;
    return angles ? angles[1] : 0.0;
}

// The widgets do the reset where the window has them; copying the home pose over the current one
// is the way for a window without widgets.
void Window3D::resetViewToHome() {
    if (widgets)
        widgets->resetView();
    else if (viewState)
        viewState->copyValues(PoseMask::ALL_HOME, PoseMask::ALL_CURRENT);
}

// Returns 1 where the event ends here. Scene, object and window changes are noted and still go on
// to the base class, while a view change stops here.
int Window3D::HandleInput(int type, Event* event) {
    if (!event)
        return ToglWindow::HandleInput(type, event);

    if (type & EventCode::User) {
        if (isUserType(type, getAddObjectEventType())) {
            // Clearing only this flag lets the next idle DrawHighRes go on refining the picture
            // shown. Setting fullRedrawPending, as the branches below do, makes it call Display
            // for a new frame instead.
            highResComplete = 0;
        } else if (isUserType(type, getSceneChangedEventType())) {
            Display();
        } else if (isUserType(type, getObjectChangedEventType()) ||
                   isUserType(type, getWindowChangedEventType())) {
            fullRedrawPending = 1;
        } else if (isUserType(type, getViewChangedEventType())) {
            fullRedrawPending = 1;
            // The cached ray and the cached world point both belong to the old view. Left in
            // place, they would answer for a pointer that has not moved but now looks at something
            // else.
            rayState = 0;
            pointerWorldValid = false;
            if (scene) {
                // A GUI procedure may destroy the window: the readouts stop
                // there.
                Watch<Window3D> alive(this);
                // The event's modifier tells which parts of the pose changed, and only their
                // readouts are called. Heading and pitch are looked at only when an ORIENTATION
                // bit is set as well.
                const long mask = event->modifier.asLong();
                Tcl_Interp* tcl = getInterp();
                const std::string ident = getIdent();
                const double* p = viewState ? viewState->getPosition(CURRENT_POSITION) : nullptr;
                if ((mask & PoseMask::POSITION) && p) {
                    char text[160];
                    std::snprintf(text, sizeof text, "%.2f, %.2f, %.2f", p[0], p[1], p[2]);
                    callGui(tcl, {"setWorkspaceLocation", ident, text});
                    if (!alive)
                        return 1;
                    // In GUI mode 2 the latitude and longitude are those of the view position. In
                    // mode 1 the same GUI procedure gets the point under the pointer, from
                    // updateNavigationReadouts.
                    if (getGuiMode() == 2) {
                        double longitude = 0.0, latitude = 0.0;
                        toLongitudeLatitude(scene, p[0], p[1], longitude, latitude);
                        int latitudeDegrees = 0, longitudeDegrees = 0;
                        const std::string latitudeText = ProjectionSpec::formatMinSec(
                            latitude, latitudeDegrees, ProjectionSpec::LATITUDE);
                        const std::string longitudeText =
                            ProjectionSpec::formatMinSec(longitude, longitudeDegrees, 0);
                        callGui(tcl, {"updateLatLon", std::to_string(latitudeDegrees), latitudeText,
                                      std::to_string(longitudeDegrees), longitudeText,
                                      formatted("%.6f", latitude), formatted("%6f", longitude)});
                        if (!alive)
                            return 1;
                    }
                }
                if (mask & PoseMask::ORIENTATION) {
                    if (mask & PoseMask::HEADING) {
                        double heading = getViewHeading();
                        // One turn brings a negative heading into the range shown, so -90 is sent
                        // as 270.00.
                        if (heading < 0.0)
                            heading += 360.0;
                        callGui(tcl, {"setWorkspaceHeading", ident, formatted("%.2f", heading)});
                        if (!alive)
                            return 1;
                    }
                    if (mask & PoseMask::PITCH) {
                        callGui(tcl,
                                {"setWorkspacePitch", ident, formatted("%.2f", getViewPitch())});
                        if (!alive)
                            return 1;
                    }
                }
                if (mask & PoseMask::SCALE)
                    viewManager->getScreenCenter();
            }
            return 1;
        }
        return ToglWindow::HandleInput(type, event);
    }

    // The tentacle and the window's own stack may both bring an idle
    // event: it refines the picture once.
    if (type == EventCode::Idle && event->serial != inputTentacle->getIgnore()) {
        DrawHighRes();
        inputTentacle->setIgnore(event->serial);
        return 0;
    }
    // An idle event whose serial is already noted comes through here without refining again and
    // goes on to the base class.
    inputTentacle->setIgnore(event->serial);

    if (type & EventCode::KeyDown) {
        Watch<Window3D> alive(this);
        // A key that handleKey does not consume still reaches the base class, unless handling it
        // destroyed the window; then nothing of this object may be touched any more.
        if (handleKey(event->data.asInt(), event))
            return 1;
        if (!alive)
            return 1;
    } else if ((type & EventCode::Down) && (type & EventCode::Button3)) {
        if (Object* selected = Object::getSelectedObject()) {
            selected->postObjectMenu(event);
        } else {
            postMenu(static_cast<int>(event->x), static_cast<int>(event->y));
        }
        return 1;
    } else if (type & EventCode::Motion) {
        // Every motion, leaving included, makes the cached ray and world point stale. Once
        // pointerInside is false too, pointerAtHeight and updatePointerPosition refuse to answer
        // until the pointer comes back.
        rayState = 0;
        pointerWorldValid = false;
        if ((type & EventCode::Leave) && (type & EventCode::Motion)) {
            pointerInside = false;
        } else {
            pointerInside = true;
            pointerX = static_cast<int>(event->x);
            pointerY = static_cast<int>(event->y);
            if (getGuiMode() == 1 && !updateNavigationReadouts(event))
                return 1;  // a readout destroyed the window
        }
    }
    return ToglWindow::HandleInput(type, event);
}

// Null when there is no cursor object, and also when the cursor object is of another class;
// callers must test for it.
CursorFollower* Window3D::getCursorFollower() {
    return dynamic_cast<CursorFollower*>(cursorObject);
}

// True means the key is used up; false lets HandleInput pass it on to the base class, which
// happens even for most keys that did something here.
bool Window3D::handleKey(int key, Event* event) {
    switch (key) {
    case 'B':
        showBridgePane(!bridgePaneShown);
        return false;
    case 'P': {
        // Lays out a route: a path named "navpath" with its first waypoint
        // at the scene time, edited point by point with the point handle.
        Object* path = ObjectTypeRegistry::create("NavigationPath");
        // A registry object of another class, or a window without a scene, cannot take the route:
        // the object just made is then released, since it was not added to a scene.
        auto* route = dynamic_cast<NavigationRoute*>(path);
        if (!route || !scene) {
            theLog() << "Key P: navigation paths are not available in this build" << complete;
            if (path)
                path->release();
            return false;
        }
        // Adding the path to the scene may destroy it, so the waypoint and the point handle are
        // set up only while the path still exists.
        Watch<Object> made(path);
        path->setName("navpath");
        scene->AddObject(path, getMainInterp());
        if (made)
            route->addWaypointAt(TimeControl::getTime(), 0.0, 0.0, 2.0);
        if (made && pointHandle) {
            pointHandle->startWrapperEdit(path);
            if (PosableStateWrapper* editPoint = pointHandle->getWrapper())
                editPoint->setIndexInteger(1, 0);
        }
        return false;
    }
    case 'c': {
        // Cursor mode: the 3-D cursor object follows the pointer.
        toggleCursorMode();
        if (cursorObject) {
            if (isCursorMode())
                cursorObject->show(-1);
            else
                cursorObject->hide(-1);
        }
        return false;
    }
    case 'd':
        if (CursorFollower* follower = getCursorFollower())
            follower->setViewDependentMarker(!follower->getViewDependentMarker());
        else
            theLog() << "Key d: there is no 3-D cursor object" << complete;
        return false;
    case 'f':
        if (scene)
            scene->objectAdded(nullptr);
        InputMediator::getInternal()->trigger(getSceneChangedEventType());
        return true;
    case 'h':
        resetViewToHome();
        fullRedrawPending = 1;
        return true;
    case 'm': {
        // Prints the size of a pixel at the world point under the event, found with a refined
        // reading. Over nothing no number is printed.
        double world[3] = {0.0, 0.0, 0.0};
        if (eventToWorld(event, world, nullptr, true))
            std::printf("%g\n", viewManager->getPixelSizeAt(world));
        std::fflush(stdout);
        return false;
    }
    case 'o':
        viewManager->setPerspective(0);
        return false;
    case 'p':
        viewManager->setPerspective(1);
        return false;
    case 'w':
        if (scene)
            scene->setShowWidgets(!scene->getShowWidgets());
        fullRedrawPending = 1;
        InputMediator::getInternal()->trigger(getSceneChangedEventType());
        return true;
    default:
        return false;
    }
}

// Returns false once a GUI procedure has destroyed the window, and the caller must then leave it
// alone. Position and bearing use the point where the pointer's line of sight meets height 0;
// depth and distance use what is drawn under the pointer.
bool Window3D::updateNavigationReadouts(Event* event) {
    Tcl_Interp* tcl = getInterp();
    Watch<Window3D> alive(this);
    double surface[2] = {0.0, 0.0};
    // A line of sight that gives no point at height 0 is shown as the scene's origin, since a
    // failed call may leave the outputs partly written.
    if (!pointerAtHeight(surface[0], surface[1], 0.0))
        surface[0] = surface[1] = 0.0;

    double longitude = 0.0, latitude = 0.0;
    toLongitudeLatitude(scene, surface[0], surface[1], longitude, latitude);
    int latitudeDegrees = 0, longitudeDegrees = 0;
    const std::string latitudeText =
        ProjectionSpec::formatMinSec(latitude, latitudeDegrees, ProjectionSpec::LATITUDE);
    const std::string longitudeText = ProjectionSpec::formatMinSec(longitude, longitudeDegrees, 0);
    callGui(tcl, {"updateLatLon", std::to_string(latitudeDegrees), latitudeText,
                  std::to_string(longitudeDegrees), longitudeText});
    if (!alive)
        return false;

    // Depth and distance of what lies under the pointer; over nothing both
    // show their empty readings.
    double world[3] = {0.0, 0.0, 0.0};
    const bool mapped = eventToWorld(event, world, nullptr, false);
    const double* p = viewManager->getPosition();
    std::string depth = " ";
    std::string distance = "---.-m";
    if (mapped) {
        // The whole part decides the form: heights between -1 and 1 all read 000.0m. Other values
        // are padded with zeros to five characters, so 12.5 reads 012.5m, and below -10000000 the
        // reading stays blank.
        const double d = std::trunc(world[2]);
        if (d == 0.0)
            depth = "000.0m";
        else if (d >= -10000000.0)
            depth = formatted("%05.1fm", world[2]);
        const double dx = world[0] - p[0], dy = world[1] - p[1], dz = world[2] - p[2];
        const double range = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (range <= 1000000000.0)
            distance = formatted("%05.1fm", range);
    }
    callGui(tcl, {"updateDepth", depth});
    callGui(tcl, {"updateDistance", distance});
    if (!alive)
        return false;

    // The arguments are x before y, so the angle runs clockwise from the y axis: a point 10 units
    // along x from the view gives 90, and one along negative x gives -90, made 270 below.
    double bearing = std::atan2(surface[0] - p[0], surface[1] - p[1]) * 180.0 / M_PI;
    if (bearing < 0.0)
        bearing += 360.0;
    // Relative to where the view looks.
    const std::string relative = bearingText(bearing - getViewHeading());
    callGui(tcl, {"updateBearing", bearingText(bearing)});
    callGui(tcl, {"updaterBearing", relative});
    // No route gives a time to go.
    callGui(tcl, {"updateETR", "  ---:--:--"});
    return alive.alive();
}

void Window3D::pickedNothing(unsigned char code) {
    switch (code) {
    case 0x01:
        Object::selectObject(nullptr, false);
        if (Scene3D* gui = scene ? scene : Scene3D::instance())
            gui->clearObjectInfo();
        break;
    case 0x02: {
        // A button-1 press: the anchors drawn for this pick are the ones
        // whose mark follows the flipped switch.
        WindowAnchor::toggleSwitch();
        for (Window3D* subwindow : listSubwindows())
            subwindow->updateAnchor();
        break;
    }
    case 0x20:
        Object::setMenuObject(nullptr);
        break;
    default:
        break;
    }
}

// The shown pane is one static flag for all windows, so asking for the pane already shown does
// nothing. The old pane is taken out before the flag changes and the other is packed; the pane's
// name comes from a global Tcl variable, and without that variable nothing is packed.
void Window3D::showBridgePane(bool show) {
    if (show == bridgePaneShown)
        return;
    Tcl_Interp* tcl = getMainInterp();
    callGui(tcl, {"paneForget", "1"});
    bridgePaneShown = show;
    Tcl_Obj* pane =
        tcl ? Tcl_GetVar2Ex(tcl, show ? "bridgeWindow" : "pathPlanWindow", nullptr, TCL_GLOBAL_ONLY)
            : nullptr;
    if (pane)
        callGui(tcl, {"panePack", Tcl_GetString(pane), "1"});
}

bool Window3D::pixelToWorld(double sx, double sy, double world[3], bool refined, double* depth) {
    // Written as a negated range so that NaN coordinates are refused as well. The upper bounds are
    // exclusive: in a window 800 wide, 799.5 is accepted and 800 is not.
    if (!(sx >= 0.0 && sy >= 0.0 && sx < width && sy < height) || !makeCurrent())
        return false;
    viewManager->takeEyeAt(sx);
    double screen[3] = {sx, sy, -1.0};
    if (refined) {
        // A drawing may run a script that closes the window.
        Watch<Window3D> alive(this);
        double found = 1.0;
        const bool drawn = drawPixelPass(sx, sy, found);
        // The context is made current again because a script run by the drawing may have made
        // another window's context current.
        if (!alive || !makeCurrent())
            return false;
        // Without a pass (no off-screen buffer here) the picture shown
        // answers.
        if (drawn) {
            // A depth of 1 is the far end of the depth range: the pass met nothing at this pixel.
            // A widget's pixel is refused too, as it shows no point of the scene.
            if (found >= 1.0 || viewManager->isWidgetPixel(sx, sy))
                return false;
            // The pass looked through the centre of the pixel, so its depth must be mapped back
            // from there: 120.3 becomes 120.5.
            screen[0] = std::floor(sx) + 0.5;
            screen[1] = std::floor(sy) + 0.5;
            screen[2] = found;
        }
    }
    // Mapping into a local array leaves the caller's point untouched when it fails.
    double mapped[3];
    if (!viewManager->screenToWorld(screen, mapped))
        return false;
    for (int i = 0; i < 3; ++i)
        world[i] = mapped[i];
    if (depth)
        *depth = screen[2];
    return true;
}

bool Window3D::eventToWorld(Event* event, double world[3], double* depth, bool refined) {
    return event && pixelToWorld(static_cast<double>(event->x), static_cast<double>(event->y),
                                 world, refined, depth);
}

const double* Window3D::updatePointerPosition(bool refined) {
    // A refined point also serves a plain request, but a plain point does not serve a refined one
    // and is worked out again. The pointer returned is to a member, which a later call may
    // overwrite.
    if (pointerWorldValid && (pointerWorldRefined || !refined))
        return pointerWorld;
    if (!pointerInside)
        return nullptr;
    Watch<Window3D> alive(this);
    const bool mapped = pixelToWorld(pointerX, pointerY, pointerWorld, refined);
    if (!alive)
        return nullptr;
    pointerWorldValid = mapped;
    pointerWorldRefined = mapped && refined;
    return pointerWorldValid ? pointerWorld : nullptr;
}

bool Window3D::rayThrough(double sx, double sy, double nearPoint[3], double farPoint[3]) {
    if (!makeCurrent())
        return false;
    viewManager->takeEyeAt(sx);
    // Two points of the pixel's own line of sight: it leaves the eye in a
    // perspective and runs straight into the view in a parallel one.
    double nearScreen[3] = {sx, sy, viewManager->screenDepth(0.0)};
    double farScreen[3] = {sx, sy, viewManager->screenDepth(0.25)};
    return viewManager->screenToWorld(nearScreen, nearPoint) &&
           viewManager->screenToWorld(farScreen, farPoint);
}

namespace {

// Where the line through two points meets the plane at height z; false
// for a level line.
bool lineAtHeight(const double a[3], const double b[3], double z, double& x, double& y) {
    // Within a millionth of level the division below would throw the point arbitrarily far away,
    // so such a line counts as having no crossing.
    const double rise = a[2] - b[2];
    if (rise > -0.000001 && rise < 0.000001)
        return false;
    // t is 0 at b and 1 at a, and is not limited to that span. With a at x 2, height 10 and b at x
    // 12, height 0, height 4 gives t = 0.4 and x = 12 - 10 * 0.4 = 8.
    const double t = (z - b[2]) / rise;
    x = b[0] + (a[0] - b[0]) * t;
    y = b[1] + (a[1] - b[1]) * t;
    return std::isfinite(x) && std::isfinite(y);
}

}  // namespace

bool Window3D::pointerAtHeight(double& x, double& y, double z) {
    // rayState 1 means the ray is held, -1 that it is level and meets no height, and 0 that it
    // must be computed. Asking for several heights under a resting pointer thus computes the ray
    // once; a failing rayThrough leaves 0, so the next call tries again.
    if (rayState != 1) {
        if (!pointerInside || rayState == -1)
            return false;
        if (!rayThrough(pointerX, pointerY, rayNear, rayFar))
            return false;
        rayHeightDifference = rayNear[2] - rayFar[2];
        if (rayHeightDifference > -0.000001 && rayHeightDifference < 0.000001) {
            rayState = -1;
            return false;
        }
        rayState = 1;
    }
    return lineAtHeight(rayNear, rayFar, z, x, y);
}

// Works for any pixel given and neither reads nor changes the pointer's cached ray.
bool Window3D::pixelAtHeight(double sx, double sy, double z, double& x, double& y) {
    double nearPoint[3], farPoint[3];
    return rayThrough(sx, sy, nearPoint, farPoint) && lineAtHeight(nearPoint, farPoint, z, x, y);
}

// Prefers the drawn point under the pointer and falls back to the line of sight at height z, so
// over empty background the caller still gets a position. Null means neither was found or the
// window was destroyed. The result lies in a member of the window and must not be kept past its
// life.
const double* Window3D::pointerWorldPosition(double z, bool refined) {
    Watch<Window3D> alive(this);
    if (const double* point = updatePointerPosition(refined))
        return point;
    if (!alive || !pointerAtHeight(pointAtHeight[0], pointAtHeight[1], z))
        return nullptr;
    pointAtHeight[2] = z;
    return pointAtHeight;
}
