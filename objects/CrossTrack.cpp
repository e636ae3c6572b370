/*
 * Projects a point onto successive segments of a polyline and weighs at most two candidates, so it
 * reports a nearby minimum from the starting index onward, not the nearest point of the whole
 * line. Only x and y count; z is never read. The caller's segment is the only state carried
 * between calls.
 */
#include "objects/CrossTrack.h"

#include <cmath>

namespace {

constexpr double DEGREES_PER_RADIAN = 180.0 / M_PI;
// Shorter segments (squared length) carry no direction.
constexpr float DEGENERATE = 0.0001f;

}  // namespace

bool CrossTrack::measure(const double (*points)[3], std::size_t count, int& segment, float x,
                         float y, float heading, float& offsetX, float& offsetY,
                         float& headingDifference) {
    offsetX = offsetY = headingDifference = 0.0f;
    if (!points || count < 2)
        return false;
    if (segment < 0 || static_cast<std::size_t>(segment) >= count)
        segment = 0;
    std::size_t k = static_cast<std::size_t>(segment);
    bool found = false;
    float best = 0.0f;
    bool finished = false;
    while (!finished && k + 1 < count) {
        const float px = static_cast<float>(points[k][0]);
        const float py = static_cast<float>(points[k][1]);
        const float sx = static_cast<float>(points[k + 1][0]) - px;
        const float sy = static_cast<float>(points[k + 1][1]) - py;
        const float length2 = sx * sx + sy * sy;
        // Negated so that a NaN length is skipped too, before the division below.
        if (!(length2 >= DEGENERATE)) {
            ++k;
            continue;
        }
        // Foot as a fraction of the segment: from (0,0) to (10,0) with the vessel at (4,3), t =
        // 40/100 = 0.4, the foot is (4,0) and the offset (0,3).
        const float t = ((x - px) * sx + (y - py) * sy) / length2;
        if (t < 0.0f) {
            // Before this segment's start: its first point, unless the
            // previous segment's foot was nearer.
            const float qx = x - px;
            const float qy = y - py;
            if (!found || qx * qx + qy * qy < best) {
                offsetX = qx;
                offsetY = qy;
            } else {
                --k;
            }
            found = true;
            finished = true;
        } else if (t < 1.0f) {
            const float qx = x - (px + t * sx);
            const float qy = y - (py + t * sy);
            const float d2 = qx * qx + qy * qy;
            if (found) {
                if (d2 < best) {
                    offsetX = qx;
                    offsetY = qy;
                } else {
                    --k;
                }
                finished = true;
            } else {
                offsetX = qx;
                offsetY = qy;
                best = d2;
                found = true;
                // The first foot is provisional: at a bend the next segment may be closer, so look
                // one further.
                ++k;
            }
        } else {
            ++k;
        }
    }
    if (!found) {
        offsetX = offsetY = 0.0f;
        // The walk reached the last point without a candidate; segment stays there.
        segment = static_cast<int>(k < count ? k : count - 1);
        return false;
    }
    if (!finished)
        --k;
    segment = static_cast<int>(k);
    // With x as first argument the bearing runs clockwise from +y: offset (1,0) is 90 degrees, so
    // heading 100 gives 10.
    headingDifference =
        heading - static_cast<float>(std::atan2(offsetX, offsetY) * DEGREES_PER_RADIAN);
    return true;
}
