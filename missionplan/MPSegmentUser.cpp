/*
 * Draws one line between two world points: the constructor sets colours and width before it takes
 * its segment from newSegment(), and setEndpoints later hands that segment both points relative to
 * the object's own position.
 */
#include "missionplan/MPSegmentUser.h"

#include "engine/scene/ObjectTypeRegistry.h"
#include "lines/Segment.h"

namespace {

ObjectTypeInfo* segmentUserType = nullptr;

}  // namespace

Object* MPSegmentUser::create() { return new MPSegmentUser; }

void MPSegmentUser::registerType() {
    if (!segmentUserType)
        segmentUserType = ObjectTypeRegistry::registerType(
            "MPSegmentUser", "", &MPSegmentUser::create, ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* MPSegmentUser::getTypeInfo() { return segmentUserType; }

MPSegmentUser::MPSegmentUser() {
    setColors(0.8f, 0.8f, 0.8f, -1.0f, -1.0f, -1.0f);
    setWidths(0.15f);
    segment = newSegment();
}

MPSegmentUser::~MPSegmentUser() = default;

void MPSegmentUser::setColors(float r, float g, float b, float endR, float endG, float endB) {
    startColor[0] = r;
    startColor[1] = g;
    startColor[2] = b;
    endColor[0] = endR < 0.0f ? r : endR;
    endColor[1] = endG < 0.0f ? g : endG;
    endColor[2] = endB < 0.0f ? b : endB;
}

void MPSegmentUser::setEndpoints(const double start[3], const double end[3]) {
    if (!segment)
        return;
    // The subtraction runs in double and only the difference becomes float. An x of 4500000.3 with
    // the origin at 4500000 gives about 0.3, while float itself moves in steps of 0.5 at that
    // size.
    const double* origin = getPosition();
    const float from[3] = {float(start[0] - origin[0]), float(start[1] - origin[1]),
                           float(start[2] - origin[2])};
    const float to[3] = {float(end[0] - origin[0]), float(end[1] - origin[1]),
                         float(end[2] - origin[2])};
    segment->setEndpoints(from, to);
}
