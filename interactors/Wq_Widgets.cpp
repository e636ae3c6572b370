/*
 * Draws a navigation widget in a 3-D window (drag handle, scale bars, north arrow and, when
 * switched on, the light control) and turns pointer drags on it into the view's pitch and heading.
 * selectionPick replays draw() with pickPass set to find the part under the pointer, so a visible
 * draw must have stored the projection first. buttonEvent steps a small state machine, while
 * motion just records the pointer; dragStep, which idle events repeat, moves the handle and writes
 * its angles to the pose. A grab freezes the pose; a release without a spin, stopSpin or
 * destruction thaws it.
 */
#include "interactors/Wq_Widgets.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/base/ProgramWide.h"
#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/scene/Scene3D.h"
#include "interactors/LightDirector.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "interactors/ScaleDrag.h"
#include "kelp/Selection.h"
#include "utilities/DottedAddress.h"
#include "wq/DragHandle3D.h"

#include <tcl.h>

// After the engine's headers: X11's macros would clash with them.
#include <GL/glew.h>
#include <GL/glu.h>

// Shared by the widgets of every window and tied in initTcl to Tcl variables of the same names, so
// a menu or script can change them between two draws.
int Wq_Widgets::widgetCompass = 1;
int Wq_Widgets::widgetHScale = 1;
int Wq_Widgets::widgetVScale = 1;
int Wq_Widgets::widgetLighting = 0;
// The pick region's sides in pixels, as gluPickMatrix takes them.
double Wq_Widgets::widgetPickHeight = 1.5;
double Wq_Widgets::widgetPickWidth = 1.5;
int Wq_Widgets::widgetShallow = 0;

namespace {

constexpr std::uint32_t CURRENT_SCALE = PoseMask::CURRENT | PoseMask::SCALE;
constexpr std::uint32_t CURRENT_ANGLES = PoseMask::CURRENT | PoseMask::ORIENTATION;
constexpr float BAR = 11.0f * Wq_Widgets::UNIT;  // a scale bar's half-length
constexpr int SELECT_WORDS = 1000;

// Entry 0 stands for 10^5 metres and the following ones for a tenth of the one before, down to
// 10^-2; decadeLabel's index 5 - e relies on this order.
const char* const decadeLabels[] = {"100km", "10 km", "1 km", "100 m",
                                    "10 m",  "1 m",   ".1 m", ".01 m"};

bool fishtank() { return fishtankVRflag == 1; }

// A pointer coordinate held within a million pixels of the window: drag
// steps subtract them as ints.
int pixel(long v) { return static_cast<int>(std::clamp(v, -1000000L, 1000000L)); }

void grey() { glColor4ub(200, 200, 200, 255); }

// The shallow-angle rule: a view pitched between 5 and 20 degrees draws
// the handle and the arrow as if pitched 20.
bool shallow(float pitch) { return Wq_Widgets::widgetShallow && pitch > 5.0f && pitch <= 20.0f; }

}  // namespace

// The label for 10^e metres: e = 3 picks entry 2, "1 km". Outside -2 to 5 the answer is null.
const char* Wq_Widgets::decadeLabel(int e) {
    return e <= 5 && e >= -2 ? decadeLabels[5 - e] : nullptr;
}

float Wq_Widgets::northArrowWidth(int smallerDimension) {
    return smallerDimension < 601 ? 3.0f : 4.0f;
}

// Needs a current GL context, since reshape reads the viewport. Without a view or window the
// object still works as an empty shell: no light control is made and shown() stays false.
Wq_Widgets::Wq_Widgets(ViewManager* view, float, unsigned short selectButton,
                       unsigned short spinButton, bool small)
    : Interactor("widgets", 1), selectButton(selectButton), spinButton(spinButton), view(view),
      window(view ? view->getWindow() : nullptr),
      viewState(view ? view->getPosableState() : nullptr) {
    if (window) {
        lightDirector = new LightDirector(window, 400.0, 400.0, 0.0);
        if (DottedAddress* node = lightDirector->getAddress())
            if (DottedAddress* own = getAddress())
                node->reparent(own);
    }
    const float size = small ? 34.968f : UNIT;
    handle = new DragHandle3D(0.0f, 11.0f * size, 0.0f, 0.0f, 0.0f, -180.0f, 3.0f * size, true);
    handle->setPickNames(PICK_NAME, 0);
    reshape(-1, -1);
    float pitch, heading, roll;
    viewAngles(pitch, heading, roll);
    // The handle turns opposite to the view, so its heading is the view's negated;
    // setViewFromHandle negates it back.
    handle->setHeading(-heading);
}

