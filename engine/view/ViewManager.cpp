#include "engine/view/ViewManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/view/HeadTracker.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/base/ProgramWide.h"
#include "engine/view/Window3D.h"
#include "engine/view/WindowPoseState.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "relationships/PosableStateLock.h"
#include "relationships/WindowLock.h"
#include "interactors/WindowAnchor.h"
#include "utilities/Helpers.h"
#include "utilities/Quaternion.h"

// After the engine's headers: X11's macros would clash with them.
#include <GL/gl.h>
#include <GL/glu.h>

float ViewManager::globalHeightExaggeration = 1.0f;
bool ViewManager::pixelRayOn = false;
bool ViewManager::pixelPass = false;
double ViewManager::pixelRay[2][3] = {};

namespace {
// Pose masks of the current values the view reads and writes.
constexpr std::uint32_t CURRENT_POSITION = 0x803f00;
constexpr std::uint32_t CURRENT_ANGLES = 0xbf0000;
constexpr std::uint32_t CURRENT_SCALE = 0x80003f;
constexpr std::uint32_t CURRENT_HEADING = 0x8c0000;
constexpr std::uint32_t HEADING_BITS = 0xc0000;
constexpr std::uint32_t VIEW_BITS = 0xbf3f3f;

// The parent lock couples in both directions.
constexpr std::uint32_t BOTH_DIRECTIONS = 0x3000000;
// What lockTo chooses for mask -1: relative translation, scale and
// heading, localized and dynamic; without orientation no heading and no
// localizing.
constexpr std::uint32_t LOCK_WITH_ORIENTATION = 0x2a082a2a;
constexpr std::uint32_t LOCK_WITHOUT_ORIENTATION = 0x2002a2a;
// Released on resetLock: the coupling and its direction.
constexpr std::uint32_t RELEASED_LOCK_BITS = 0xa2a2a00;

// Marks the nested notification of the heading write-back.
constexpr float HEADING_WRITE_BACK = -2.0f;
}  // namespace

ViewManager::ViewManager(int* width, int* height, Window3D* window, int* fishtankFlag,
                         int* headTrackingFlag, int* stereoFlag, int* sideBySideFlag)
    : Interactor(1),
      PosableStateUser(nullptr),
      window(window),
      width(width ? width : &ownSize[0]),
      height(height ? height : &ownSize[1]),
      fishtankFlag(fishtankFlag),
      headTrackingFlag(headTrackingFlag),
      stereoFlag(stereoFlag),
      sideBySideFlag(sideBySideFlag),
      screenWidthPix(&screenWidth_pix),
      screenHeightPix(&screenHeight_pix),
      screenLeft(&::screenLeft),
      screenRight(&::screenRight),
      screenTop(&::screenTop),
      screenBottom(&::screenBottom),
      eyeSource{&eyeX, &eyeY, &eyeZ},
      mainRight(&::mainRight) {
    eyeDistance = eyeToScreen + screenToCentre;
    centreBehindScreen = eyeDistance - eyeToScreen;
    eyeToScreenWorld = eyeToScreen;
    setPosableState(new WindowPoseState(this, ""));
    perspectiveState = new WindowPoseState(this, "perspective");
    perspectiveState->setScale(1.0, CURRENT_SCALE);

    Window3D* parentWindow = window ? window->getParent() : nullptr;
    if (parentWindow && parentWindow->getViewManager()) {
        auto* lock = new WindowLock(this, getPosableState(), nullptr, 0);
        lock->setName("lockToParent");
        lock->setLock(BOTH_DIRECTIONS, parentWindow->getViewManager()->getPosableState());
        parentLock = lock;
    }
    auto* lock = new PosableStateLock(this, nullptr, nullptr, 0);
    lock->setName("lockToObject");
    lock->setKind(1);
    objectLock = lock;
    anchor = new WindowAnchor(this, window);
    reset();
    // The window is still being built: from here on changes are reported.
    constructed = true;
}

ViewManager::ViewManager(Window3D* window)
    : ViewManager(nullptr, nullptr, window, &fishtankVRflag, &headtrackingflag, &stereoflag,
                  &ssstereoflag) {}

ViewManager::~ViewManager() {
    delete anchor;
    anchor = nullptr;
    delete perspectiveState;
    perspectiveState = nullptr;
    delete objectLock.get();
    delete parentLock.get();
    delete spareSlice;
}

void ViewManager::setScreenSpecs(int* screenWidthPixels, int* screenHeightPixels, double* left,
                                 double* right, double* top, double* bottom, int* mainRightFlag) {
    screenWidthPix = screenWidthPixels;
    screenHeightPix = screenHeightPixels;
    screenLeft = left;
    screenRight = right;
    screenTop = top;
    screenBottom = bottom;
    mainRight = mainRightFlag;
}

double ViewManager::viewScale() {
    PosableStateBase* pose = getPosableState();
    return pose ? pose->getScale(CURRENT_SCALE) : 1.0;
}

// ---------------------------------------------------------------------------
// Eye and projection

