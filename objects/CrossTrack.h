// The cross-track error of a vessel against a planned line: the offset
// from the nearest point of the line to the vessel and the difference
// between the vessel's heading and the bearing of that offset. The search
// walks forward from the segment the vessel last reached, so a line is
// followed in the order it is sailed.
#pragma once

#include <cstddef>

class CrossTrack {
public:
    // Measures (x, y) against the line of count points (x, y, z each).
    // segment is the index of the point at which the search starts; it is
    // kept between calls and updated. True when a nearest point was found;
    // otherwise the offset and the difference are 0.
    static bool measure(const double (*points)[3], std::size_t count, int& segment, float x,
                        float y, float heading, float& offsetX, float& offsetY,
                        float& headingDifference);
};
