/*
 * Shows one window's view inside another: its centre, its eye point, the volume it sees, a
 * flagpole, and tethers to a sub-window. draw works out these points relative to the host's view
 * position and stores them; the helpers and DrawForPick reuse them, so draw has to run before a
 * pick. A press on the shape makes picked push the anchor on the host's mediator and freeze the
 * pose. HandleInput then moves the pose with the pointer until the release or a break reaches
 * endDrag, which undoes the freeze and turns picking back on.
 */
#include "interactors/WindowAnchor.h"

#include <algorithm>
#include <cmath>

#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "interactors/PickInteractor.h"

// After the engine's headers: X11's macros would clash with them.
#include <GL/glew.h>

int WindowAnchor::anchorSwitch = 0;

namespace {

constexpr std::uint32_t ANCHOR_POSITION = 0x803f00;
constexpr std::uint32_t ANCHOR_ANGLES = 0xbf0000;
constexpr std::uint32_t ANCHOR_SCALE = 0x80003f;
// The attribute bits of a lock mask, without its direction bits.
constexpr int LOCK_ATTRIBUTES = 0x0F3F3F3F;

void vertex(const float p[3]) { glVertex3f(p[0], p[1], p[2]); }

// Whether the window shows the point, between its near and far planes;
// where on its screen, with the depth, when it does.
bool shownAt(Window3D* window, const double world[3], double screen[3]) {
    ViewManager* view = window->getViewManager();
    return view && window->makeCurrent() && view->worldToScreen(world, screen) &&
           std::isfinite(screen[2]) && screen[2] >= 0.0 && screen[2] <= 1.0;
}

}  // namespace

// Puts the pose's centre under the pointer without changing its depth: the centre is projected,
// its x and y are replaced by the pointer's, and the result is projected back. False when there is
// no centre or view, no current context, or the window does not show the centre.
bool WindowAnchor::atPointerDepth(Window3D* where, Event* event, double world[3]) const {
    const double* centre = pose ? pose->getPosition(ANCHOR_POSITION) : nullptr;
    ViewManager* drawn = where->getViewManager();
    if (!centre || !drawn || !where->makeCurrent())
        return false;
    // The centre's depth in the eye of the pointer's half, and only a
    // depth the window shows: outside it the unprojection would read the
    // depth buffer instead.
    drawn->takeEyeAt(event->x);
    double screen[3];
    if (!shownAt(where, centre, screen))
        return false;
    screen[0] = event->x;
    screen[1] = event->y;
    return drawn->screenToWorld(screen, world);
}

WindowAnchor::WindowAnchor(ViewManager* view, Window3D* window)
    : Interactor("proxy", 1), Pickable(PICK_PRESS | PICK_TYPE_SPECIFIC), window(window),
      view(view) {
    refreshPose();
}

WindowAnchor::~WindowAnchor() {
    // Destroyed mid-drag: nothing else would turn picking back on.
    if (dragging || dragView)
        PickInteractor::pickingEnabled = true;
    // frozen records that this anchor took the freeze, so a freeze held by something else is not
    // given back here.
    if (frozen && pose)
        pose->freeze(false);
}

ViewManager* WindowAnchor::getDragView() const {
    Window3D* where = dragView.get();
    return where ? where->getViewManager() : nullptr;
}

void WindowAnchor::refreshPose() {
    PosableStateBase* fresh = view ? view->getPosableState() : nullptr;
    // A frozen pose that goes is not thawed through the new one.
    if (fresh != pose)
        frozen = false;
    pose = fresh;
}

// ---------------------------------------------------------------------------
// Accessors

int WindowAnchor::proxyShow(int value) {
    // Values of -2 and below only read the setting. -1 is stored and, being non-zero, counts as
    // shown.
    if (value > -2)
        proxyMode = value;
    return proxyMode;
}

