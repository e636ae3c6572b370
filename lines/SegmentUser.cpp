/*
 * Makes segments whose ends are stored relative to the collection's position and which point at
 * the colour and width arrays held here.
 */
#include "lines/SegmentUser.h"

#include "engine/pose/PosableStateBase.h"
#include "lines/Segment.h"

namespace {
// Clicks (1) and forced selection (512).
constexpr std::uint16_t segmentUserPicks = 0x201;
}  // namespace

SegmentUser::SegmentUser() : SimpleObjectCollection(true, segmentUserPicks) {}

SegmentUser::~SegmentUser() = default;

Segment* SegmentUser::newSegment() {
    auto* segment = new Segment;
    segment->setColors(startColor, endColor);
    segment->setRadii(&widths[0], &widths[1], &widths[2], &widths[3]);
    add(segment);
    return segment;
}

Segment* SegmentUser::addSegment(const double start[3], const double end[3]) {
    if (isEmpty())
        setPosition(start);
    // Subtracting in double before narrowing to float keeps detail far from the world's origin:
    // with an origin of 1000000, an end at 1000000.01 is stored as about 0.01.
    double origin[3];
    copyPosition(origin);
    const float from[3] = {static_cast<float>(start[0] - origin[0]),
                           static_cast<float>(start[1] - origin[1]),
                           static_cast<float>(start[2] - origin[2])};
    const float to[3] = {static_cast<float>(end[0] - origin[0]),
                         static_cast<float>(end[1] - origin[1]),
                         static_cast<float>(end[2] - origin[2])};
    Segment* segment = newSegment();
    segment->setEndpoints(from, to);
    return segment;
}

void SegmentUser::removeSegment(Segment* segment) { remove(segment); }

void SegmentUser::setWidths(float width) {
    // Written in place: segments hold the addresses of these floats, so those already made see the
    // new width too.
    for (float& w : widths)
        w = width;
}
