/*
 * Stores one current pose and answers mask queries, value lookups and resets for it, leaving
 * lookups of other value classes to the base class.
 */
#include "engine/pose/PoseState.h"

using namespace PoseMask;

PoseState::PoseState(PosableStateUser* user, const std::string& name, short orientationKind)
    : PosableStateBase(user, name) {
    current.orientation = Orientation::identity(orientationKind);
}

PoseState::PoseState(PosableStateBase* other) : PosableStateBase(other) {}

PoseState::~PoseState() = default;

// Without CURRENT nothing is supported; with it the other class bits drop out, so CURRENT, MINIMUM
// and X together become CURRENT and X.
std::uint32_t PoseState::supportedMask(std::uint32_t mask) {
    return (mask & CURRENT) ? mask & ALL_CURRENT : 0;
}

PoseRecord* PoseState::getValueRecord(std::uint32_t mask) {
    if (mask & CURRENT) {
        clearWriteIntent();
        return &current;
    }
    return PosableStateBase::getValueRecord(mask);
}

void PoseState::resetValues(std::uint32_t mask) {
    if (mask & CURRENT) {
        if (mask & POSITION)
            current.x = current.y = current.z = 0;
        if (mask & ORIENTATION) {
            Orientation& o = current.orientation;
            o.o1 = o.o2 = o.o3 = 0;
            if (o.kind != ORIENTATION_PITCH_HEADING)
                o.o0 = o.kind == ORIENTATION_QUATERNION ? 1 : 0;
        }
        if (mask & SCALE)
            current.scale = 1;
    }
    changed(mask);
}
