// Limits on the headings, view scales and distances from which a scene
// object is shown; owned by the object, made by its first range setter.
#pragma once

#include <array>
#include <memory>

struct ViewRanges {
    float minHeading = 0, maxHeading = 0;  // degrees
    float minScale = 0, maxScale = 0;
    float minDistance = 0, maxDistance = 0;
    bool useHeading = false, useScale = false, useDistance = false;
    // The point the ranges are measured from; null for the object's
    // position. Several objects may share one centre, which lives as long
    // as any of them uses it.
    std::shared_ptr<const std::array<double, 3>> centre;
    // This object made the centre.
    bool centreOwned = false;
};