// The pose must not stay frozen once its widget is gone. releaseHandling thaws it when nothing
// spins, and the thawView below covers a running spin; both come before the handle is deleted
// because releaseHandling still uses it.
Wq_Widgets::~Wq_Widgets() {
    if (!spinning)
        releaseHandling();
    thawView();
    delete handle;
    delete lightDirector;
}

// Answers 1 without a target, otherwise the results of the links or-ed together, so one failing
// link shows in the answer while the others are still attempted.
int Wq_Widgets::initTcl(ToglWindow* target) {
    if (!target)
        return 1;
    evalTclWords({"addOption", "Widget Options", "cascade", "", "widgets"});
    const std::array<std::array<const char*, 2>, 5> checks = {{
        {" Compass", "widgetCompass"},
        {" Horizontal Scale", "widgetHScale"},
        {" Vertical Scale", "widgetVScale"},
        {" Lighting Control", "widgetLighting"},
        {" Shallow Angle Compensation", "widgetShallow"},
    }};
    for (const auto& check : checks)
        evalTclWords(
            {"addOption", check[0], "checkbutton", "redisplay", check[1], "1", "0", "widgets"});
    int failed = target->linkVar("widgetCompass", &widgetCompass, TCL_LINK_INT, true);
    failed |= target->linkVar("widgetHScale", &widgetHScale, TCL_LINK_INT, true);
    failed |= target->linkVar("widgetVScale", &widgetVScale, TCL_LINK_INT, true);
    failed |= target->linkVar("widgetLighting", &widgetLighting, TCL_LINK_INT, true);
    failed |= target->linkVar("widgetPickHeight", &widgetPickHeight, TCL_LINK_DOUBLE, true);
    failed |= target->linkVar("widgetPickWidth", &widgetPickWidth, TCL_LINK_DOUBLE, true);
    failed |= target->linkVar("widgetShallow", &widgetShallow, TCL_LINK_INT, true);
    return failed;
}

bool Wq_Widgets::shown() const {
    Scene3D* scene = window ? window->getScene() : nullptr;
    return scene && scene->getShowWidgets();
}

// Gives three zeros when there is no state or it answers no angles, so callers need no check of
// their own.
void Wq_Widgets::viewAngles(float& pitch, float& heading, float& roll) const {
    PosableStateBase* state = viewState.get();
    const double* angles = state ? state->getAngles(CURRENT_ANGLES) : nullptr;
    pitch = angles ? static_cast<float>(angles[0]) : 0.0f;
    heading = angles ? static_cast<float>(angles[1]) : 0.0f;
    roll = angles ? static_cast<float>(angles[2]) : 0.0f;
}

// Reads the size from GL's current viewport, and does so when either argument is -1; two real
// sizes change nothing. An empty viewport leaves the aspect at -1, which makes the next draw() try
// again.
void Wq_Widgets::reshape(int width, int height) {
    if (width != -1 && height != -1)
        return;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    aspect = viewport[3] > 0 ? static_cast<float>(viewport[2]) / viewport[3] : -1.0f;
    viewportHeight = viewport[3];
}

// Call when the view gets another posable state. A freeze held on the old state is lifted, as
// later releases would otherwise concern a state the widget no longer drives.
void Wq_Widgets::refreshViewState() {
    PosableStateBase* fresh = view ? view->getPosableState() : nullptr;
    if (fresh != viewState.get())
        thawView();
    viewState = fresh;
}

void Wq_Widgets::resetView() {
    if (PosableStateBase* state = viewState.get())
        state->copyValues(PoseMask::ALL_HOME, PoseMask::ALL_CURRENT);
    float pitch, heading, roll;
    viewAngles(pitch, heading, roll);
    handle->setHeading(-heading);
}

void Wq_Widgets::setViewScale(double s) {
    if (PosableStateBase* state = viewState.get())
        state->setScale(s, CURRENT_SCALE);
}

// Motion events store the pointer without moving the view; this applies the stored position at
// once instead of waiting for the next idle event.
void Wq_Widgets::dragAtPointer() { dragStep(pointerX, pointerY, false); }