void ViewManager::setEye(int code, bool resetProjection) {
    // Every eye of every frame passes here: its lines are for verbose logs.
    LogScope scope(&theLog(), "ViewManager::setEye", Logger::VERBOSE);
    double e[3];
    Quaternion head(1, 0, 0, 0);
    if (flagOn(headTrackingFlag)) {
        // The configured tracker starts with the first tracked eye.
        HeadTracker::startConfigured();
        double x, y, z, q0, q1, q2, q3;
        HeadTracker::read(1, &x, &y, &z, &q0, &q1, &q2, &q3);
        // The tracker's frame: centimetres, its x towards the screen.
        e[0] = (z - 24.5) / 100;
        e[1] = -y / 100;
        e[2] = x / 100;
        const double half = std::sqrt(0.5);
        head = Quaternion(half, 0, -half, 0) * Quaternion(q0, q1, q2, q3);
        head.y = -head.y;
    } else {
        e[0] = *eyeSource[0] + 0.1;
        e[1] = *eyeSource[1] + 0.0;
        e[2] = *eyeSource[2] + 0.5;
    }

    if (code != eyeCode) {
        viewInfoValid = false;
        eyepointValid = false;
        frustumValid = false;
    }
    eyeCode = code;

    const int w = windowWidth();
    const int h = windowHeight();
    const bool sideBySide = flagOn(sideBySideFlag);
    double offset = -0.1;
    switch (code) {
    // Side by side, both eyes are drawn into one buffer, whatever the
    // visual: its front is read.
    case GL_FRONT_LEFT:
    case GL_BACK_LEFT:
        readBuffer = sideBySide ? GL_FRONT : GL_FRONT_LEFT;
        offset = -0.1 - halfEyeSeparation;
        if (w > 0 && h > 0)
            glViewport(0, 0, sideBySide ? w / 2 : w, h);
        theLog() << "left" << complete;
        break;
    case GL_FRONT_RIGHT:
    case GL_BACK_RIGHT:
        readBuffer = sideBySide ? GL_FRONT : GL_FRONT_RIGHT;
        offset = -0.1 + halfEyeSeparation;
        if (w > 0 && h > 0) {
            if (sideBySide)
                glViewport(w / 2, 0, w / 2, h);
            else
                glViewport(0, 0, w, h);
        }
        theLog() << "right" << complete;
        break;
    case 0x8ce0:  // the off-screen buffer's colour attachment
        readBuffer = 0x8ce0;
        if (w > 0 && h > 0)
            glViewport(viewportOriginX, viewportOriginY, w, h);
        theLog() << "fbo" << complete;
        break;
    default:
        readBuffer = GL_FRONT;
        theLog() << "default" << complete;
        break;
    }

    const Quaternion turned = head.rotate(Quaternion(offset, 0, 0));
    e[0] += turned.x;
    e[1] += turned.y;
    e[2] += turned.z;
    setFrustum(e[0], e[1], e[2], resetProjection);
}

void ViewManager::shiftEyeWithWindow(double& ex, double& ey) {
    // The main window is the reference: it never moves its own eye.
    Window3D* main = mainWindow;
    if (!window || !main || window == main || !window->getParent())
        return;
    const int w = windowWidth(), h = windowHeight();
    const int sw = *screenWidthPix, sh = *screenHeightPix;
    if (sw <= 0 || sh <= 0)
        return;
    // The window centre's offset from the main window's centre, in pixels
    // (y down), turned into metres of the physical screen.
    const double ox = window->getOffsetX(1) + (w - main->getWidth()) / 2.0;
    const double oy = window->getOffsetY(1) + (h - main->getHeight()) / 2.0;
    ex -= ox * (*screenRight - *screenLeft) / sw;
    ey += oy * (*screenTop - *screenBottom) / sh;
}

void ViewManager::frustumBounds(double ex, double ey, double bounds[4]) const {
    const double rx = lastRatioX, ry = lastRatioY;
    double left = *screenLeft - ex, right = *screenRight - ex;
    double top = *screenTop - ey, bottom = *screenBottom - ey;
    const double q = rx / ry;
    if (q > 1) {
        left *= q;
        right *= q;
    } else {
        top /= q;
        bottom /= q;
    }
    bounds[0] = widthRatio * left;
    bounds[1] = widthRatio * right;
    bounds[2] = heightRatio * bottom;
    bounds[3] = heightRatio * top;
}

void ViewManager::setFrustum(double ex, double ey, double ez, bool resetProjection) {
    if (Window3D::viewMovesWithWindow)
        shiftEyeWithWindow(ex, ey);
    // The eye is in front of the screen: an eye on or behind it (a
    // tracker that never reported puts it there) has no frustum, and the
    // view keeps the eye it had.
    if (ez > 0 && std::isfinite(ex) && std::isfinite(ey) && std::isfinite(ez)) {
        lastEye[0] = ex;
        lastEye[1] = ey;
        lastEye[2] = ez;
    } else {
        ex = lastEye[0];
        ey = lastEye[1];
        ez = lastEye[2];
    }

    const int w = windowWidth(), h = windowHeight();
    const int sw = *screenWidthPix, sh = *screenHeightPix;
    // A window or a screen without pixels keeps the last ratios: the
    // projection stays finite.
    if (w > 0 && h > 0 && sw > 0 && sh > 0) {
        lastRatioX = static_cast<double>(w) / sw;
        lastRatioY = static_cast<double>(h) / sh;
    }
    const double rx = lastRatioX, ry = lastRatioY;
    const double L = *screenLeft, R = *screenRight, T = *screenTop, B = *screenBottom;
    // The far plane stays where it is beyond the screen whatever the near
    // plane does. A parallel view's depth is even between its planes: it
    // reaches as far as the world it shows, so that a pixel's depth reads
    // back the height drawn there (the far distance alone made steps of
    // kilometres at small scales).
    double nearPlane = ez;
    const double farPlane =
        ez + (perspective == 1 || flagOn(fishtankFlag) ? farDistance : parallelReach());

    glMatrixMode(GL_PROJECTION);
    if (resetProjection)
        glLoadIdentity();
    if (flagOn(fishtankFlag)) {
        // Looking down into a tank: mirrored left to right and tilted.
        const double hw = (R - L) / rx / 2;
        const double hh = (T - B) / ry / 2;
        const double left = hw - ex, right = -hw - ex;
        const double bottom = -hh - ey, top = hh - ey;
        if (perspective == 1)
            glFrustum(left, right, bottom, top, nearPlane, farPlane);
        else
            glOrtho(left, right, bottom, top, nearPlane, farPlane);
        glTranslated(-ex, -ey, -ez - screenToCentre);
        glRotated(45, 1, 0, 0);
    } else {
        double bounds[4];
        frustumBounds(ex, ey, bounds);
        nearPlane = nearPlaneFor(ex, ey, ez, bounds);
        if (perspective == 1) {
            // The bounds are given on the near plane: the picture's edges
            // stay where they are on the screen.
            const double k = nearPlane / ez;
            glFrustum(k * bounds[0], k * bounds[1], k * bounds[2], k * bounds[3], nearPlane,
                      farPlane);
            const double s = perspectiveState->getScale(CURRENT_SCALE);
            glScaled(s, s, s);
        } else {
            glOrtho(bounds[0], bounds[1], bounds[2], bounds[3], nearPlane, farPlane);
        }
        glTranslated(-ex, -ey, -ez - screenToCentre);
    }
    glMatrixMode(GL_MODELVIEW);
    nearUsed = nearPlane;
    eyeUsed = ez;
    farUsed = farPlane;
}