int WindowAnchor::proxyPick(int value) {
    // Only the low byte counts: -1 turns picking on, 256 turns it off.
    if (value > -2)
        pickOn = (value & 0xFF) != 0;
    return pickOn ? 1 : 0;
}

float WindowAnchor::proxyStrength(float value) {
    if (value >= 0.0f)
        proxyAlpha = value;
    return proxyAlpha;
}

float WindowAnchor::proxyLinewidth(float value) {
    if (value >= 0.0f)
        lineWidth = value;
    return lineWidth;
}

int WindowAnchor::tethersShow(int value) {
    // Kept as a byte, so -1 becomes 255, which draw takes as tethers during a drag only; 1 shows
    // them outside drags too.
    if (value > -2)
        tethersMode = static_cast<unsigned char>(value & 0xFF);
    return tethersMode;
}

float WindowAnchor::tethersStrength(float value) {
    if (value >= 0.0f)
        tethersAlpha = value;
    return tethersAlpha;
}

int WindowAnchor::flagpoleShow(int value) {
    if (value > -2)
        flagpoleOn = (value & 0xFF) != 0;
    return flagpoleOn ? 1 : 0;
}

float WindowAnchor::flagpoleStrength(float value) {
    if (value >= 0.0f)
        flagpoleAlpha = value;
    return flagpoleAlpha;
}

int WindowAnchor::eyepointShow(int value) {
    if (value > -2)
        eyepointOn = (value & 0xFF) != 0;
    return eyepointOn ? 1 : 0;
}

int WindowAnchor::centerShow(int value) {
    if (value > -2)
        centreOn = (value & 0xFF) != 0;
    return centreOn ? 1 : 0;
}

float WindowAnchor::centerStrength(float value) {
    if (value >= 0.0f)
        centreAlpha = value;
    return centreAlpha;
}

// ---------------------------------------------------------------------------
// Geometry

float WindowAnchor::farLayerStep(double own, double host) {
    const float ratio = static_cast<float>(own / host);
    // Below a ratio of 5 the step is linear: 2 gives 0.1628. From 5 on it grows as the log of the
    // log, 10 giving about 0.375. The two forms meet near 0.257 at 5, so the far layer does not
    // jump while zooming.
    if (5.0 * host > own)
        return ratio * 0.0314f + 0.1f;
    return static_cast<float>(std::log(std::log(ratio)) * 0.33 + 0.1);
}

// Splits the plane along the rectangle's diagonals to find the side that faces the point. For a
// 100 by 50 rectangle at (0, 0) and the point (200, 25), dx is 150 and dy is 0: both tests hold
// and give (100, 0) and (100, 50), the right side. w must not be 0, as the slope divides by it.
void WindowAnchor::tetherCorners(int x, int y, int w, int h, double px, double py, int a[2],
                                 int b[2]) {
    const double dx = px - x - w / 2.0;
    const double dy = py - y - h / 2.0;
    // The two corners on the side of the rectangle facing the point.
    if (dy <= h * dx / w) {
        a[0] = x + w;
        a[1] = y;
    } else {
        a[0] = x;
        a[1] = y + h;
    }
    if (-h * dx / w <= dy) {
        b[0] = x + w;
        b[1] = y + h;
    } else {
        b[0] = x;
        b[1] = y;
    }
}