void Wq_Widgets::stopSpin() {
    handle->stopDeflection();
    handle->setHighlighted(false);
    thawView();
    spinning = 0;
    if (view)
        view->reset();
}

// Holds at most one freeze: both the grab and the start of a spin come here, and the second call
// returns early, so that a single freeze(false) balances it.
void Wq_Widgets::freezeView() {
    if (frozenView)
        return;
    if (PosableStateBase* state = viewState.get()) {
        frozenView = state;
        state->freeze(true);
    }
}

// Thaws the state that was frozen, which need not be the present viewState. It is forgotten first,
// so a repeated call does nothing.
void Wq_Widgets::thawView() {
    PosableStateBase* state = frozenView.get();
    frozenView.reset();
    if (state)
        state->freeze(false);
}

// ---------------------------------------------------------------------------
// Drawing

void Wq_Widgets::draw() {
    if (!shown())
        return;
    placedLabels.clear();
    // selectionPick multiplies this matrix onto its pick matrix. Storing it during the pick pass
    // would keep the narrowed projection and spoil the following picks.
    if (!pickPass)
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
    if (aspect < 0.0f)
        reshape(-1, -1);
    float pitch, heading, roll;
    viewAngles(pitch, heading, roll);

    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // Widget units are 0.0003 of the eye-space unit; scaleBar divides by the same number, so the
    // two must change together. Roll turns the whole widget, while pitch is applied part by part
    // below.
    glScalef(0.0003f, 0.0003f, 0.0003f);
    glRotatef(roll, 0, 0, 1);
    glDisable(GL_LIGHTING);

    glPushMatrix();
    glRotatef(shallow(pitch) ? 20.0f : pitch, 1, 0, 0);
    handle->draw();  // leaves its two names pushed
    glPopMatrix();

    GLint depthFunction = GL_LESS;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunction);
    // northArrow's two passes depend on GL_LESS; the caller's depth function is put back at the
    // end.
    glDepthFunc(GL_LESS);
    glFlush();
    glLineWidth(1.0f);
    if (fishtank())
        glColor3ub(255, 255, 255);
    else
        grey();

    if (widgetHScale) {
        if (fishtank()) {
            glPushMatrix();
            glRotatef(-45.0f, 1, 0, 0);
            scaleBar(BAR, false, 0.0f);
            glPopMatrix();
        } else {
            scaleBar(BAR, false, 0.0f);
        }
        // Near pitch 90 the vertical bar would be seen end-on, so a second bar is laid in the view
        // plane: 90 + 90 turns it by 180 degrees. In fishtank mode the exact test can be met
        // because setViewFromHandle clamps the pitch to 45; 90 + 45 = 135 then lies in the plane
        // of the bar turned by -45.
        const bool upright = fishtank() ? pitch == 45.0f : (pitch > 85.0f && pitch < 95.0f);
        if (upright) {
            glPushMatrix();
            glRotatef(90.0f, 1, 0, 0);
            glRotatef(pitch, 1, 0, 0);
            scaleBar(BAR, true, fishtank() ? 90.0f : 0.0f);
            glPopMatrix();
        }
    }
    if (widgetVScale && (pitch < 85.0f || pitch > 95.0f)) {
        glPushMatrix();
        glRotatef(pitch, 1, 0, 0);
        scaleBar(BAR, true, 0.0f);
        glPopMatrix();
    }

    // A third name of 0 above the handle's two: hits on the cross and the arrow read as part 0,
    // which selectionPick does not grab.
    kelp::Selection::pushName(0);
    glBegin(GL_LINES);
    glVertex3f(-BAR, 0, 0);
    glVertex3f(BAR, 0, 0);
    glEnd();
    glPushMatrix();
    glRotatef(pitch, 1, 0, 0);
    grey();
    glBegin(GL_LINES);
    glVertex3f(0, BAR, 0);
    glVertex3f(0, -BAR, 0);
    glEnd();
    glPopMatrix();

    glPushMatrix();
    // The arrow lies 90 degrees from the handle's pitch, so the shallow rule's 20 becomes -70
    // here; both places must agree.
    glRotatef(shallow(pitch) ? -70.0f : pitch - 90.0f, 1, 0, 0);
    glTranslatef(0, 0, UNIT * 10.0f);
    if (widgetCompass)
        northArrow(heading);
    glPopMatrix();

    glEnable(GL_LIGHTING);
    glPopMatrix();
    glDepthFunc(static_cast<GLenum>(depthFunction));

    // Drawn after the widget's matrix is popped, so the 0.0003 scale and the roll do not reach it.
    // The pick pass draws it too.
    if (lightDirector) {
        lightDirector->setShown(widgetLighting != 0);
        if (widgetLighting)
            lightDirector->draw(window, pickPass);
    }
}