void ViewManager::setSceneExtent(const double low[3], const double high[3]) {
    sceneExtentKnown = allFinite(low, 3) && allFinite(high, 3);
    if (!sceneExtentKnown)
        return;
    std::copy(low, low + 3, sceneLow);
    std::copy(high, high + 3, sceneHigh);
}

double ViewManager::parallelReach() {
    double axes[3][3];
    if (!poseAxes(axes))
        return farDistance;
    // The depth of a world offset v beyond the view position is
    // -(v . (axes[0][2], axes[1][2], axes[2][2])).
    const double depthAxis[3] = {-axes[0][2], -axes[1][2], -axes[2][2]};
    double reach = PARALLEL_WORLD_REACH * std::sqrt(depthAxis[0] * depthAxis[0] +
                                                    depthAxis[1] * depthAxis[1] +
                                                    depthAxis[2] * depthAxis[2]);
    if (sceneExtentKnown) {
        const double* p = getPosition();
        for (int corner = 0; corner < 8; ++corner) {
            double depth = 0;
            for (int i = 0; i < 3; ++i)
                depth += ((corner >> i & 1 ? sceneHigh[i] : sceneLow[i]) - p[i]) * depthAxis[i];
            reach = std::max(reach, depth);
        }
    }
    // A hundredth in hand for what stands at the scene's edge.
    reach = screenToCentre + 1.01 * reach;
    if (!std::isfinite(reach) || !(reach < farDistance))
        return farDistance;
    return reach;
}

bool ViewManager::poseAxes(double axes[3][3]) {
    PosableStateBase* pose = getPosableState();
    if (!pose)
        return false;
    GLint mode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    pose->applyTransform(this);
    glScaled(1, 1, getHeightExaggeration());
    double m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    glPopMatrix();
    glMatrixMode(static_cast<GLenum>(mode));
    for (int i = 0; i < 3; ++i) {
        double length = 0;
        for (int k = 0; k < 3; ++k) {
            axes[i][k] = m[4 * i + k];
            length += axes[i][k] * axes[i][k];
        }
        if (!(length > 0) || !std::isfinite(length))
            return false;
    }
    return true;
}

