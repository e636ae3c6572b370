// Sample times and positions as feeds, files and scripts give them (any
// bits: NaN, infinities, huge, equal and out-of-order times) into an
// object history, a vessel history and a bare time line, mixed with the
// live cap's drops, removals of points and entries, lookups, playback
// cursor moves and a wrapper moving a node. After every step the order
// must hold: finite, non-decreasing times, one path point per node that
// has one, one segment between each two points of the chain (none kept
// where the line makes them as it draws), and the last point and the one
// before it, which the line keeps, those a walk of the chain finds.
//
// Each record of the input is 33 bytes: an operation byte and four
// doubles (time, x, y, z) in the machine's byte order.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/pose/PoseRecord.h"
#include "engine/pose/TranslatableWrapper.h"
#include "lines/Line.h"
#include "lines/Segment.h"
#include "lines/TimeLine.h"
#include "relationships/ObjectHistory.h"
#include "relationships/VesselHistory.h"

namespace {

void check(const TimeLine& line) {
    std::size_t withPoints = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const double time = line.entryAt(i)->getTime();
        if (!std::isfinite(time))
            std::abort();
        if (i > 0 && time < line.entryAt(i - 1)->getTime())
            std::abort();
        if (line.nodeAt(i)->point)
            ++withPoints;
    }
    const Line* path = line.getPathLine();
    std::size_t points = 0;
    std::size_t segments = 0;
    const LinePoint* last = nullptr;
    const LinePoint* beforeLast = nullptr;
    for (const LinePoint* p = path->getFirstPoint(); p; p = p->next) {
        ++points;
        beforeLast = last;
        last = p;
        if (!std::isfinite(p->x) || !std::isfinite(p->y) || !std::isfinite(p->z))
            std::abort();
        const bool kept = !path->makesSegmentsOnDemand() && p->next;
        if ((p->segment != nullptr) != kept)
            std::abort();
        if (p->segment)
            ++segments;
    }
    if (points != withPoints || path->getElementCount() != segments)
        std::abort();
    // The end the line keeps is the one a walk finds.
    if (path->getLastPoint() != last || path->pointBefore(last) != beforeLast)
        std::abort();
}

// An index below n chosen by a number of the input (any bits).
std::size_t pick(double value, std::size_t n) {
    if (!std::isfinite(value))
        return 0;
    return static_cast<std::size_t>(std::fmod(std::fabs(value), 1e9)) % n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ObjectHistory history(nullptr);
    VesselHistory vessel(nullptr);
    TimeLine line;
    TranslatableWrapper wrapper(nullptr, "");
    wrapper.attachTo(&line);
    const std::size_t recordSize = 1 + 4 * sizeof(double);
    for (std::size_t at = 0; at + recordSize <= size && at < 400 * recordSize; at += recordSize) {
        const std::uint8_t operation = data[at];
        double values[4];
        std::memcpy(values, data + at + 1, sizeof values);
        const double time = values[0];
        Orientation heading = Orientation::identity(ORIENTATION_PITCH_HEADING);
        heading.o2 = values[3];
        double position[3];
        Orientation orientation;
        double scale = 0;
        switch (operation % 12) {
        case 0:
        case 1:
            history.addSnapshot(time, values[1], values[2], values[3], &heading,
                                static_cast<float>(values[3]));
            break;
        case 2:
            if (VesselSnapshotNode* node = vessel.startSample(
                    time, static_cast<float>(values[1]), static_cast<float>(values[2]),
                    static_cast<float>(values[3]), heading)) {
                const float offset[3] = {0, 0, 0};
                node->setRudder(static_cast<float>(values[1]), offset);
                node->setCogSog(static_cast<float>(values[2]), static_cast<float>(values[3]));
            }
            break;
        case 3:
            line.appendPoint(time, values[1], values[2], values[3]);
            break;
        case 4:
            history.dropOldest(static_cast<std::size_t>(operation) % 8);
            vessel.dropOldest(static_cast<std::size_t>(operation) % 5);
            break;
        case 5:
            history.getPoseAtTime(time, position, orientation, scale);
            vessel.getRudderAt(time, orientation);
            vessel.getCurrentSounder();
            line.getPositionAt(time, position);
            break;
        case 6:
            history.moveCursorTo(time);
            if (history.getCursor()) {
                ObjectHistory::Sample sample;
                history.getCurrentSample(sample);
                history.nextSample(sample);
            }
            break;
        case 7:
            if (!line.empty())
                line.removePoint(line.entryAt(pick(values[1], line.size())));
            break;
        case 8:
            if (!line.empty())
                line.dropEntry(line.entryAt(pick(values[1], line.size())));
            break;
        case 9:
            // A wrapper on a node (1-based), moved where the record says.
            wrapper.setIndexInteger(static_cast<int>(pick(values[1], 64)), 0);
            wrapper.setPositionXYZ(values[1], values[2], values[3], 0x803f00);
            break;
        case 10:
            line.seek(time);
            line.next();
            line.previous();
            line.getAt(time);
            break;
        default: {
            double fraction = 0;
            void* next = nullptr;
            history.bracket(time, fraction, next);
            if (!history.empty())
                history.dropEntry(history.entryAt(pick(values[1], history.size())));
            break;
        }
        }
        check(history);
        check(vessel);
        check(line);
    }
    return 0;
}