int WindowAnchor::draw(Window3D* host) {
    Window3D* anchored = window.get();
    if (!shown || !host || !anchored || !view || !pose)
        return 1;
    ViewManager* hostView = host->getViewManager();
    PosableStateBase* hostPose = hostView ? hostView->getPosableState() : nullptr;
    if (!hostPose)
        return 1;
    const double* hpRead = hostPose->getPosition(ANCHOR_POSITION);
    const double hp[3] = {hpRead ? hpRead[0] : 0.0, hpRead ? hpRead[1] : 0.0,
                          hpRead ? hpRead[2] : 0.0};
    const float hs = static_cast<float>(hostPose->getScale(ANCHOR_SCALE));

    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    ownScale = pose->getScale(ANCHOR_SCALE);
    const int* ownViewport = view->getViewport(true);
    const double w = ownViewport ? ownViewport[2] : anchored->getWidth();
    const double h = ownViewport ? ownViewport[3] : anchored->getHeight();
    const double* eyeRead = view->getEyepoint();
    hasEyepoint = eyeRead != nullptr;
    double eyeWorld[3] = {0, 0, 0};
    if (eyeRead)
        std::copy(eyeRead, eyeRead + 3, eyeWorld);
    const double* positionRead = view->getPosition();
    hasPosition = positionRead != nullptr;
    if (positionRead)
        std::copy(positionRead, positionRead + 3, position);
    // Height 0 of the world, relative to the host's view position.
    groundZ = static_cast<float>(-hp[2]);
    for (int i = 0; i < 3; ++i) {
        // Subtracted as doubles before narrowing, which keeps detail far from the origin:
        // 100000000.25 less 100000000 leaves 0.25, which a float of the first number could not
        // hold.
        centre[i] = static_cast<float>(position[i] - hp[i]);
        if (hasEyepoint)
            eye[i] = static_cast<float>(eyeWorld[i] - hp[i]);
    }

    // The volume, eye and centre are drawn only where the host's scale is below the anchored
    // view's.
    const bool near = hs < ownScale;
    if (near && !minimised) {
        const float step = farLayerStep(ownScale, hs);
        double ownDepth[3] = {0, 0, 0};
        view->worldToScreen(position, ownDepth);
        // Depths as they run beyond the screen, wherever the view's near
        // plane lies.
        const double onScreen = view->screenDepth(0.0);
        // Mode 3 asks for a set depth; otherwise the far layer lies behind the centre by the step,
        // scaled to the range beyond the screen. With the centre at 0.5, onScreen 0 and a step of
        // 0.1628, it is 0.6628.
        double farDepth = proxyMode == 3 ? view->screenDepth(0.98)
                                         : ownDepth[2] + step * (1.0 - onScreen);
        farDepth = std::min(farDepth, 1.0);
        const double corners[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
        // Each layer is a 3 by 3 grid numbered row by row: 0, 2, 6 and 8 are the corners, and the
        // entries between them are filled in afterwards as midpoints.
        const int cornerIndex[4] = {0, 2, 6, 8};
        for (int layer = 0; layer < 2; ++layer) {
            const double depth = layer == 0 ? onScreen : farDepth;
            for (int c = 0; c < 4; ++c) {
                double screen[3] = {corners[c][0], corners[c][1], depth};
                double world[3] = {0, 0, 0};
                if (!view->screenToWorld(screen, world))
                    continue;
                for (int k = 0; k < 3; ++k)
                    grid[layer][cornerIndex[c]][k] = static_cast<float>(world[k] - hp[k]);
            }
            float (*g)[3] = grid[layer];
            for (int k = 0; k < 3; ++k) {
                g[1][k] = (g[0][k] + g[2][k]) / 2;
                g[3][k] = (g[0][k] + g[6][k]) / 2;
                g[5][k] = (g[2][k] + g[8][k]) / 2;
                g[4][k] = (g[0][k] + g[8][k]) / 2;
                g[7][k] = (g[6][k] + g[8][k]) / 2;
            }
        }
    }

    // Tethers run from the sub-window's rectangle in the host.
    const bool sub = anchored->isSubwindow();
    float tetherA[3] = {0, 0, 0}, tetherB[3] = {0, 0, 0};
    bool tethersReady = false;
    const int reportedW = sub ? anchored->getReportedWidth() : 0;
    const int reportedH = sub ? anchored->getReportedHeight() : 0;
    // tetherCorners divides by the width, so an empty rectangle must not reach it.
    if (sub && reportedW > 0 && reportedH > 0) {
        double projected[3] = {0, 0, 0};
        if (hostView->worldToScreen(position, projected)) {
            int a[2], b[2];
            tetherCorners(anchored->getOffsetX(0), anchored->getOffsetY(0), reportedW, reportedH,
                          projected[0], projected[1], a, b);
            const double depth = hostView->screenDepth(0.01);
            double sa[3] = {static_cast<double>(a[0]), static_cast<double>(a[1]), depth};
            double sb[3] = {static_cast<double>(b[0]), static_cast<double>(b[1]), depth};
            tethersReady = hostView->unproject(sa, tetherA) && hostView->unproject(sb, tetherB);
        }
    }

    // The eye marker is opaque, so it is drawn while depth writes are still on.
    if (near && proxyMode != 0 && !minimised && eyepointOn) {
        glLineWidth(lineWidth);
        drawEyepoint();
    }
    // From here on the shapes are blended and leave the depth buffer alone, so an earlier one does
    // not hide a later one.
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (near && !minimised && centreOn)
        drawCentre();
    if (tethersReady && anchored->isShown() && (tethersMode == 1 || (tethersMode && dragView))) {
        const float widths[2] = {4.0f, 2.0f};
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 0)
                glColor4f(0.5f, 0.5f, 0.5f, tethersAlpha);
            else
                glColor4f(1.0f, 1.0f, 1.0f, tethersAlpha * 1.25f);
            glLineWidth(widths[pass]);
            glBegin(GL_LINE_STRIP);
            vertex(tetherA);
            vertex(centre);
            vertex(tetherB);
            glEnd();
        }
    }
    drawFlagpole(host, false);
    // drawFlagpole can leave its own colour set, so the proxy's is set after it.
    glColor4f(1.0f, 1.0f, 1.0f, proxyAlpha);
    if (near && proxyMode != 0 && !minimised) {
        // Mode 3 draws just a triangle from the eye to the two upper far corners, first as a thin
        // line and then as a wide faint one: with lineWidth 2, the widths are 2 and 4.
        if (proxyMode == 3) {
            if (hasEyepoint) {
                const float* f0 = grid[1][0];
                const float* f2 = grid[1][2];
                glLineWidth(lineWidth / 2 + 1);
                glColor4f(0.5f, 0.5f, 0.3f, 0.8f);
                for (int pass = 0; pass < 2; ++pass) {
                    glBegin(GL_LINE_STRIP);
                    vertex(f0);
                    vertex(eye);
                    vertex(f2);
                    vertex(f0);
                    glEnd();
                    glLineWidth(lineWidth + 2);
                    glColor4f(0.9f, 0.8f, 0.4f, 0.3f);
                }
            }
        } else {
            const int planes = anchored->enableClipPlanes();
            drawProxy(planes);
            anchored->disableClipPlanes();
        }
    }
    glDepthMask(GL_TRUE);
    // Blending stays enabled, but one and zero make new pixels replace old ones, as if it were
    // off.
    glBlendFunc(GL_ONE, GL_ZERO);
    glLineWidth(1.0f);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    return 1;
}