void ViewManager::toWorld(const double axes[3][3], const double v[3], double out[3]) {
    // The pose's axes are at right angles: each component is the vector's
    // projection on its axis over that axis's length squared.
    for (int i = 0; i < 3; ++i) {
        const double* a = axes[i];
        out[i] = (v[0] * a[0] + v[1] * a[1] + v[2] * a[2]) /
                 (a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    }
}

void ViewManager::measureGround(const std::function<double(double, double)>& surface) {
    groundHeight = std::numeric_limits<double>::quiet_NaN();
    double axes[3][3];
    if (flagOn(fishtankFlag) || !poseAxes(axes))
        return;
    // The eye of the last projection, in the world: the view position lies
    // screenToCentre behind the screen.
    const double* p = getPosition();
    const double fromCentre[3] = {lastEye[0], lastEye[1], lastEye[2] + screenToCentre};
    double eye[3];
    toWorld(axes, fromCentre, eye);
    for (int k = 0; k < 3; ++k)
        eye[k] += p[k];
    if (!allFinite(eye, 3))
        return;
    double ground = std::numeric_limits<double>::quiet_NaN();
    const auto take = [&ground](double z) {
        if (std::isfinite(z) && !(z <= ground))
            ground = z;
    };
    if (surface)
        take(surface(eye[0], eye[1]));
    // The surface where the rays of the bottom edge (its corners and
    // middle) come down to that height, or to the view position's: a coast
    // ahead may stand higher than the sea floor under the eye.
    const double level = std::isfinite(ground) ? ground : p[2];
    double bounds[4];
    frustumBounds(lastEye[0], lastEye[1], bounds);
    for (const double x : {bounds[0], (bounds[0] + bounds[1]) / 2, bounds[1]}) {
        // A perspective ray leaves the eye through the edge; a parallel one
        // leaves the edge straight ahead.
        const bool fromEye = perspective == 1;
        const double onScreen[3] = {x, bounds[2], fromEye ? -lastEye[2] : 0.0};
        const double ahead[3] = {0.0, 0.0, -1.0};
        double start[3] = {eye[0], eye[1], eye[2]}, direction[3];
        toWorld(axes, fromEye ? onScreen : ahead, direction);
        if (!fromEye) {
            double offset[3];
            toWorld(axes, onScreen, offset);
            for (int k = 0; k < 3; ++k)
                start[k] += offset[k];
        }
        const double t = (level - start[2]) / direction[2];
        if (surface && direction[2] < 0 && t > 0 && std::isfinite(t))
            take(surface(start[0] + t * direction[0], start[1] + t * direction[1]));
    }
    groundHeight = std::isfinite(ground) ? ground : p[2];
}

double ViewManager::nearPlaneFor(double ex, double ey, double ez, const double bounds[4]) {
    // The near plane lies on the screen unless the ground the view shows
    // near the eye passes under it before the window's edge: then it comes
    // toward the eye until the whole frustum's ground lies beyond it.
    double axes[3][3];
    if (!std::isfinite(groundHeight) || !poseAxes(axes))
        return ez;
    // The world's up in the eye's frame, and the eye's height over the
    // ground there (display metres).
    const double zLength = std::sqrt(axes[2][0] * axes[2][0] + axes[2][1] * axes[2][1] +
                                     axes[2][2] * axes[2][2]);
    const double up[3] = {axes[2][0] / zLength, axes[2][1] / zLength, axes[2][2] / zLength};
    const double* p = getPosition();
    const double fromCentre[3] = {ex, ey, ez + screenToCentre};
    double height = fromCentre[0] * up[0] + fromCentre[1] * up[1] + fromCentre[2] * up[2] -
                    zLength * (groundHeight - p[2]);
    // An eye on or below that height sees none of the ground but its
    // horizon (a level view at the view position's height, where no
    // surface answers): the near plane stays. So it does for an eye above
    // it by no more than the GL's single-precision matrices round.
    if (!(height > 1e-5 * (ez + screenToCentre)) || !std::isfinite(height))
        return ez;
    // The nearest ground in the frustum lies on one of its edge lines: on
    // the corner ray (or parallel line) that goes down fastest.
    double nearest = std::numeric_limits<double>::infinity();
    for (const double x : {bounds[0], bounds[1]})
        for (const double y : {bounds[2], bounds[3]}) {
            double depth;
            if (perspective == 1) {
                // The ray through (x, y) on the screen, per unit of depth;
                // the perspective scale shrinks the eye's frame.
                const double down = up[2] - (x * up[0] + y * up[1]) / ez;
                depth = down > 0 ? perspectiveState->getScale(CURRENT_SCALE) * height / down
                                 : std::numeric_limits<double>::infinity();
            } else {
                depth = up[2] > 0 ? (height + x * up[0] + y * up[1]) / up[2]
                                  : std::numeric_limits<double>::infinity();
            }
            nearest = std::min(nearest, depth);
        }
    // A tenth in hand for relief between the points measured; never
    // beyond the screen, and not so near that the depth buffer's steps
    // grow coarse.
    const double wanted = 0.9 * nearest;
    if (!(wanted < ez))
        return ez;
    return std::max(wanted, ez * 1e-3);
}

double ViewManager::screenDepth(double depth) {
    if (!viewInfoValid)
        updateViewInfo();
    // Window depth is affine in 1 / distance (in distance for a parallel
    // view): a depth with the near plane on the screen maps onto the part
    // of this projection's range beyond the screen.
    const double n = nearSaved, e = eyeSaved, f = farSaved;
    if (!(n < e) || !(f > n))
        return depth;
    const double screen = perspectiveSaved == 1 ? f * (e - n) / ((f - n) * e) : (e - n) / (f - n);
    return screen + (1.0 - screen) * depth;
}

void ViewManager::pushView(bool save) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    if (save)
        glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    applyEye(save);
    applyPose(save);
}

void ViewManager::popView() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    matricesSaved = 0;
}

void ViewManager::applyPose(bool save) {
    glMatrixMode(GL_PROJECTION);
    if (PosableStateBase* pose = getPosableState())
        pose->applyTransform(this);
    glScaled(1, 1, getHeightExaggeration());
    glMatrixMode(GL_MODELVIEW);
    if (save) {
        matricesSaved = 1;
        nearSaved = nearUsed;
        eyeSaved = eyeUsed;
        farSaved = farUsed;
        perspectiveSaved = perspective;
        glGetDoublev(GL_PROJECTION_MATRIX, projectionMatrix);
        glGetDoublev(GL_MODELVIEW_MATRIX, modelviewMatrix);
        glGetIntegerv(GL_VIEWPORT, viewport);
    } else {
        matricesSaved = 0;
    }
}

void ViewManager::updateViewInfo() {
    LogScope scope(&theLog(), "ViewManager::updateViewInfo", Logger::VERBOSE);
    const double s = viewScale();
    GLint saved[4];
    glGetIntegerv(GL_VIEWPORT, saved);
    theLog() << "tempViewport: " << saved[0] << ", " << saved[1] << ", " << saved[2] << ", "
             << saved[3] << complete;
    const int w = windowWidth(), h = windowHeight();
    if (w > 0 && h > 0)
        glViewport(0, 0, w, h);
    theLog() << "window size: " << w << ", " << h << complete;
    glReadBuffer(readBuffer);
    if (matricesSaved == 0) {
        pushView(true);
        popView();
    }
    glViewport(saved[0], saved[1], saved[2], saved[3]);
    // Metres per pixel of the physical screen; a window without pixels
    // keeps the last values.
    if (w > 0 && h > 0 && s != 0) {
        const double m = std::max((*screenRight - *screenLeft) / w, (*screenTop - *screenBottom) / h);
        eyeToScreenWorld = eyeToScreen / s;
        pixelSize = m / s;
    }
    viewInfoValid = true;
}

// ---------------------------------------------------------------------------
// Settings and exaggeration

void ViewManager::raiseWindowChanged() {
    // The saved matrices describe the old projection.
    invalidateViewInfo();
    frustumValid = false;
    InputMediator::getInternal()->trigger(getWindowChangedEventType(), 0, 0);
}

