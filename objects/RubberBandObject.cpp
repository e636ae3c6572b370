/*
 * Keeps a box spanned by two movable ends and turns handle drags into end positions. End 0 is the
 * object's own pose, end 1 a separate state. A drag reaches storeWrapper, which removes the
 * handle's lift, applies grid, limits and fixed height, stores the result and corrects the wrapper
 * where it differs; refreshWrapper goes the other way, from end to wrapper. Draw works relative to
 * end 0 and names the handles 0 and 1 for picking, which picked turns into currentHandle.
 */
#include "objects/RubberBandObject.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/base/ProgramWide.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PosableStateWrapper.h"
#include "engine/pose/PoseRecord.h"
#include "engine/pose/TranslatableState.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/view/Window3D.h"
#include "interactors/PlanarPointHandle.h"
#include "kelp/Selection.h"

namespace {
constexpr std::uint32_t positionMask = 0x803f00;

// The grid point nearest v, counted from the lower limit.
double snap(double v, double low, double step) {
    // With low 10 and step 4, 17 gives floor(1.75 + 0.5) = 2 and so 18; a value halfway between,
    // such as 16, goes up to 18 as well. The step must not be 0.
    return std::floor((v - low) / step + 0.5) * step + low;
}
}  // namespace

RubberBandObject::RubberBandObject()
    : Object(true, PICK_CLICK | PICK_FORCED_SELECTION),
      secondEnd(std::make_unique<TranslatableState>(this, "")) {
    setFileType("RUBBERBAND_OBJECT", 1, 0);
    setEditable(true);
    setPickBodyWhenSelected(true);
    setHasPointHandle(false);
}

RubberBandObject::~RubberBandObject() {
    // The wrappers forget this support rather than ask it for their lists.
    const std::vector<PosableStateWrapper*> members = wrappers.wrappers();
    // The loop runs over its own copy of the list, so a wrapper leaving the list meanwhile cannot
    // upset it.
    for (PosableStateWrapper* wrapper : members)
        wrapper->forgetSupport();
}

void RubberBandObject::registerType() {
    if (!typeInfo)
        typeInfo = ObjectTypeRegistry::registerType("RubberBandObject", "rubberband",
                                                    &RubberBandObject::create,
                                                    ObjectTypeRegistry::standardMenu);
}

Object* RubberBandObject::create() { return new RubberBandObject; }

// Each minimum must not exceed its maximum, because storeWrapper passes them to std::clamp, which
// is undefined for reversed bounds. The ends are not moved here; the limits take effect at the
// next store through a wrapper.
void RubberBandObject::setLimits(double xMin, double xMax, double yMin, double yMax, double step) {
    limits[0] = xMin;
    limits[1] = xMax;
    limits[2] = yMin;
    limits[3] = yMax;
    // A negative step, once stored, outlasts later calls; storeWrapper then clamps without
    // snapping.
    if (!(snapStep < 0.0))
        snapStep = step;
    limitsSet = true;
}

void RubberBandObject::setBaseOffset(bool on) {
    if (on == baseOffsetOn)
        return;
    baseOffsetOn = on;
    // With end 0 at height 10 and end 1 at 25 the offset is 15. Calling again with the same
    // setting returns above and does not measure anew.
    baseOffset = on ? static_cast<float>(getEndPosition(1)[2] - getEndPosition(0)[2]) : 0.0f;
}

void RubberBandObject::setEndPosition(int index, double x, double y, double z) {
    PosableStateBase* end = index == 0 ? getPosableState() : secondEnd.get();
    if (end)
        end->setPositionXYZ(x, y, z, positionMask);
}

const double* RubberBandObject::getEndPosition(int index) {
    static const double origin[3] = {0, 0, 0};
    PosableStateBase* end = index == 0 ? getPosableState() : secondEnd.get();
    const double* at = end ? end->getPosition(positionMask) : nullptr;
    return at ? at : origin;
}

