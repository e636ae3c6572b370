/*
 * Keeps a window's current pose within optional lower and upper limits and turns it into the
 * rotation part of the OpenGL viewing matrix. A change report passes through changed, which marks
 * the limits in force, clamps the current pose and only then hands the report to the base class.
 * Sets of attribute bits, not the stored numbers, decide whether a limit applies, so a limit can
 * be lifted and later applied again.
 */
#include "engine/view/WindowPoseState.h"

#include <cmath>

#include <GL/gl.h>

#include "engine/events/CategoryNodes.h"
#include "engine/view/ViewManager.h"
#include "utilities/DottedAddress.h"

using namespace PoseMask;

namespace {
// The limited attributes in clamping order: x, y, z, the three angle slots
// (compared as numbers whatever the kind) and the scale.
const std::uint32_t limitBits[7] = {X, Y, Z, PITCH, HEADING, ROLL, SCALE};

// Answers a reference, so clampCurrent can both compare and overwrite the field. The case numbers
// must follow the order of limitBits, with the scale at 6.
double& limitSlot(PoseRecord& record, int i) {
    switch (i) {
    case 0: return record.x;
    case 1: return record.y;
    case 2: return record.z;
    case 3: return record.orientation.o1;
    case 4: return record.orientation.o2;
    case 5: return record.orientation.o3;
    default: return record.scale;
    }
}
}  // namespace

WindowPoseState::WindowPoseState(ViewManager* view, const std::string& name, short orientationKind)
    : PoseState(view, name, orientationKind), view(view) {
    if (DottedAddress* node = getAddress())
        node->reparent(CategoryNodes::posableWindow());
    resetValues(EVERYTHING);
}

WindowPoseState::~WindowPoseState() = default;

std::uint32_t WindowPoseState::supportedMask(std::uint32_t mask) {
    if (mask & CURRENT) return mask & ALL_CURRENT;
    if (mask & HOME) return mask & ALL_HOME;
    if (mask & MAXIMUM) return mask & 0x3f3fbf;
    if (mask & MINIMUM) return mask & 0x3f3f7f;
    return 0;
}

PoseRecord* WindowPoseState::getValueRecord(std::uint32_t mask) {
    PoseRecord* record = nullptr;
    if (mask & CURRENT) record = &current;
    else if (mask & HOME) record = &home;
    else if (mask & MAXIMUM) record = &maximum;
    else if (mask & MINIMUM) record = &minimum;
    if (!record)
        return PoseState::getValueRecord(mask);
    clearWriteIntent();
    return record;
}

void WindowPoseState::changed(std::uint32_t mask) {
    if (!(mask & ATTRIBUTES))
        return;
    // A class is marked only when the mask names it alone. Values written during a reset are
    // defaults and must not count as limits that were set.
    if (!resetting) {
        const std::uint32_t classes = mask & CLASSES;
        if (classes == MINIMUM) minimumSet |= mask & ATTRIBUTES;
        else if (classes == MAXIMUM) maximumSet |= mask & ATTRIBUTES;
        else if (classes == HOME) homeSet |= mask & ATTRIBUTES;
    }
    // Clamping comes before the base report, so whatever that triggers meets a pose already within
    // the limits.
    if (!isMuted())
        clampCurrent(mask);
    PoseState::changed(mask);
}

void WindowPoseState::setPositionXYZ(double x, double y, double z, std::uint32_t mask) {
    // The base call may end with this object destroyed, so the watch is tested before a member is
    // used again.
    Watch<PosableStateBase> self(this);
    PoseState::setPositionXYZ(x, y, z, mask);
    if (self)
        applyLimitsAnew(mask & (CLASSES | POSITION));
}

void WindowPoseState::setPitchHeading(double pitch, double heading, std::uint32_t mask) {
    Watch<PosableStateBase> self(this);
    PoseState::setPitchHeading(pitch, heading, mask);
    if (self)
        applyLimitsAnew(mask & (CLASSES | PITCH | HEADING));
}

void WindowPoseState::setOrientation(const Orientation& orientation, std::uint32_t mask) {
    Watch<PosableStateBase> self(this);
    PoseState::setOrientation(orientation, mask);
    if (self)
        applyLimitsAnew(mask & (CLASSES | ORIENTATION));
}

void WindowPoseState::applyLimitsAnew(std::uint32_t mask) {
    const std::uint32_t classes = mask & CLASSES;
    // Other classes count as fully applied, so nothing is reported for them. If X is missing from
    // minimumSet and is set to its old value, fresh is X, and changed(MINIMUM | X) marks and
    // clamps it.
    const std::uint32_t applied =
        classes == MINIMUM ? minimumSet : classes == MAXIMUM ? maximumSet : ATTRIBUTES;
    const std::uint32_t fresh = supportedMask(mask) & ATTRIBUTES & ~applied;
    if (fresh)
        changed(classes | fresh);
}

// The maximum is applied last and wins over a larger minimum: with minimum 10, maximum 5 and
// current 7, the value goes to 10, then to 5.
void WindowPoseState::clampCurrent(std::uint32_t mask) {
    for (int i = 0; i < 7; ++i)
        if ((mask & limitBits[i]) && (minimumSet & limitBits[i]) &&
            limitSlot(current, i) < limitSlot(minimum, i))
            limitSlot(current, i) = limitSlot(minimum, i);
    for (int i = 0; i < 7; ++i)
        if ((mask & limitBits[i]) && (maximumSet & limitBits[i]) &&
            limitSlot(current, i) > limitSlot(maximum, i))
            limitSlot(current, i) = limitSlot(maximum, i);
}

void WindowPoseState::resetValues(std::uint32_t mask) {
    // The limits are lifted before the base reset, so they cannot clamp the values it writes.
    if (mask & MINIMUM) minimumSet &= ~mask;
    if (mask & MAXIMUM) maximumSet &= ~mask;
    if (mask & HOME) homeSet &= ~mask;
    Watch<PosableStateBase> self(this);
    resetting = true;
    PoseState::resetValues(mask);
    if (self)
        resetting = false;
}

void WindowPoseState::applyTransform(ViewManager*) {
    const double s = current.scale;
    glScaled(s, s, s);
    const Orientation& o = current.orientation;
    // OpenGL applies the last call to a point first: heading about y, then pitch about x, then
    // roll about z.
    if (o.kind == ORIENTATION_PITCH_HEADING) {
        glRotated(o.o3, 0, 0, 1);
        glRotated(o.o1, 1, 0, 0);
        glRotated(o.o2, 0, 1, 0);
    } else if (o.kind == ORIENTATION_ANGLE_AXIS) {
        glRotated(o.o0, o.o1, o.o2, o.o3);
    }
    // The flip makes (x, y, z) into (x, -y, -z) and the quarter turn makes that (x, z, -y), so
    // north (0, 1, 0) ends at (0, 0, -1), straight ahead.
    glRotated(90, 1, 0, 0);
    glScaled(1, -1, -1);
}

double WindowPoseState::pointDistance(const double a[3], const double b[3]) {
    float sum = 0;
    for (int i = 0; i < 3; ++i) {
        const float d = static_cast<float>(a[i] - b[i]);
        sum += d * d;
    }
    return std::sqrt(sum);
}