void ViewManager::setFarDistance(float distance) {
    farDistance = distance;
    raiseWindowChanged();
}

void ViewManager::setPerspective(int mode) {
    perspective = mode;
    raiseWindowChanged();
}

void ViewManager::setWidthRatio(float ratio) {
    widthRatio = ratio;
    raiseWindowChanged();
}

void ViewManager::setHeightRatio(float ratio) {
    heightRatio = ratio;
    raiseWindowChanged();
}

void ViewManager::setLocalHeightExaggeration(float e) {
    if (e == 0) {
        useLocalExaggeration = false;
    } else {
        localHeightExaggeration = e;
        useLocalExaggeration = true;
    }
    raiseWindowChanged();
}

void ViewManager::setHeightExaggeration(float e) {
    if (useLocalExaggeration) {
        setLocalHeightExaggeration(e);
        return;
    }
    globalHeightExaggeration = e;
    char command[64];
    std::snprintf(command, sizeof command, "set heightExaggeration %f", e);
    evalTcl(command);
    InputMediator* internal = InputMediator::getInternal();
    internal->trigger(getSpaceWarpedEventType(), 0, 0);
    internal->trigger(getSceneChangedEventType(), 0, 0);
}

// ---------------------------------------------------------------------------
// Coordinate queries

bool ViewManager::unproject(double screen[3], float out[3]) {
    if (!viewInfoValid)
        updateViewInfo();
    double x = screen[0];
    double y = viewport[3] - screen[1];
    float depth = static_cast<float>(screen[2]);
    if (depth < 0 || depth > 1) {
        // The pixel the point lies in, as a pointer's whole x and y name
        // it (from the top): its row counts from the bottom in GL.
        const int px = static_cast<int>(std::floor(screen[0]));
        const int py = viewport[3] - 1 - static_cast<int>(std::floor(screen[1]));
        float read = 1.0f;
        pushView(true);
        glReadPixels(px, py, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &read);
        // A screen widget drawn there is no point of the scene.
        const bool widget = widgetMarkAt(px, py);
        popView();
        x = px + 0.5;
        y = py + 0.5;
        if (read >= 1.0f || widget)
            return false;  // nothing of the scene drawn there
        depth = read;
        screen[2] = read;
    }
    double ox, oy, oz;
    if (!gluUnProject(x, y, depth, modelviewMatrix, projectionMatrix, viewport, &ox, &oy, &oz))
        return false;
    if (!std::isfinite(ox) || !std::isfinite(oy) || !std::isfinite(oz))
        return false;
    out[0] = static_cast<float>(ox);
    out[1] = static_cast<float>(oy);
    out[2] = static_cast<float>(oz);
    return true;
}

bool ViewManager::screenToWorld(double screen[3], double world[3]) {
    float relative[3];
    if (!unproject(screen, relative))
        return false;
    const double* p = getPosition();
    for (int i = 0; i < 3; ++i)
        world[i] = relative[i] + p[i];
    return true;
}

void ViewManager::takeEyeAt(double sx) {
    if (!flagOn(stereoFlag) || !flagOn(sideBySideFlag))
        return;
    // The halves split as setEye splits them.
    const bool right = sx >= windowWidth() / 2;
    const bool rightNow = eyeCode == GL_FRONT_RIGHT || eyeCode == GL_BACK_RIGHT;
    const bool leftNow = eyeCode == GL_FRONT_LEFT || eyeCode == GL_BACK_LEFT;
    if (right ? rightNow : leftNow)
        return;
    eyeCode = right ? GL_BACK_RIGHT : GL_BACK_LEFT;
    readBuffer = GL_FRONT;
    viewInfoValid = false;
    eyepointValid = false;
    frustumValid = false;
}

bool ViewManager::widgetMarkAt(int px, int py) {
    GLint stencilBits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    if (stencilBits <= 0)
        return false;
    GLubyte mark = 0;
    glReadPixels(px, py, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &mark);
    return (mark & WIDGET_STENCIL) != 0;
}

bool ViewManager::isWidgetPixel(double sx, double sy) {
    if (!viewInfoValid)
        updateViewInfo();
    return widgetMarkAt(static_cast<int>(std::floor(sx)),
                        viewport[3] - 1 - static_cast<int>(std::floor(sy)));
}

void ViewManager::pushPixelView(double sx, double sy) {
    if (!viewInfoValid)
        updateViewInfo();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    applyEye(false);
    applyPose(false);
    // The frame's own projection and the eye's viewport, moved so that the
    // pixel falls on the target's first: whatever is drawn over the pixel
    // in the frame, a line or a point however wide, is drawn over it here
    // (the GL clips a line or a point by its middle before it widens it).
    GLint eye[4];
    glGetIntegerv(GL_VIEWPORT, eye);
    const GLint px = static_cast<GLint>(std::floor(sx));
    const GLint py = viewport[3] - 1 - static_cast<GLint>(std::floor(sy));
    glViewport(eye[0] - px, eye[1] - py, eye[2], eye[3]);
}

void ViewManager::beginPixelRay(const double nearPoint[3], const double farPoint[3]) {
    const double* p = getPosition();
    for (int i = 0; i < 3; ++i) {
        pixelRay[0][i] = nearPoint[i] - p[i];
        pixelRay[1][i] = farPoint[i] - p[i];
    }
    pixelRayOn = allFinite(pixelRay[0], 3) && allFinite(pixelRay[1], 3);
    pixelPass = true;
}

