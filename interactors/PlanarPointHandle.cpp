/*
 * Lets the user drag a point within its horizontal plane, up and down, around its vertical axis or
 * in scale, using marks drawn at the point. Each mark is drawn under a part number on the
 * selection's name stack: 0 height, 1 ring, 2 scale, 3 plane. A pick brings that number back in
 * its hit, and it chooses the drag mode, so drawing and picking must agree on the numbers. Motion
 * events then change the edited posable, except that rotation only deflects the ring and idle
 * events write the heading. Stopping the drag clears the modes.
 */
#include "interactors/PlanarPointHandle.h"

#include <GL/gl.h>
#include <tcl.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/Window3D.h"
#include "interactors/DoubleClickInteractor.h"
#include "interactors/ViewSteps.h"
#include "kelp/Selection.h"
#include "wq/DragHandle3D.h"

namespace {

// Combined with component bits in the pose queries and writes below, so that each write names just
// the components it changes.
constexpr std::uint32_t OWN = PoseMask::CURRENT;

// Null without an event, or when its source is not a ToglWindow; motion handling then ignores the
// event.
Window3D* planarWindow(Event* event) {
    return event ? asWindow3D(dynamic_cast<ToglWindow*>(event->source.get())) : nullptr;
}

void filledSquare(double cx, double cy, double z, double half) {
    glBegin(GL_QUADS);
    glVertex3d(cx - half, cy - half, z);
    glVertex3d(cx + half, cy - half, z);
    glVertex3d(cx + half, cy + half, z);
    glVertex3d(cx - half, cy + half, z);
    glEnd();
}

}  // namespace

// The ring is allocated here and belongs to this handle, which deletes it in the destructor. All
// parts start switched on.
PlanarPointHandle::PlanarPointHandle()
    : PointHandle(0x002, true),
      ring(new DragHandle3D(0.0f, 20.0f, 0.0f, 0.0f, 0.0f, -180.0f, 400.0f, false)) {
    ring->setRingColourA(0.4f, 0.8f, 0.4f);
    ring->setRingColourB(0.3f, 0.5f, 0.3f);
    ring->setNormalColour(120, 250, 120);
    ring->setHighlightColour(50, 200, 50);
    partFlags = defaultPartFlags = PART_ALL;
}

PlanarPointHandle::~PlanarPointHandle() { delete ring; }