void WindowAnchor::drawProxy(int planes) {
    if (!hasEyepoint)
        return;
    glColor4f(1.0f, 1.0f, 1.0f, proxyAlpha);
    const float(*f)[3] = grid[1];
    const float(*n)[3] = grid[0];
    auto triangle = [this](const float* a, const float* b) {
        vertex(eye);
        vertex(a);
        vertex(b);
    };
    // In perspective the volume is a pyramid, so a face is a triangle from the eye to two points
    // of the far layer. Without perspective the sides run parallel, and a face is a quad between
    // the far and near layers.
    if (view && view->getPerspective()) {
        glBegin(GL_TRIANGLES);
        // Non-zero planes draw the four sides and the level middle plane. Zero draws only middle
        // planes: the upper half of the upright one at full strength, then the level one and the
        // lower half fainter, an alpha of 0.8 becoming 0.5.
        if (planes != 0) {
            triangle(f[0], f[2]);
            triangle(f[0], f[6]);
            triangle(f[3], f[5]);
            triangle(f[2], f[8]);
            triangle(f[6], f[8]);
        } else {
            triangle(f[1], f[4]);
            glColor4f(1.0f, 1.0f, 1.0f, proxyAlpha * 0.625f);
            triangle(f[3], f[5]);
            triangle(f[7], f[4]);
        }
        glEnd();
        return;
    }
    auto quad = [f, n](int a, int b) {
        vertex(f[a]);
        vertex(f[b]);
        vertex(n[b]);
        vertex(n[a]);
    };
    glBegin(GL_QUADS);
    // Mode 2 leaves out the sides and keeps the middle plane.
    if (proxyMode != 2) {
        quad(0, 2);
        quad(6, 8);
        quad(0, 6);
        quad(2, 8);
    }
    quad(3, 5);
    glEnd();
}