void Wq_Widgets::northArrow(float heading) {
    static const float segments[][4] = {
        {0, -113, 0, 113},   {-15, 80, 0, 113}, {15, 80, 0, 113},  {-5, 130, -5, 147},
        {-5, 147, 5, 130},   {5, 130, 5, 148},  {113, 0, 97, 0},   {-113, 0, -97, 0},
    };
    const float width = northArrowWidth(window ? window->getMinDimension() : 0);
    glPushMatrix();
    glRotatef(heading, 0, 0, 1);
    // The grey lines go first and thinner, the black ones second at the same depth. With depth
    // testing on, GL_LESS rejects black where grey already lies, leaving a grey core with a black
    // edge: 1 pixel inside 3 in a small window, 2 inside 4 in a larger one.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 0) {
            glLineWidth(width - 2.0f);
            grey();
        } else {
            glLineWidth(width);
            glColor4ub(0, 0, 0, 255);
        }
        glBegin(GL_LINES);
        for (const auto& s : segments) {
            glVertex3f(s[0], s[1], 38.0f);
            glVertex3f(s[2], s[3], 38.0f);
        }
        glEnd();
    }
    glPopMatrix();
    glLineWidth(1.0f);
}

// Draws ticks on both sides of the centre, decade by decade from 100 km down. Worked example:
// scale 0.000003 gives u = 0.01 widget units per metre, so the steps are 1000, 100 and 10 units;
// 100 m would be 1 unit and ends the loop. The 100km and 10 km steps reach 30 units and get
// labels, the 1 km step does not.
void Wq_Widgets::scaleBar(float halfLength, bool vertical, float labelAngle) {
    PosableStateBase* state = viewState.get();
    const double scale = state ? state->getScale(CURRENT_SCALE) : 0.0;
    const double pixel = view ? view->getPixelSize() : 0.0;
    double u = scale / 0.0003;
    double o;
    if (vertical) {
        glPushMatrix();
        glRotatef(-90.0f, 0, 0, 1);
        // The label offset is worked out before u takes the height exaggeration, so stretching the
        // heights does not shift the labels further from their ticks.
        o = fishtank() ? 0.0 : -7.0 * pixel * u;
        u *= view ? view->getHeightExaggeration() : 1.0;
    } else {
        o = 14.0 * pixel * u;
    }
    const float offset = static_cast<float>(o);
    // The third pick name, which tells selectionPick which bar was hit; popped below so that the
    // next bar starts again from the handle's two names.
    kelp::Selection::pushName(vertical ? VSCALE : HSCALE);
    float pitch, heading, roll;
    viewAngles(pitch, heading, roll);
    for (int e = 5; e >= -2; --e) {
        const double s = u * std::pow(10.0, e);
        // Written as a negation so that a NaN scale stops here too. A zero scale, as without a
        // state, draws no ticks, and the minimum step of 3 bounds the tick loop.
        if (!(s >= 3.0))
            break;
        const float step = static_cast<float>(s);
        for (int k = 1; k * s <= halfLength; ++k) {
            const float p = static_cast<float>(k * s);
            float t;
            if (k % 10 == 0) {
                if (e != 5)
                    continue;  // the coarser decade drew this one
                t = 3.0f * step;
            } else if (k % 5 == 0) {
                t = 2.0f * step;
            } else {
                t = 0.4f * step;
            }
            if (k == 1 && s >= 30.0) {
                const char* label = decadeLabel(e);
                if (fishtank()) {
                    if (vertical) {
                        glPushMatrix();
                        glRotatef(90.0f, 1, 0, 0);
                        const float angle = -pitch - 45.0f - labelAngle;
                        ToglWindow::drawStrokeString(1.2f * t, p - offset, 0, label, 0, angle);
                        ToglWindow::drawStrokeString(1.2f * t, -p - offset, 0, label, 0, angle);
                        glPopMatrix();
                    } else {
                        ToglWindow::drawStrokeString(p - offset, 1.2f * t, 0, label, 0, 0.0f);
                        ToglWindow::drawStrokeString(-p - offset, 1.2f * t, 0, label, 0, 0.0f);
                    }
                }
                if (getGuiMode() == 2)
                    grey();
                placeLabel(p - offset, 1.2f * t, label);
                placeLabel(-p - offset, 1.2f * t, label);
            }
            if (!vertical && getGuiMode() == 2)
                glColor4ub(255, 0, 0, 255);
            // The pick pass widens each tick into a comb of five.
            const int copies = pickPass ? 5 : 1;
            glBegin(GL_LINES);
            for (int c = 0; c < copies; ++c) {
                const float shift = pickPass ? -4.0f + 2.0f * c : 0.0f;
                glVertex3f(p + shift, -t, 0);
                glVertex3f(p + shift, t, 0);
                glVertex3f(-p + shift, -t, 0);
                glVertex3f(-p + shift, t, 0);
            }
            glEnd();
        }
    }
    kelp::Selection::popName();
    if (vertical)
        glPopMatrix();
    grey();
}

