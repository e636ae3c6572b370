// A scene object made of segments: it owns them, and holds the colours and
// widths that every new segment refers to. Lines (and, later, mission-plan
// legs) are segment users.
#pragma once

#include <cstdint>

#include "engine/scene/SimpleObjectCollection.h"

class Segment;

class SegmentUser : public SimpleObjectCollection {
public:
    // White at both ends, every width 1; a pose of its own, taking clicks
    // and forced selection.
    SegmentUser();
    ~SegmentUser() override;

    // A new segment referring to the user's colours and widths, already
    // added to the collection.
    Segment* newSegment();
    // A segment between two world points, stored relative to the object's
    // position (which the first segment of an empty user sets to start).
    Segment* addSegment(const double start[3], const double end[3]);
    // Takes a segment of this user out and deletes it; nothing for any other.
    void removeSegment(Segment* segment);

    // All four widths.
    void setWidths(float width);
    const float* getWidths() const { return widths; }
    const float* getStartColor() const { return startColor; }
    const float* getEndColor() const { return endColor; }

protected:
    // Red, green, blue, alpha.
    float startColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float endColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Start width, start height, end width, end height.
    float widths[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};