bool ViewManager::pixelRayInModel(double nearPoint[3], double farPoint[3]) {
    if (!pixelRayOn)
        return false;
    // Drawing goes through the model-view matrix alone into coordinates
    // relative to the view position (the view's pose is the projection's).
    double m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    if (m[3] != 0.0 || m[7] != 0.0 || m[11] != 0.0 || m[15] != 1.0)
        return false;
    // The inverse of the linear part, by its cofactors.
    const double a[3][3] = {{m[0], m[4], m[8]}, {m[1], m[5], m[9]}, {m[2], m[6], m[10]}};
    double inverse[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            inverse[r][c] = a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1];
        }
    const double determinant =
        a[0][0] * inverse[0][0] + a[0][1] * inverse[1][0] + a[0][2] * inverse[2][0];
    if (!(std::fabs(determinant) > 0.0) || !std::isfinite(determinant))
        return false;
    double* out[2] = {nearPoint, farPoint};
    for (int k = 0; k < 2; ++k) {
        const double v[3] = {pixelRay[k][0] - m[12], pixelRay[k][1] - m[13], pixelRay[k][2] - m[14]};
        for (int r = 0; r < 3; ++r)
            out[k][r] = (inverse[r][0] * v[0] + inverse[r][1] * v[1] + inverse[r][2] * v[2]) /
                        determinant;
    }
    return allFinite(nearPoint, 3) && allFinite(farPoint, 3);
}

bool ViewManager::worldToScreen(const double world[3], double screen[3]) {
    if (!viewInfoValid)
        updateViewInfo();
    const double* p = getPosition();
    double wx, wy, wz;
    const bool ok = gluProject(world[0] - p[0], world[1] - p[1], world[2] - p[2],
                               modelviewMatrix, projectionMatrix, viewport, &wx, &wy, &wz);
    screen[0] = wx;
    screen[1] = viewport[3] - wy;
    screen[2] = wz;
    return ok;
}

bool ViewManager::isOnScreen(const double world[3], int marginPixels, double* depth) {
    double screen[3];
    if (!worldToScreen(world, screen))
        return false;
    const int w = windowWidth(), h = windowHeight();
    const bool on = -marginPixels <= screen[0] && screen[0] < w + marginPixels &&
                    -marginPixels <= screen[1] && screen[1] < h + marginPixels;
    if (on && depth)
        *depth = screen[2];
    return on;
}

bool ViewManager::viewInfoAvailable(bool refresh) {
    if (viewInfoValid)
        return true;
    if (!refresh)
        return false;
    updateViewInfo();
    return true;
}

const double* ViewManager::getProjectionMatrix(bool refresh) {
    return viewInfoAvailable(refresh) ? projectionMatrix : nullptr;
}

const double* ViewManager::getModelviewMatrix(bool refresh) {
    return viewInfoAvailable(refresh) ? modelviewMatrix : nullptr;
}

const int* ViewManager::getViewport(bool refresh) {
    return viewInfoAvailable(refresh) ? viewport : nullptr;
}

double ViewManager::getEyeToScreenDistance() {
    if (!viewInfoValid)
        updateViewInfo();
    return eyeToScreenWorld;
}

double ViewManager::getScreenToCenterDistance() {
    if (!viewInfoValid)
        updateViewInfo();
    return centreBehindScreen / viewScale();
}

double ViewManager::getEyeDistance() {
    if (!viewInfoValid)
        updateViewInfo();
    return eyeDistance / viewScale();
}

double ViewManager::getPixelSize() {
    if (!viewInfoValid)
        updateViewInfo();
    return pixelSize;
}

const double* ViewManager::getPosition() {
    if (!positionCached) {
        if (PosableStateBase* pose = getPosableState())
            if (const double* xyz = pose->getPosition(CURRENT_POSITION))
                for (int i = 0; i < 3; ++i)
                    position[i] = xyz[i];
        positionCached = true;
    }
    return position;
}

bool ViewManager::computeEyepoint() {
    if (!viewInfoValid)
        updateViewInfo();
    const int w = windowWidth(), h = windowHeight();
    if (w <= 0 || h <= 0)
        return eyepointKnown;  // a window without pixels keeps the last one
    double p[3];
    std::copy(getPosition(), getPosition() + 3, p);
    // The middle of the screen itself, wherever the near plane lies: of
    // the eye's own half, side by side.
    double screen[3] = {viewport[0] + viewport[2] / 2.0, viewport[3] / 2.0, screenDepth(0.0)};
    double c[3];
    if (!screenToWorld(screen, c))
        return false;
    std::copy(c, c + 3, screenCentre);
    const double e = getHeightExaggeration();
    const double dist = std::sqrt((c[0] - p[0]) * (c[0] - p[0]) + (c[1] - p[1]) * (c[1] - p[1]) +
                                  (e * (c[2] - p[2])) * (e * (c[2] - p[2])));
    const double k = eyeDistance / dist / viewScale();
    double eye[3];
    for (int i = 0; i < 3; ++i)
        eye[i] = p[i] + k * (c[i] - p[i]);
    if (!allFinite(eye, 3))
        return false;
    std::copy(eye, eye + 3, eyepoint);
    eyepointValid = true;
    eyepointKnown = true;
    return true;
}

const double* ViewManager::getScreenCenter() {
    if (!eyepointValid && !computeEyepoint())
        return nullptr;
    return screenCentre;
}

const double* ViewManager::getEyepoint() {
    if (!eyepointValid && !computeEyepoint())
        return nullptr;
    return eyepoint;
}

double ViewManager::getPixelSizeAt(const double point[3]) {
    if (perspective != 1)
        return pixelSize;
    if (!eyepointValid)
        computeEyepoint();
    double d = 0;
    for (int i = 0; i < 3; ++i)
        d += (screenCentre[i] - eyepoint[i]) * (point[i] - eyepoint[i]);
    if (eyeToScreenWorld == 0)
        return pixelSize;
    return d / (eyeToScreenWorld * eyeToScreenWorld) * pixelSize;
}

// ---------------------------------------------------------------------------
// Frustum