// Labels keep clear of those already placed in this draw by moving up or down in window pixels.
// With an earlier box from 50 to 64 high, a label at 60 has the higher middle and moves up 7 to
// 67; one at 45 moves down 12 to 33.
void Wq_Widgets::placeLabel(float x, float y, const char* label) {
    // The outlined Helvetica 10 text: a pixel of outline round the glyphs,
    // from 4 below the raster position to 9 above it.
    constexpr int LABEL_FONT = 6;
    constexpr int BELOW = 4;
    constexpr int HEIGHT = 14;
    constexpr int GAP = 2;
    glRasterPos3f(x, y, 0.0f);
    GLboolean valid = GL_FALSE;
    // A clipped raster position has no usable window coordinates, so the label is dropped and
    // reserves no room.
    glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    if (!valid)
        return;
    GLfloat at[4] = {0, 0, 0, 0};
    glGetFloatv(GL_CURRENT_RASTER_POSITION, at);
    const int left = static_cast<int>(std::lround(at[0])) - 1;
    const int right = left + ToglWindow::getBitmapStringWidth(label, LABEL_FONT) + 3;
    const int bottom = static_cast<int>(std::lround(at[1])) - BELOW;
    int dy = 0;
    // Each move clears one earlier label: as many tries as there are.
    for (std::size_t tries = 0; tries <= placedLabels.size(); ++tries) {
        const int low = bottom + dy;
        const auto hit = std::find_if(placedLabels.begin(), placedLabels.end(),
                                      [&](const std::array<int, 4>& box) {
                                          return left < box[2] + GAP && box[0] < right + GAP &&
                                                 low < box[3] + GAP && box[1] < low + HEIGHT + GAP;
                                      });
        if (hit == placedLabels.end())
            break;
        const std::array<int, 4>& box = *hit;
        // Away from the other label's middle: up when above it, else down.
        if (2 * low + HEIGHT >= box[1] + box[3])
            dy = box[3] + GAP + 1 - bottom;
        else
            dy = box[1] - GAP - 1 - HEIGHT - bottom;
    }
    // When the tries run out the label is placed where it stands, even if it still overlaps
    // another.
    placedLabels.push_back({left, bottom + dy, right, bottom + dy + HEIGHT});
    ToglWindow::drawString(x, y, 0.0f, label, 1, LABEL_FONT, 0, dy, false);
}

// ---------------------------------------------------------------------------
// Input