void WindowAnchor::drawEyepoint() {
    if (!hasEyepoint || !pose)
        return;
    // Half the cube's side: 0.04 at scale 0.5. Dividing by the scale keeps the marker in
    // proportion to what the anchored view shows.
    const float a = static_cast<float>(0.02 / pose->getScale(ANCHOR_SCALE));
    const double* angles = pose->getAngles(ANCHOR_ANGLES);
    const double pitch = angles ? angles[0] : 0.0;
    const double heading = angles ? angles[1] : 0.0;
    glPushMatrix();
    glTranslatef(eye[0], eye[1], eye[2]);
    // The rotation given last acts on the vertices first, so the cube is pitched about its own x
    // axis and then turned to its heading.
    glRotated(-heading, 0, 0, 1);
    glRotated(-pitch, 1, 0, 0);
    for (int pass = 0; pass < 2; ++pass) {
        glPolygonMode(GL_FRONT_AND_BACK, pass == 0 ? GL_LINE : GL_FILL);
        if (pass == 0)
            glColor4f(0, 0, 0, 1);
        else
            glColor4f(1, 1, 0.5f, 1);
        glBegin(GL_QUADS);
        for (float c : {-a, a}) {
            glVertex3f(-a, -a, c), glVertex3f(a, -a, c), glVertex3f(a, a, c), glVertex3f(-a, a, c);
            glVertex3f(-a, c, -a), glVertex3f(a, c, -a), glVertex3f(a, c, a), glVertex3f(-a, c, a);
            glVertex3f(c, -a, -a), glVertex3f(c, a, -a), glVertex3f(c, a, a), glVertex3f(c, -a, a);
        }
        glEnd();
    }
    glPopMatrix();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // Drawn after the pop, so the points are relative to the host's view and not to the cube: a
    // vertical line from the eye to world height 0, which shows how high the eye is.
    glColor4f(1, 1, 0.5f, 1);
    glBegin(GL_LINES);
    glVertex3f(eye[0], eye[1], eye[2]);
    glVertex3f(eye[0], eye[1], groundZ);
    glEnd();
}

void WindowAnchor::drawCentre() {
    if (!hasPosition || !pose)
        return;
    // ownScale is the one the last draw stored. At scale 0.5 each arm is 0.26 long.
    const float a = static_cast<float>(0.13 / ownScale);
    const double* angles = pose->getAngles(ANCHOR_ANGLES);
    const double heading = angles ? angles[1] : 0.0;
    glPushMatrix();
    glTranslatef(centre[0], centre[1], centre[2]);
    // Only the heading is applied, so one bar of the cross stays upright when the view pitches.
    glRotated(-heading, 0, 0, 1);
    glLineWidth(2.0f);
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 0)
            glColor4f(0.5f, 0.5f, 0.5f, centreAlpha * 0.8f);
        else
            glColor4f(1, 1, 1, centreAlpha);
        glBegin(GL_LINES);
        glVertex3f(0, 0, a);
        glVertex3f(0, 0, -a);
        glVertex3f(a, 0, 0);
        glVertex3f(-a, 0, 0);
        glEnd();
    }
    glPopMatrix();
}