void ViewManager::computeFrustum() {
    const int* vp = getViewport(true);
    const double w = vp[2], h = vp[3];
    const double rightEyeShift =
        flagOn(sideBySideFlag) && (eyeCode == GL_FRONT_RIGHT || eyeCode == GL_BACK_RIGHT) ? w : 0;
    for (int xi = 0; xi < 2; ++xi)
        for (int yi = 0; yi < 2; ++yi)
            for (int di = 0; di < 2; ++di) {
                double screen[3] = {xi * w + rightEyeShift, yi ? 0 : h, static_cast<double>(di)};
                screenToWorld(screen, frustumCorners[4 * xi + 2 * yi + di]);
            }
    for (int i = 0; i < 3; ++i)
        frustumMin[i] = frustumMax[i] = frustumCorners[0][i];
    for (int k = 1; k < 8; ++k)
        for (int i = 0; i < 3; ++i) {
            frustumMin[i] = std::min(frustumMin[i], frustumCorners[k][i]);
            frustumMax[i] = std::max(frustumMax[i], frustumCorners[k][i]);
        }
    const auto x = [this](int k) { return frustumCorners[k][0]; };
    const auto y = [this](int k) { return frustumCorners[k][1]; };
    bottomArea = (y(1) - y(5)) * x(0) + (y(0) - y(1)) * x(5) + (y(5) - y(0)) * x(1);
    topArea = (y(3) - y(2)) * x(6) + (y(2) - y(6)) * x(3) + (y(6) - y(3)) * x(2);
    frustumValid = true;
}

const double* ViewManager::getFrustumCorner(int index) {
    if (!frustumValid)
        computeFrustum();
    return frustumCorners[std::clamp(index, 0, 7)];
}

double ViewManager::getBottomFrustumArea() {
    if (!frustumValid)
        computeFrustum();
    return bottomArea;
}

double ViewManager::getTopFrustumArea() {
    if (!frustumValid)
        computeFrustum();
    return topArea;
}

FrustumSlice* ViewManager::sliceFrustum(double zLow, double zHigh, double epsilon,
                                        FrustumSlice* slice) {
    if (!slice) {
        if (!spareSlice)
            spareSlice = new FrustumSlice;
        slice = spareSlice;
    }
    if (!frustumValid)
        computeFrustum();
    if (zLow > frustumMax[2] || zHigh < frustumMin[2])
        return nullptr;
    if (slice == spareSlice)
        spareSlice = nullptr;  // the caller owns it now

    slice->twoPlanes = zLow != zHigh;
    slice->zLow = zLow;
    slice->zHigh = zHigh;
    slice->perspective = static_cast<unsigned char>(perspective);
    if (slice->twoPlanes && zLow < frustumMin[2] && zHigh > frustumMax[2]) {
        slice->minX = frustumMin[0];
        slice->maxX = frustumMax[0];
        slice->minY = frustumMin[1];
        slice->maxY = frustumMax[1];
        slice->wholeFrustum = 1;
        return slice;
    }
    slice->wholeFrustum = 0;
    const double undefined = std::numeric_limits<double>::quiet_NaN();
    double minX = undefined, maxX = undefined, minY = undefined, maxY = undefined;
    const auto extend = [&](double x, double y) {
        if (std::isnan(minX) || x < minX) minX = x;
        if (std::isnan(maxX) || x > maxX) maxX = x;
        if (std::isnan(minY) || y < minY) minY = y;
        if (std::isnan(maxY) || y > maxY) maxY = y;
    };
    const int planes = slice->twoPlanes ? 2 : 1;
    for (int plane = 0; plane < planes; ++plane) {
        const double z = plane == 0 ? zLow : zHigh;
        int k = 0;
        for (int i = 0; i < 7; ++i)
            for (int b = 1; b <= 4; b <<= 1) {
                if (i & b)
                    continue;
                const double* first = frustumCorners[i];
                const double* second = frustumCorners[i | b];
                const double dz = second[2] - first[2];
                if (-epsilon < dz && dz < epsilon) {
                    slice->valid[plane][k] = 0;
                    continue;
                }
                const double t = (z - first[2]) / dz;
                if (t < 0 || t > 1) {
                    slice->valid[plane][k] = 0;
                    continue;
                }
                const double px = first[0] + t * (second[0] - first[0]);
                const double py = first[1] + t * (second[1] - first[1]);
                slice->points[plane][k][0] = px;
                slice->points[plane][k][1] = py;
                slice->valid[plane][k] = 1;
                extend(px, py);
                ++k;
            }
    }
    if (slice->twoPlanes)
        for (const double* corner : frustumCorners)
            if (zLow <= corner[2] && corner[2] <= zHigh)
                extend(corner[0], corner[1]);
    slice->minX = minX;
    slice->maxX = maxX;
    slice->minY = minY;
    slice->maxY = maxY;
    return slice;
}

// ---------------------------------------------------------------------------
// Locks and views

void ViewManager::lockTo(PosableStateUser* object, int mask) {
    PosableStateLock* lock = objectLock.get();
    PosableStateBase* p = object ? object->getPosableState() : nullptr;
    if (!lock || !p || p == getPosableState())
        return;
    resetLock();
    lock->addPosable(p);
    if (!lock->getTarget(0))
        lock->addPosable(getPosableState());
    std::uint32_t bits = static_cast<std::uint32_t>(mask);
    if (mask == -1)
        bits = p->getAngles(CURRENT_ANGLES) ? LOCK_WITH_ORIENTATION : LOCK_WITHOUT_ORIENTATION;
    lock->setLock(bits, nullptr);
}

void ViewManager::resetLock() {
    PosableStateLock* lock = objectLock.get();
    if (!lock)
        return;
    lock->releaseLock(RELEASED_LOCK_BITS);
    // Only the object goes: a null posable would take the view out too.
    if (PosableStateBase* object = lock->getOwner(0))
        lock->removePosable(object);
}