int Wq_Widgets::HandleInput(int type, Event* event) {
    if (type == EventCode::Idle) {
        idleStep();
        return 0;
    }
    if (type & EventCode::User) {
        // A break counts as a button release, which ends a grab in progress.
        if (type == BREAK_EVENT) {
            buttonEvent(0, false, -1, -1);
        } else if (event && (type & ~EventCode::DataKindMask) ==
                                (getViewChangedEventType() & ~EventCode::DataKindMask)) {
            Addressable* source = event->data.asAddressable();
            // The view is converted to its Addressable base through Interactor, so that two
            // pointers of the same base are compared; events from other views are ignored.
            if (view && source == static_cast<Addressable*>(static_cast<Interactor*>(view))) {
                const std::uint32_t mask = static_cast<std::uint32_t>(event->modifier.asLong());
                float pitch, heading, roll;
                viewAngles(pitch, heading, roll);
                if (mask & PoseMask::HEADING)
                    handle->setHeading(-heading);
                if (mask & PoseMask::PITCH)
                    handle->setTilt(pitch);
            }
        }
        return 0;
    }
    if (!event || !(type & EventCode::FromWindow))
        return 0;
    if (type & EventCode::ButtonMask) {
        // Leaves before buttonEvent, so button 2 changes neither the state nor lastTransition.
        if (type & EventCode::Button2)
            return 0;
        const short before = state;
        buttonEvent(type & EventCode::ButtonMask, (type & EventCode::Down) != 0, pixel(event->x),
                    pixel(event->y));
        // The answer is 0 when the event leaves nothing held, or when a spin simply runs on
        // through a press that missed. The second release that enters SPINNING answers 1, since
        // the state before was RELEASED.
        if (state == IDLE || state == RELEASED || (state == SPINNING && before == SPINNING) ||
            (state == GRABBED && pickedName < 0))
            return 0;
        return 1;
    }
    if (type & EventCode::Motion) {
        if ((state == GRABBED && pickedName >= 0) || state == PRESSED_AGAIN) {
            pointerX = pixel(event->x);
            pointerY = pixel(event->y);
            return 1;
        }
    }
    return 0;
}

// To start a spin, grab the handle with one button and press the spin button while holding:
// GRABBED, then PRESSED_AGAIN. The first release gives RELEASED and drops the pick, the second
// gives SPINNING. Without the spin button the same path ends in IDLE.
void Wq_Widgets::buttonEvent(int buttons, bool press, int x, int y) {
    pointerX = x;
    pointerY = y;
    lastButtons = static_cast<short>(buttons);
    // Must run before the state changes: dragStep starts a spin from the grab made by an earlier
    // press, so a first press with the spin button merely grabs.
    if (press && (buttons & spinButton))
        dragStep(x, y, true);
    const bool afterPress = lastTransition == EventCode::Down;
    if (press && !afterPress) {
        // Picks on the first press of a series. A miss during a spin leaves it running; a hit on a
        // part stops it inside selectionPick.
        if (selectionPick(x, y) > 0)
            state = GRABBED;
        else if (state != SPINNING)
            state = IDLE;
    } else if (press) {
        if (state == RELEASED)
            state = spinning ? SPINNING : IDLE;
        else if (state == GRABBED)
            state = PRESSED_AGAIN;
    } else if (afterPress && (state == GRABBED || state == PRESSED_AGAIN)) {
        state = RELEASED;
        releaseHandling();
    } else if (state == RELEASED) {
        state = spinning ? SPINNING : IDLE;
    }
    lastTransition = static_cast<short>(press ? EventCode::Down : EventCode::Up);
    // The drag starts from here, with y flipped to count from the bottom as dragStep does;
    // otherwise the first step would include the way from the previous drag.
    if (state == GRABBED) {
        dragX = x;
        dragY = viewportHeight - y;
    }
}

// Draws the widget once more through a tiny region round the pointer and answers the first grabbed
// part, or NO_PART on a miss, without a window or when its context cannot be made current.
short Wq_Widgets::selectionPick(int x, int y) {
    pickedName = -1;
    pickedPart = NO_PART;
    if (!window || !window->makeCurrent())
        return NO_PART;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLuint buffer[SELECT_WORDS];
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glDrawBuffer(GL_BACK);
    viewportHeight = viewport[3];
    gluPickMatrix(static_cast<double>(x), static_cast<double>(viewportHeight - y),
                  widgetPickWidth, widgetPickHeight, viewport);
    // The pick matrix has to stand to the left of the stored projection, as it narrows the already
    // projected picture to the region.
    glMultMatrixf(projection);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // The region's whole pixels (a script may set any size).
    const auto pixels = [](double side) {
        // Rounded up, so 1.5 becomes 2, and held between 1 and 64; a size that is not finite
        // counts as 1.
        return std::isfinite(side) ? static_cast<int>(std::clamp(std::ceil(side), 1.0, 64.0)) : 1;
    };
    kelp::Selection::begin(buffer, SELECT_WORDS, pixels(widgetPickWidth), pixels(widgetPickHeight));
    pickPass = true;
    draw();
    pickPass = false;
    const GLint hits = kelp::Selection::end();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();

    for (const Hit& hit : readHits(buffer, SELECT_WORDS, hits)) {
        pickedName = hit.name;
        pickedPart = hit.part;
        // A scale bar is handed to its own interactor, and the part is cleared so that this hit
        // does not also grab the handle. In GUI mode 2 the vertical bar starts no such drag.
        if (pickedPart == HSCALE || (pickedPart == VSCALE && getGuiMode() != 2)) {
            auto* drag = new ScaleDrag(false, pickedPart == VSCALE);
            window->getMediator()->push(drag, -1);
            pickedPart = NO_PART;
        }
        if (pickedPart > 0) {
            // A new grab ends the spin and its freeze, then takes a fresh freeze below for the
            // drag.
            if (spinning) {
                handle->stopDeflection();
                handle->setHighlighted(false);
                thawView();
                spinning = 0;
            }
            freezeView();
            return pickedPart;
        }
    }
    return NO_PART;
}