PosableStateBase* RubberBandObject::endOf(PosableStateWrapper* wrapper) {
    if (!wrapper || wrapper->getIndexDimensions() < 1)
        return nullptr;
    switch (wrapper->getIndexInteger(0)) {
    case 0: return getPosableState();
    case 1: return secondEnd.get();
    default: return nullptr;
    }
}

bool RubberBandObject::hasEntry(PosableStateWrapper* wrapper) { return endOf(wrapper) != nullptr; }

double RubberBandObject::handleLift(PosableStateWrapper* wrapper) {
    return baseOffsetOn && endOf(wrapper) == getPosableState() ? baseOffset : 0.0;
}

void RubberBandObject::storeWrapper(PosableStateWrapper* wrapper, std::uint32_t& mask) {
    PosableStateBase* target = endOf(wrapper);
    const double* given = target ? wrapper->getPosition(mask) : nullptr;
    // No such end, or no position from the wrapper: nothing is stored and the mask is cleared.
    if (!given) {
        mask = 0;
        return;
    }
    // The wrapper holds the point where its handle is drawn: end 0's
    // stands the base offset above the end.
    const double lift = handleLift(wrapper);
    const double givenHeight = given[2];
    double p[3] = {given[0], given[1], givenHeight - lift};
    const double* now = target->getPosition(positionMask);
    const double c[3] = {now ? now[0] : 0.0, now ? now[1] : 0.0, now ? now[2] : 0.0};
    bool update = false;
    if (limitsSet) {
        const double before[2] = {p[0], p[1]};
        // Snapping comes before clamping, since the nearest grid point can lie outside the area:
        // with limits 0 to 10 and step 4, 10 snaps to 12 and is brought back to 10. A clamped end
        // may therefore stand off the grid.
        if (snapStep > 0.0) {
            p[0] = snap(p[0], limits[0], snapStep);
            p[1] = snap(p[1], limits[2], snapStep);
        }
        p[0] = std::clamp(p[0], limits[0], limits[1]);
        p[1] = std::clamp(p[1], limits[2], limits[3]);
        update = p[0] != before[0] || p[1] != before[1];
    }
    // With the height fixed, the end's present height replaces the dragged one, and the wrapper
    // has to be told.
    if (!heightFree && p[2] != c[2]) {
        p[2] = c[2];
        update = true;
    }
    // Moving the end may set off other code, and members are still used afterwards.
    KeepAlive keep(this);
    target->setPosition(p, mask);
    // Measured again because either end may have changed height. With ends at 10 and 25, handle 0
    // stands at 25; dragged to 30 it puts end 0 at 15, the offset becomes 10 and the handle is
    // drawn at 25 again, level with end 1.
    if (baseOffsetOn && heightFree)
        baseOffset = static_cast<float>(getEndPosition(1)[2] - getEndPosition(0)[2]);
    const double drawnAt = p[2] + handleLift(wrapper);
    // The wrapper is written only when the stored point or the handle's new height differs from
    // what it gave.
    if (update || drawnAt != givenHeight) {
        const double shown[3] = {p[0], p[1], drawnAt};
        wrapper->beginSupportUpdate();
        wrapper->setPosition(shown, mask);
        wrapper->endSupportUpdate();
    }
}

void RubberBandObject::refreshWrapper(PosableStateWrapper* wrapper, std::uint32_t& mask) {
    if (!wrapper)
        return;
    // A refresh request asks for the whole position in addition to its other bits; any other mask
    // is cut down to the position bits.
    mask = (mask & PoseMask::REFRESH) ? mask | positionMask : mask & positionMask;
    PosableStateBase* end = endOf(wrapper);
    if (!end) {
        mask = 0;
        return;
    }
    const double* at = end->getPosition(positionMask);
    if (!at)
        return;
    const double position[3] = {at[0], at[1], at[2] + handleLift(wrapper)};
    wrapper->beginSupportUpdate();
    wrapper->setPosition(position, mask);
    wrapper->endSupportUpdate();
}