// Sized in the host's screen pixels, so the flag looks the same at any zoom. Drawing switches to a
// pixel projection and back; a pick keeps the current projection and unprojects a rectangle into
// the scene instead.
void WindowAnchor::drawFlagpole(Window3D* host, bool forPick) {
    ViewManager* hostView = host ? host->getViewManager() : nullptr;
    if (!hostView || !hasPosition)
        return;
    double screen[3] = {0, 0, 0};
    if (!hostView->worldToScreen(position, screen))
        return;
    const double x = screen[0], y = screen[1], z = screen[2];
    glColor4f(1, 1, 1, flagpoleAlpha);
    glLineWidth(2.0f);
    if (forPick) {
        // One rectangle of 7 by 47 pixels covers both the centre box and the flag: screen y grows
        // downwards, so y - 43.5 is the flag's top.
        double sa[3] = {x - 3.5, y + 3.5, z};
        double sb[3] = {x + 3.5, y - 43.5, z};
        float a[3], b[3];
        if (!hostView->unproject(sa, a) || !hostView->unproject(sb, b))
            return;
        glBegin(GL_QUADS);
        glVertex3f(a[0], a[1], a[2]);
        glVertex3f(a[0], b[1], b[2]);
        glVertex3f(b[0], b[1], b[2]);
        glVertex3f(b[0], a[1], a[2]);
        glEnd();
        return;
    }
    const int* viewport = hostView->getViewport(false);
    const double w = viewport ? viewport[2] : host->getWidth();
    const double h = viewport ? viewport[3] : host->getHeight();
    const double yUp = h - y;
    // glOrtho from -1 to 1 negates z, so this value lands on depth z again: 0.25 gives 0.5, which
    // becomes -0.5 and, with the default depth range, 0.25.
    const double depth = 1.0 - 2.0 * z;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    if (flagpoleOn) {
        glBegin(GL_LINES);
        glVertex3d(x, yUp, depth);
        glVertex3d(x, yUp + 36.5, depth);
        glEnd();
        glBegin(GL_LINE_STRIP);
        glVertex3d(x - 3.5, yUp + 43.5, depth);
        glVertex3d(x + 3.5, yUp + 43.5, depth);
        glVertex3d(x - 3.5, yUp + 36.5, depth);
        glVertex3d(x + 3.5, yUp + 36.5, depth);
        glEnd();
    }
    if (centreOn) {
        glBegin(GL_LINE_LOOP);
        glVertex3d(x + 3.5, yUp + 3.5, depth);
        glVertex3d(x + 3.5, yUp - 3.5, depth);
        glVertex3d(x - 3.5, yUp - 3.5, depth);
        glVertex3d(x - 3.5, yUp + 3.5, depth);
        glEnd();
    }
    glFlush();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// ---------------------------------------------------------------------------
// Picking and dragging

void WindowAnchor::DrawForPick(Window3D* host) {
    // Only in a window that draws this anchor: not in its own window.
    if (switchMark == anchorSwitch && shown && pickOn && host != window.get()) {
        // A minimised anchor offers only its flag to the pick; otherwise the cross and, unless the
        // mode is 0, the volume can be hit.
        if (!minimised) {
            drawCentre();
            if (proxyMode != 0)
                drawProxy(0);
        } else {
            drawFlagpole(host, true);
        }
    }
    // Updated on every call, drawn or not, so after anchorSwitch changes the first call draws
    // nothing and the next one can.
    switchMark = anchorSwitch;
}

bool WindowAnchor::picked(uint16_t kind, Event* event, const uint32_t*, int) {
    if (!minimised) {
        Window3D* where =
            event ? asWindow3D(dynamic_cast<ToglWindow*>(event->source.get())) : nullptr;
        // A set dragView means the anchor is already on a mediator, so a second press does not
        // push or freeze again.
        if ((kind & PICK_PRESS) && where && !dragView) {
            dragView = where;
            where->getMediator()->push(this, -1);
            if (pose && !frozen) {
                pose->freeze(true);
                frozen = true;
            }
            // The drag proper starts when HandleInput gets the button's Down.
            dragging = false;
        }
        return false;
    }
    Window3D* anchored = window.get();
    if ((kind & PICK_TYPE_SPECIFIC) && anchored && anchored->isSubwindow()) {
        anchored->setShown(true);
        return true;
    }
    return false;
}

void WindowAnchor::endDrag(bool restorePicking) {
    // Cleared before the thaw, so a call back into endDrag during it would not thaw twice.
    if (frozen && pose) {
        frozen = false;
        pose->freeze(false);
    }
    if (view) {
        // Both calls keep the attribute bits and pass new direction bits. The state is read again
        // for the second, so it builds on what the first left; its 0x03000000 is the value the
        // press gave to unlockFromParentBits.
        view->lockToParentBits((view->parentLockState() & LOCK_ATTRIBUTES) | 0x06000000);
        view->lockToParentBits((view->parentLockState() & LOCK_ATTRIBUTES) | 0x03000000);
    }
    if (restorePicking)
        PickInteractor::pickingEnabled = true;
    dragView = nullptr;
    dragging = false;
}

int WindowAnchor::HandleInput(int type, Event* event) {
    if (type & EventCode::User) {
        if (type != BREAK_EVENT)
            return 0;
        // "break" ends the drag as a release does: picking comes back on.
        endDrag(true);
        return -1;
    }
    if (!event || !(type & EventCode::FromWindow))
        return 0;
    const bool button1 = (type & EventCode::Button1) != 0;
    if (!dragging && button1 && (type & EventCode::Down)) {
        dragging = true;
        // Picking stays off while the pointer drags the centre; endDrag and the destructor turn it
        // on again.
        PickInteractor::pickingEnabled = false;
        double screen[3] = {0, 0, 0};
        ViewManager* drag = getDragView();
        const bool mapped = drag && hasPosition && drag->worldToScreen(position, screen);
        if (view)
            view->unlockFromParentBits(0x03000000);
        // The pointer is sent to the centre's place on the screen, so the first motion does not
        // pull the centre to where the shape was pressed. The limit keeps the casts to int in
        // range, and NaN fails it too.
        if (mapped)
            if (auto* where = dynamic_cast<ToglWindow*>(event->source.get()))
                if (std::fabs(screen[0]) < 1.0e9 && std::fabs(screen[1]) < 1.0e9)
                    where->warpPointer(static_cast<int>(screen[0]),
                                       static_cast<int>(screen[1] + 1));
        return 1;
    }
    // Before the drag has begun, a window event other than the press ends it just as the release
    // does.
    if (!dragging || (button1 && (type & EventCode::Up))) {
        endDrag(true);
        return -1;
    }
    if (type & EventCode::Motion) {
        Window3D* where = asWindow3D(dynamic_cast<ToglWindow*>(event->source.get()));
        if (where && pose) {
            // The point is sought at the height the centre had in the last draw, so this way of
            // dragging moves it level.
            const double* at = where->pointerWorldPosition(position[2], true);
            double kept[3], screen[3];
            // A point at the view's height that the window cannot show
            // (behind its eye while it looks level) would throw the view
            // there: the centre then keeps its depth under the pointer.
            if (!at || !shownAt(where, at, screen))
                at = atPointerDepth(where, event, kept) ? kept : nullptr;
            // Without a usable point the pose keeps its place, and the motion is still consumed.
            if (at) {
                pose->setPosition(at, ANCHOR_POSITION);
                where->setFullRedrawPending();
            }
        }
        return 1;
    }
    // Other events with one of these bits are consumed during a drag, and the rest pass on.
    if (type & 0x7fc0)
        return 1;
    return 0;
}