// Follows GL's selection records: a name count, two depths, then the names. The words 3, z, z,
// PICK_NAME, 0, part give name 0 and that part, and the next record starts at word 6. Records of
// other objects become entries without a part, and a record running past the buffer ends the
// reading but keeps the earlier ones.
std::vector<Wq_Widgets::Hit> Wq_Widgets::readHits(const unsigned int* buffer, std::size_t words,
                                                  int hits) {
    std::vector<Hit> found;
    std::size_t at = 0;
    // An overflowing pick answers a negative count: nothing that can be read.
    for (int record = 0; record < hits; ++record) {
        // The test for fewer than 3 words comes first, because words - 3 would wrap round in an
        // unsigned type.
        if (words < 3 || at > words - 3)
            break;
        const unsigned int names = buffer[at];
        const std::size_t first = at + 3;
        if (names > words - first)
            break;
        at = first + names;
        if (names < 3 || buffer[first] != static_cast<unsigned int>(PICK_NAME))
            found.push_back({-1, NO_PART});
        else
            found.push_back({static_cast<short>(buffer[first + 1]),
                             static_cast<short>(buffer[first + 2])});
    }
    return found;
}

// One step of a drag or spin. The last position is replaced here, so the same movement is not
// counted twice when idle events repeat the step.
void Wq_Widgets::dragStep(int x, int y, bool press) {
    const int dx = x - dragX;
    const int flipped = viewportHeight - y;
    const int dy = flipped - dragY;
    dragX = x;
    dragY = flipped;
    const int n = window ? window->getMinDimension() : 0;
    // Runs whatever part is held: after a spin is let go pickedPart is NO_PART, and this update is
    // what still turns the view.
    handle->updateHeading(Scene3D::getFrameInterval());
    float tilt = handle->getTilt();
    if (n > 0) {
        if (pickedPart == HANDLE) {
            // Scaled by the window's smaller side, so that a drag over the same share of the
            // window has the same effect: 20 pixels count as 10 when that side is 1000. The check
            // for n above keeps a missing window from dividing by zero.
            handle->deflect(static_cast<float>(dx) * 500.0f / n);
            handle->setHighlighted(true);
        } else if (pickedPart == CONE_OR_RING) {
            tilt = handle->adjustTilt(static_cast<float>(dy) * 500.0f / n);
            handle->setHighlighted(false);
        }
    }
    setViewFromHandle(tilt);
    if ((state == GRABBED || state == PRESSED_AGAIN) && press && pickedPart == HANDLE) {
        spinning = 1;
        freezeView();
        handle->setHighlighted(true);
    }
}

void Wq_Widgets::setViewFromHandle(float tilt) {
    // Both modes allow 105 degrees of pitch; fishtank mode shifts the range down by 45.
    const float low = fishtank() ? -60.0f : -15.0f;
    const float high = fishtank() ? 45.0f : 90.0f;
    tilt = std::clamp(tilt, low, high);
    if (PosableStateBase* state = viewState.get())
        state->setPitchHeading(tilt, -handle->getHeading(), CURRENT_ANGLES);
}

// During a spin the deflection and the freeze must outlast the button, so just the pick is
// forgotten.
void Wq_Widgets::releaseHandling() {
    if (!spinning) {
        handle->stopDeflection();
        handle->setHighlighted(false);
        thawView();
    }
    pickedName = -1;
    pickedPart = NO_PART;
}

void Wq_Widgets::idleStep() {
    // A held button keeps stepping even when the pointer rests, since a deflected handle goes on
    // turning with time.
    const bool held = lastTransition == EventCode::Down && (state == PRESSED_AGAIN || pickedName >= 0);
    if (held || spinning)
        dragStep(pointerX, pointerY, false);
}