// Both ends share one list. With noCreate set, a wrapper not yet in it gets null.
PosableWrapperList* RubberBandObject::findWrapperList(PosableStateWrapper* wrapper, bool noCreate,
                                                      bool) {
    if (!wrapper || (noCreate && !wrappers.contains(wrapper)))
        return nullptr;
    return &wrappers;
}

void RubberBandObject::Draw(float, Window3D* window) {
    const double* p0 = getEndPosition(0);
    const double* p1 = getEndPosition(1);
    // Subtracted in double and only then narrowed, so large coordinates keep their fine
    // differences.
    const float d[3] = {static_cast<float>(p1[0] - p0[0]), static_cast<float>(p1[1] - p0[1]),
                        static_cast<float>(p1[2] - p0[2])};
    const double handle0[3] = {0.0, 0.0, baseOffset};
    const double handle1[3] = {d[0], d[1], d[2]};
    if (!isVisible())
        return;
    const bool picking = isDrawingForPick();
    glDisable(GL_LIGHTING);
    glLineWidth(1.0f);
    // Outside picking the current matrix is replaced by the object's own transform, and the pop at
    // the end restores it. A pick pass draws under the matrix it finds.
    if (!picking) {
        glPushMatrix();
        glLoadIdentity();
        if (PosableStateBase* own = getPosableState())
            own->applyTransform(window ? window->getViewManager() : nullptr);
    }
    // In a pick pass a selected box draws its handles alone, so its walls cannot take the hit from
    // them.
    if (!(isSelected() && picking)) {
        glColor3f(0.9f, 0.8f, 0.4f);
        // Five vertical edges, the last repeating the first, close the four walls; top and bottom
        // stay open.
        const float walls[10][3] = {{0, 0, 0},        {0, 0, d[2]},        {0, d[1], 0},
                                    {0, d[1], d[2]},  {d[0], d[1], 0},     {d[0], d[1], d[2]},
                                    {d[0], 0, 0},     {d[0], 0, d[2]},     {0, 0, 0},
                                    {0, 0, d[2]}};
        glBegin(GL_QUAD_STRIP);
        for (const auto& v : walls)
            glVertex3fv(v);
        glEnd();
    }
    if (isSelected()) {
        if (picking)
            kelp::Selection::loadName(0);
        if (pointHandle)
            pointHandle->drawMarker(window, handle0, currentHandle == 0 ? 1 : 2, true, 5.0f);
        if (picking)
            kelp::Selection::loadName(1);
        if (pointHandle)
            pointHandle->drawMarker(window, handle1, currentHandle == 1 ? 1 : 2, true, 5.0f);
    }
    glEnable(GL_LIGHTING);
    if (!picking)
        glPopMatrix();
}

void RubberBandObject::raiseSelected() {
    if (InputMediator* user = InputMediator::getUser())
        user->trigger(getObjectSelectedEventType(),
                      EventValue(static_cast<const Addressable*>(getPosableState())),
                      EventValue(currentHandle));
}

bool RubberBandObject::picked(uint16_t kind, Event* event, const uint32_t* hit, int count) {
    // Selecting and raising the event run other code before the members and the base method are
    // used again.
    KeepAlive keep(this);
    if (kind == 1 && !isSelected()) {
        selectObject(this, true);
        if (isEditable() && hit && count > 0)
            currentHandle = static_cast<int>(hit[0]);
        raiseSelected();
        return true;
    }
    // The second name of the hit is the handle's; a shorter hit leaves the current handle as it
    // was. The event is raised either way, and the base class still handles the pick.
    if (kind == 2 && isEditable()) {
        if (hit && count >= 2)
            currentHandle = static_cast<int>(hit[1]);
        raiseSelected();
    }
    return Object::picked(kind, event, hit, count);
}