PosableStateBase* ViewManager::getLockedPosable() {
    PosableStateLock* lock = objectLock.get();
    return lock ? lock->getOwner(0) : nullptr;
}

void ViewManager::setParentView(ViewManager* parentView) {
    if (PosableStateLock* lock = parentLock.get())
        if (parentView && parentView->getPosableState())
            lock->addPosable(parentView->getPosableState());
}

void ViewManager::lockToParentBits(int bits) {
    if (PosableStateLock* lock = parentLock.get())
        lock->setLock(static_cast<std::uint32_t>(bits), nullptr);
}

void ViewManager::unlockFromParentBits(int bits) {
    if (PosableStateLock* lock = parentLock.get())
        lock->releaseLock(static_cast<std::uint32_t>(bits));
}

int ViewManager::parentLockState() {
    PosableStateLock* lock = parentLock.get();
    return lock ? static_cast<int>(lock->getMask(BOTH_DIRECTIONS, 0)) : 0;
}

void ViewManager::followParent(int mask) {
    PosableStateLock* lock = parentLock.get();
    if (!lock)
        return;
    const std::uint32_t bits = static_cast<std::uint32_t>(mask);
    if (bits & PosableStateLock::OWNER_DRIVES) {
        lock->propagate(getPosableState(), bits, true);
    } else if (window && window->getParent() && window->getParent()->getViewManager()) {
        lock->propagate(window->getParent()->getViewManager()->getPosableState(), bits, true);
    }
    if ((lock = parentLock.get()))
        lock->setLock(lock->getMask(BOTH_DIRECTIONS, 0), nullptr);
}

void ViewManager::reset() {
    if (PosableStateBase* pose = getPosableState())
        pose->resetValues(0xffffff);
    matricesSaved = 0;
    eyeCode = GL_BACK;
    readBuffer = GL_FRONT;
    if (PosableStateLock* lock = parentLock.get()) {
        lock->clearLock();
        lock->setLock(BOTH_DIRECTIONS, nullptr);
    }
    resetLock();
}

ViewManager* ViewManager::copyView(const ViewManager* other) {
    if (!other || other == this)
        return this;
    PosableStateBase* pose = getPosableState();
    PosableStateBase* source = other->getPosableState();
    if (pose && source) {
        if (const double* xyz = source->getPosition(CURRENT_POSITION))
            pose->setPosition(xyz, CURRENT_POSITION);
        if (const Orientation* orientation = source->getOrientation(CURRENT_ANGLES))
            pose->setOrientation(*orientation, CURRENT_ANGLES);
        pose->setScale(source->getScale(CURRENT_SCALE), CURRENT_SCALE);
    }
    eyeCode = GL_BACK;
    readBuffer = GL_FRONT;
    return this;
}

// ---------------------------------------------------------------------------
// Notifications

int ViewManager::HandleInput(int type, Event*) {
    if (type == getSpaceWarpedEventType())
        invalidateViewInfo();
    return 0;
}

void ViewManager::posableChanged(PosableStateBase* posable, std::uint32_t mask) {
    if (mask & PoseMask::POSITION)
        positionCached = false;

    PosableStateBase* pose = getPosableState();
    if (maxHeadingChange >= 0 && (mask & HEADING_BITS) && pose) {
        const double* angles = pose->getAngles(CURRENT_HEADING);
        double heading = angles ? angles[1] : lastHeading;
        const double step = heading - lastHeading;
        bool limited = true;
        if (step > maxHeadingChange)
            heading = lastHeading + maxHeadingChange;
        else if (step < -maxHeadingChange)
            heading = lastHeading - maxHeadingChange;
        else
            limited = false;
        if (limited) {
            const float savedLimit = maxHeadingChange;
            maxHeadingChange = HEADING_WRITE_BACK;
            pose->setPitchHeading(0.0, heading, CURRENT_HEADING);
            maxHeadingChange = savedLimit;
        }
        lastHeading = static_cast<float>(heading);
    }
    // The write-back's own notification: the outer one reports.
    if (maxHeadingChange == HEADING_WRITE_BACK)
        return;

    if (mask & VIEW_BITS) {
        viewInfoValid = false;
        eyepointValid = false;
        frustumValid = false;
    }
    if (window && constructed)
        window->getMediator()->trigger(getViewChangedEventType(),
                                       static_cast<Interactor*>(this), mask);
}

void ViewManager::posableFreezeChanged(PosableStateBase* posable, bool frozen) {
    if (!window || !constructed)
        return;
    window->boostPriority();
    if (!frozen && posable == getPosableState()) {
        window->restorePriority();
        window->getMediator()->trigger(getViewStabilizedEventType(),
                                       static_cast<Interactor*>(this), 0);
    }
}

void ViewManager::posableReplaced(PosableStateBase*, PosableStateBase*) {
    positionCached = false;
    if (anchor)
        anchor->refreshPose();
    if (window)
        window->refreshPoseState();
}

// ---------------------------------------------------------------------------
// The anchor

void ViewManager::showAnchor(bool on) {
    if (anchor)
        anchor->setShown(on);
}

void ViewManager::setAnchorMode(bool minimised) {
    if (anchor)
        anchor->setMinimised(minimised);
}

void ViewManager::drawAnchor(Window3D* host) {
    if (anchor && host)
        anchor->draw(host);
}

void ViewManager::updateAnchor() {
    if (anchor)
        anchor->updateSwitch();
}

void ViewManager::removeAnchorFrom(Window3D* host) {
    if (!anchor || !host || !host->getMediator())
        return;
    host->getMediator()->remove(anchor, -1);
}