int PlanarPointHandle::perform(int argc, const char** argv, Tcl_Interp* interp) {
    // Only the first word is looked at. Once it has matched one of the two, its first letter is
    // enough to tell them apart. While hidden, drawParts draws nothing and pushes no names, so no
    // part can be picked.
    if (argc >= 1 && (std::strcmp(argv[0], "hide") == 0 || std::strcmp(argv[0], "show") == 0)) {
        visible = argv[0][0] == 's';
        if (InputMediator* internal = InputMediator::getInternal())
            internal->trigger(sceneChangedEvent());
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    return PointHandle::perform(argc, argv, interp);
}

int PlanarPointHandle::listCommands(Tcl_Interp* interp) {
    // The cast matters: the end marker of a variable argument list must have pointer width, which
    // a bare NULL or 0 does not guarantee.
    Tcl_AppendResult(interp, "hide show ", (char*)nullptr);
    return PointHandle::listCommands(interp);
}

// True only for a finite scale above 0, which callers may divide by. The output is written even on
// failure, and is 0 when there is no window or pose state. A NaN fails the comparison with 0.
bool PlanarPointHandle::viewScale(Window3D* window, double& scale) {
    PosableStateBase* view = window ? window->getPoseState() : nullptr;
    scale = view ? view->getScale(viewsteps::CURRENT_SCALE) : 0.0;
    return scale > 0.0 && std::isfinite(scale);
}

// Picks the grid's cell size as a power of two, so the grid changes in steps while zooming instead
// of continuously.
void PlanarPointHandle::prepareParts(Window3D* window, const double[3]) {
    if (!visible || !(partFlags & PART_PLANE))
        return;
    double scale = 0.0;
    // A scale of 0, below 0 or not finite keeps the last size: the loops
    // below would never end.
    if (!viewScale(window, scale))
        return;
    double s = 0.03 / scale;
    if (!std::isfinite(s) || s <= 0.0)
        return;
    double f = 1.0;
    // Halves or doubles s until it lies between 1 and 2, collecting the factor in f. A scale of
    // 0.001 gives s = 30, then 15, 7.5, 3.75, 1.875, so f = 16; a scale of 0.1 gives 0.3, 0.6,
    // 1.2, so f = 0.25.
    while (s > 2.0) {
        s /= 2.0;
        f *= 2.0;
    }
    while (s < 1.0) {
        s *= 2.0;
        f /= 2.0;
    }
    // The result is kept as a float, where an extreme f could become infinite or 0; the last good
    // size then stays.
    if (std::isfinite(static_cast<float>(f)) && static_cast<float>(f) > 0.0f)
        partSize = static_cast<float>(f);
}

void PlanarPointHandle::drawPlaneGrid(const double at[3], float f) const {
    // Ten cells a side, centred on the point. The far ends reach 0.01 f past the last line: with f
    // = 16 the lines lie from -80 to 80 around the point and end at 80.16.
    const double x0 = at[0] - 5.0 * f, x1 = at[0] + 5.01 * f;
    const double y0 = at[1] - 5.0 * f, y1 = at[1] + 5.01 * f;
    glColor3f(0.7f, 0.7f, 0.7f);
    glLineWidth(2.0f);
    glBegin(GL_LINES);
    for (int i = 0; i <= 10; ++i) {
        const double y = y0 + i * static_cast<double>(f);
        glVertex3d(x0, y, at[2]);
        glVertex3d(x1, y, at[2]);
    }
    for (int i = 0; i <= 10; ++i) {
        const double x = x0 + i * static_cast<double>(f);
        glVertex3d(x, y0, at[2]);
        glVertex3d(x, y1, at[2]);
    }
    glEnd();
}

void PlanarPointHandle::drawRedBars(const double at[3], float f, double e) const {
    // Lifted slightly above the grid, in proportion to the cell, so that the bars do not share its
    // depth.
    const double x = at[0], y = at[1], z = at[2] + 0.01 * f;
    const double bar = e + 2.0 * f;  // the bars' distance from the point
    const double tickEnd = e - f;    // ticks end f inside the box side
    glColor3f(0.7f, 0.1f, 0.1f);
    glLineWidth(3.0f);
    glBegin(GL_LINES);
    for (int sign = -1; sign <= 1; sign += 2) {
        // Bars beyond the box sides at +-x, then +-y, each with its tick.
        glVertex3d(x + sign * bar, y - e, z);
        glVertex3d(x + sign * bar, y + e, z);
        glVertex3d(x + sign * bar, y, z);
        glVertex3d(x + sign * tickEnd, y, z);
        glVertex3d(x - e, y + sign * bar, z);
        glVertex3d(x + e, y + sign * bar, z);
        glVertex3d(x, y + sign * bar, z);
        glVertex3d(x, y + sign * tickEnd, z);
    }
    glEnd();
    const double half = 0.5 * f;
    // The squares sit on the middle of the bars because drawParts passes e as 2 f, which makes the
    // bar distance 2 f + 2 f = 4 f.
    filledSquare(x + 4.0 * f, y, z, half);
    filledSquare(x - 4.0 * f, y, z, half);
    filledSquare(x, y + 4.0 * f, z, half);
    filledSquare(x, y - 4.0 * f, z, half);
}

void PlanarPointHandle::drawArrowCross(const double at[3], double u) const {
    glColor3f(0.8f, 0.2f, 0.2f);
    glLineWidth(5.0f);
    glPushMatrix();
    glTranslated(at[0], at[1], at[2]);
    glScaled(u, u, u);
    // One arrow along x is drawn four times, a quarter turn apart. The turn comes after glEnd
    // because the matrix may not change between glBegin and glEnd.
    for (int turn = 0; turn < 4; ++turn) {
        glBegin(GL_LINES);
        glVertex3d(1.5, 0, 0);
        glVertex3d(3.0, 0, 0);
        glEnd();
        glBegin(GL_TRIANGLES);
        glVertex3d(3.2, 0, 0);
        glVertex3d(2.5, 0.5, 0);
        glVertex3d(2.5, -0.5, 0);
        glEnd();
        glRotated(90.0, 0, 0, 1);
    }
    glPopMatrix();
}

void PlanarPointHandle::drawVerticalMarks(const double at[3], float f, double e, double m) const {
    // No points are drawn here; the size carries over to the point in drawScaleMark, which sets
    // none of its own.
    glPointSize(7.0f);
    glLineWidth(1.0f);
    glColor3f(0.6f, 0.9f, 0.6f);
    // Replaces the top name instead of adding one, so the caller must have pushed a name for the
    // parts first.
    kelp::Selection::loadName(0);
    const double corners[4][2] = {{at[0] - e, at[1] - e}, {at[0] + e, at[1] - e},
                                  {at[0] + e, at[1] + e}, {at[0] - e, at[1] + e}};
    const double z = at[2];
    glBegin(GL_LINES);
    for (const auto& c : corners) {
        glVertex3d(c[0], c[1], z - 10.0 * e);
        glVertex3d(c[0], c[1], z + f);
    }
    glEnd();
    glLineWidth(3.0f);
    // The double arrows at the corners are sized by m alone: shafts reach m / 9 up and down, tips
    // m / 7.5, and heads are 2 w wide at m / 15. With m = 90 that is 10, 12, and 6 wide at 6.
    const double w = m / 30.0;
    for (const auto& c : corners) {
        glBegin(GL_LINES);
        glVertex3d(c[0], c[1], z - m / 9.0);
        glVertex3d(c[0], c[1], z + m / 9.0);
        glEnd();
        glBegin(GL_TRIANGLES);
        glVertex3d(c[0], c[1], z + m / 7.5);
        glVertex3d(c[0] - w, c[1], z + m / 15.0);
        glVertex3d(c[0] + w, c[1], z + m / 15.0);
        glVertex3d(c[0], c[1], z - m / 7.5);
        glVertex3d(c[0] + w, c[1], z - m / 15.0);
        glVertex3d(c[0] - w, c[1], z - m / 15.0);
        glEnd();
    }
}

void PlanarPointHandle::drawScaleMark(const double at[3], double m, float pitch,
                                      float heading) const {
    glColor3f(0.4f, 0.9f, 0.4f);
    kelp::Selection::loadName(2);
    glPushMatrix();
    glTranslated(at[0], at[1], at[2] + m / 2.0);
    // Undoes the view's heading and then its pitch, so the mark faces the viewer. Scaling comes
    // last, so the coordinates below are fractions of m.
    glRotatef(-heading, 0, 0, 1);
    glRotatef(-pitch, 1, 0, 0);
    glScaled(m, m, m);
    glBegin(GL_POINTS);
    glVertex3d(0, 0, 0);
    glEnd();
    glBegin(GL_LINE_STRIP);
    glVertex3d(-0.2, 0, 0.05);
    glVertex3d(0, 0, 0.1);
    glVertex3d(0.2, 0, 0.05);
    glEnd();
    glBegin(GL_LINE_STRIP);
    glVertex3d(-0.1, 0, -0.05);
    glVertex3d(0, 0, -0.1);
    glVertex3d(0.1, 0, -0.05);
    glEnd();
    glPopMatrix();
}

void PlanarPointHandle::drawParts(Window3D* window, const double at[3]) {
    if (!visible)
        return;
    const std::uint32_t parts = drawnParts();
    const float f = partSize;
    double scale = 0.0;
    const bool scaled = viewScale(window, scale);
    float pitch = 0.0f, heading = 0.0f;
    viewsteps::pitchHeading(window ? window->getPoseState() : nullptr, pitch, heading);
    // Lighting and line width are saved here and put back at the end; the point size is simply set
    // to 1. An early return added in between would leak state and also leave a name on the stack.
    const bool lightingWasOn = glIsEnabled(GL_LIGHTING);
    GLfloat lineWidth = 1.0f;
    glGetFloatv(GL_LINE_WIDTH, &lineWidth);
    glDisable(GL_LIGHTING);

    const bool grid = parts & PART_PLANE;
    const bool style = parts & PART_STYLE;
    // Without a usable view scale the marks sized by it are left out.
    double m = scaled ? 0.09 / scale : 0.0;
    if (grid) {
        kelp::Selection::pushName(3);
        drawPlaneGrid(at, f);
    }
    // Taken before the style branch shrinks m. With a scale of 0.001, m is 90 and e is 45; the
    // arrow cross then has u = 10 and leaves m at 50 for the marks after it.
    const double e = grid ? 2.0 * f : m / 2.0;
    if (grid) {
        drawRedBars(at, f, e);
    } else if (style) {
        kelp::Selection::pushName(3);
        if (scaled) {
            const double u = 0.01 / scale;
            drawArrowCross(at, u);
            m = 5.0 * u;
        }
    } else {
        // A placeholder: every branch pushes exactly one name, which the later parts overwrite and
        // the pop at the end removes. Without it they would overwrite a name belonging to the
        // caller.
        kelp::Selection::pushName(0);
    }
    // With a grid but no usable view scale m is 0: the corner lines, sized by e and f, still show,
    // while their arrows shrink to nothing.
    if ((parts & PART_VERTICAL) && (grid || scaled))
        drawVerticalMarks(at, f, e, m);
    PosableStateBase* posable = editedPosable.get();
    // A scale of 0 gets no mark, since the drag multiplies the starting scale and could never
    // leave 0.
    if ((parts & PART_SCALE) && scaled && posable && (posable->supportedMask(OWN | PoseMask::SCALE) & PoseMask::SCALE) &&
        posable->getScale(OWN | PoseMask::SCALE) != 0.0)
        drawScaleMark(at, m, pitch, heading);
    if ((parts & PART_RING) && posable &&
        (posable->supportedMask(OWN | PoseMask::ORIENTATION) & PoseMask::ORIENTATION)) {
        // In style mode without a view scale m is 0, so the ring is skipped by the test below.
        // Otherwise the grid cell sizes it: f = 16 gives 0.08.
        const double ringScale = style ? m / 400.0 : f * 0.005;
        if (ringScale > 0.0 && std::isfinite(ringScale)) {
            kelp::Selection::loadName(1);
            glPushMatrix();
            glTranslated(at[0], at[1], at[2]);
            glRotatef(-heading, 0, 0, 1);
            // Stands the ring's own y axis along the scene's z axis, so that it turns about the
            // vertical.
            glRotatef(90.0f, 1, 0, 0);
            glScaled(ringScale, ringScale, ringScale);
            ring->draw();
            glPopMatrix();
            // The ring leaves its first pick name pushed for its owner.
            kelp::Selection::popName();
            if (!lightingWasOn)
                glDisable(GL_LIGHTING);
        }
    }
    kelp::Selection::popName();
    if (lightingWasOn)
        glEnable(GL_LIGHTING);
    glLineWidth(lineWidth);
    glPointSize(1.0f);
}

void PlanarPointHandle::partPicked(std::uint16_t, Event* event, const std::uint32_t* hit, int) {
    if (!event || !(event->type & EventCode::Button1))
        return;
    // The hit starts with the count of names after the registry's own, then lists them; the part
    // is the second. A hit of {2, n, 1} means the ring. A shorter hit gives a value no case
    // matches, so the drag moves in the plane without an offset.
    const std::uint32_t part = hit && hit[0] >= 2 ? hit[2] : 0xFFFFFFFFu;
    PosableStateBase* posable = editedPosable.get();
    switch (part) {
    case 0:
        verticalDrag = true;
        if (const double* at = editedPosition())
            startHeight = static_cast<float>(at[2]);
        break;
    case 1:
        rotating = true;
        // The ring takes over the current heading before idle events begin writing the ring's
        // heading back to the posable.
        if (posable) {
            float pitch = 0.0f, heading = 0.0f;
            viewsteps::pitchHeading(posable, pitch, heading);
            ring->setHeading(heading);
        }
        ring->setHighlighted(true);
        break;
    case 2:
        scaleDrag = true;
        if (posable)
            startScale = static_cast<float>(posable->getScale(OWN | PoseMask::SCALE));
        break;
    default:
        break;
    }
    pressX = static_cast<int>(event->x);
    pressY = static_cast<int>(event->y);
    planeOffsetX = planeOffsetY = 0.0f;
    // Keeps the distance between the point and where the pointer meets its plane, so the point
    // does not jump when grabbed. Grabbed at 97 with the point at 100, the offset is 3, and a
    // pointer at 110 later puts the point at 113.
    if (part == 3) {
        Window3D* grabWindow = window.get();
        const double* at = editedPosition();
        double hx = 0.0, hy = 0.0;
        if (grabWindow && at && grabWindow->pointerAtHeight(hx, hy, at[2])) {
            planeOffsetX = static_cast<float>(at[0] - hx);
            planeOffsetY = static_cast<float>(at[1] - hy);
        }
    }
    DoubleClickInteractor::get()->reset();
    raiseObjectChanged();
}

void PlanarPointHandle::stopDrag() {
    verticalDrag = false;
    scaleDrag = false;
    // The ring is released only if it was being turned, so this has to be tested before the flag
    // is cleared.
    if (rotating) {
        ring->stopDeflection();
        ring->setHighlighted(false);
    }
    rotating = false;
    planeOffsetX = planeOffsetY = 0.0f;
    PointHandle::stopDrag();
}

// Needs a live edited posable and a window, both of which HandleInput has checked before calling.
void PlanarPointHandle::moveInPlane(Window3D* motionWindow) {
    if (!editing && window.get() != motionWindow) {
        std::fputs("Look out: editing window changed without software being fully aware...\n",
                   stderr);
        window = motionWindow;
    }
    PosableStateBase* posable = editedPosable.get();
    const double* at = editedPosition();
    const double h = at ? at[2] : 0.0;
    double px = 0.0, py = 0.0;
    // When the pointer does not meet the plane the point stays put. The mask holds only X and Y,
    // so the 0.0 given for z is not a new height.
    if (motionWindow->pointerAtHeight(px, py, h))
        posable->setPositionXYZ(px + planeOffsetX, py + planeOffsetY, 0.0,
                                OWN | PoseMask::X | PoseMask::Y);
}

int PlanarPointHandle::HandleInput(int type, Event* event) {
    // Comes before the event check because this path does not read the event itself. The heading
    // advances with the frame interval, so the turn goes on while the mouse is held still.
    if (type == EventCode::Idle) {
        if (rotating) {
            const float heading = ring->updateHeading(Scene3D::getFrameInterval());
            if (PosableStateBase* posable = editedPosable.get())
                posable->setPitchHeading(0.0, heading, OWN | PoseMask::HEADING);
        }
        return PointHandle::HandleInput(type, event);
    }
    if (type & EventCode::User)
        return PointHandle::HandleInput(type, event);
    if (!event || !(type & EventCode::FromWindow))
        return 0;
    if (!(type & EventCode::Motion))
        return PointHandle::HandleInput(type, event);
    PosableStateBase* posable = editedPosable.get();
    // The posable may have gone during the drag; the handle then resets instead of moving
    // anything.
    if (!posable) {
        reset();
        return 0;
    }
    Window3D* motionWindow = planarWindow(event);
    if (!motionWindow)
        return 0;
    // Pixel differences in 64 bits: a position may be any long.
    const long long x = static_cast<int>(event->x);
    const long long y = static_cast<int>(event->y);
    if (verticalDrag) {
        double scale = 0.0;
        // No usable view scale: the step would be endless; move nothing.
        if (viewScale(motionWindow, scale)) {
            const double k = 0.0005 / scale;
            // Measured from the press, so rounding does not build up. With a scale of 0.001 a
            // pixel is worth 0.5: moving from y 300 up to 260 raises the point by 20.
            const double z = static_cast<double>(pressY - y) * k + startHeight;
            if (std::isfinite(z))
                posable->setPositionXYZ(0.0, 0.0, z, OWN | PoseMask::Z);
        }
    } else if (rotating) {
        // Unlike the other drags this uses the movement since the last motion event, hence the
        // update of pressX. Half of it, cut towards zero, goes to the ring: 5 pixels give 2.
        const long long d = (x - pressX) / 2;
        ring->deflect(static_cast<float>(d));
        pressX = static_cast<int>(x);
    } else if (scaleDrag) {
        // Each pixel changes the scale by 3 percent, so it keeps its sign: 24 pixels up about
        // double it, 24 down about halve it, and returning to the press height restores it.
        const double scale = std::pow(1.03, static_cast<double>(pressY - y)) * startScale;
        if (std::isfinite(scale))
            posable->setScale(scale, OWN | PoseMask::SCALE);
    } else {
        moveInPlane(motionWindow);
    }
    return 0;
}
