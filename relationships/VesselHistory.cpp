/*
 * Records a vessel's readings over time and plays them back. startSample opens a snapshot, or
 * reopens the last one when the time is the same, and the setters then fill in rudder, sounder,
 * course, speed and cross-track error. Reading works in two ways: the methods taking a time
 * interpolate between the two snapshots that bracket finds, and the getCurrent methods answer the
 * snapshot at the cursor unblended. A snapshot can also be written as a row of a text log.
 */
#include "relationships/VesselHistory.h"

#include <algorithm>
#include <cmath>

#include "lines/Line.h"
#include "utilities/Helpers.h"

// ---------------------------------------------------------------------------
// Snapshots

VesselSnapshotNode::VesselSnapshotNode(double time) : time(time) {}

VesselSnapshotNode::~VesselSnapshotNode() = default;

// Callers index the result from 0 to 2, so x, y and z must stay adjacent doubles in the point.
const double* VesselSnapshotNode::getPosition() const { return point ? &point->x : nullptr; }

void VesselSnapshotNode::setRudder(float angle, const float offset[3]) {
    // Made on the first reading only: a null rudder is how getRudderAt knows that a snapshot has
    // none. The angle goes in o2; the other angles keep their identity values.
    if (!rudder)
        rudder = std::make_unique<Orientation>(Orientation::identity(ORIENTATION_PITCH_HEADING));
    rudder->o2 = angle;
    std::copy(offset, offset + 3, rudderOffset);
}

void VesselSnapshotNode::setSounder(float value, const float offset[3]) {
    sounder = value;
    std::copy(offset, offset + 3, sounderOffset);
}

void VesselSnapshotNode::setCogSog(float courseOverGround, float speedOverGround) {
    cog = courseOverGround;
    sog = speedOverGround;
}

void VesselSnapshotNode::setCrossTrackError(float x, float y, float difference) {
    xteX = x;
    xteY = y;
    // The length of the offset, so never negative: 3 and 4 give 5. The side is told only by xteX
    // and xteY.
    xte = std::sqrt(x * x + y * y);
    headingDifference = difference;
}

// The time comes from the caller, not from the snapshot. A missing rudder or point is written as
// zeros, so every row has eleven columns, in the order of writeVesselLogHeader.
void VesselSnapshotNode::writeLogRow(double rowTime, FILE* out) const {
    if (!out)
        return;
    const double yaw = rudder ? rudder->o2 : 0.0;
    const double origin[3] = {0.0, 0.0, 0.0};
    const double* at = point ? &point->x : origin;
    std::fprintf(out, "%13.2f %7.3f %7.3f %8.3f %8.3f %8.3f %10.3f %10.3f %10.3f %7.2f %7.2f\n",
                 rowTime, cog, sog, xte, xteX, xteY, at[0], at[1], at[2], yaw,
                 headingDifference);
    // Flushed row by row, so the log can be read while recording goes on.
    std::fflush(out);
}

void writeVesselLogHeader(FILE* out) {
    if (!out)
        return;
    std::fputs("time          cog       sog   XTE      XTEx     XTEy       X          Y          Z "
               "       Yaw     dHeading\n",
               out);
    std::fflush(out);
}

// ---------------------------------------------------------------------------
// The history

VesselHistory::VesselHistory(Object* owner) : ObjectHistory(owner) {}

VesselHistory::~VesselHistory() = default;

// Returns null when the sample is refused, and current then stays on the earlier snapshot. On
// success the result belongs to the history and is for the caller to fill.
VesselSnapshotNode* VesselHistory::startSample(double time, float x, float y, float z,
                                               const Orientation& orientation) {
    if (!acceptsSample(time, x, y, z))
        return nullptr;
    // The times must be exactly equal. Readings already in that snapshot stay until their setters
    // are called again.
    if (!empty() && time == getEndTime()) {
        // The sample at the last time is refilled: the last snapshot takes
        // the new position and orientation.
        auto* last = static_cast<VesselSnapshotNode*>(nodeOf(getTail()));
        current = last;
        last->orientation = orientation;
        if (LinePoint* at = last->point)
            if (Line* line = getPathLine())
                line->movePoint(at, x, y, z);
        return current;
    }
    auto* node = new VesselSnapshotNode(time);
    if (!appendSnapshotNode(time, node, x, y, z, orientation, -1.0)) {
        // A refused node was not taken over by the history, so it is freed here.
        delete node;
        return nullptr;
    }
    current = node;
    return current;
}

void VesselHistory::dropOldest(std::size_t keep) {
    while (size() > keep) {
        // Cleared first, so that current never refers to a snapshot that has left the history.
        if (nodeOf(getHead()) == current)
            current = nullptr;
        dropEntry(getHead());
    }
}

// On false the outputs are untouched. On true the readers use both a and b without a null test, so
// both must be set.
bool VesselHistory::bracket(double time, const VesselSnapshotNode*& a,
                            const VesselSnapshotNode*& b, double& fraction) {
    TimeLineNode* later = nullptr;
    double f = 0.0;
    TimeLineNode* earlier = interpolatePosition(time, f, later, nullptr);
    if (!earlier)
        return false;
    a = static_cast<const VesselSnapshotNode*>(earlier);
    b = static_cast<const VesselSnapshotNode*>(later);
    fraction = f;
    return true;
}

bool VesselHistory::getRudderAt(double time, Orientation& result) {
    const VesselSnapshotNode* a = nullptr;
    const VesselSnapshotNode* b = nullptr;
    double f = 0.0;
    if (!bracket(time, a, b, f))
        return false;
    // A snapshot without a rudder reading takes its neighbour's.
    const Orientation* from = a->getRudder() ? a->getRudder() : b->getRudder();
    const Orientation* to = b->getRudder() ? b->getRudder() : from;
    if (!from)
        return false;
    result.kind = from->kind;
    result.o0 = interpolateAngle(from->o0, to->o0, f);
    result.o1 = interpolateAngle(from->o1, to->o1, f);
    result.o2 = interpolateAngle(from->o2, to->o2, f);
    result.o3 = interpolateAngle(from->o3, to->o3, f);
    return true;
}

bool VesselHistory::getSounderAt(double time, double& value) {
    const VesselSnapshotNode* a = nullptr;
    const VesselSnapshotNode* b = nullptr;
    double f = 0.0;
    if (!bracket(time, a, b, f))
        return false;
    // Halfway between 10 and 20 this gives 15. Unlike the rudder, a sounder value has no mark for
    // missing, so whatever is stored gets blended.
    value = lerp(a->getSounder(), b->getSounder(), f);
    return true;
}

bool VesselHistory::getCogSogAt(double time, float& cog, float& sog) {
    const VesselSnapshotNode* a = nullptr;
    const VesselSnapshotNode* b = nullptr;
    double f = 0.0;
    if (!bracket(time, a, b, f))
        return false;
    // A course wraps around, so a plain lerp would be wrong: in degrees, halfway from 350 to 10 it
    // would give 180.
    cog = static_cast<float>(interpolateAngle(a->getCog(), b->getCog(), f));
    sog = static_cast<float>(lerp(a->getSog(), b->getSog(), f));
    return true;
}

bool VesselHistory::getCrossTrackAt(double time, float& x, float& y) {
    const VesselSnapshotNode* a = nullptr;
    const VesselSnapshotNode* b = nullptr;
    double f = 0.0;
    if (!bracket(time, a, b, f))
        return false;
    // The components are blended, not the length: halfway from (3, 0) to (-3, 0) is (0, 0),
    // although both lengths are 3.
    x = static_cast<float>(lerp(a->getXTEx(), b->getXTEx(), f));
    y = static_cast<float>(lerp(a->getXTEy(), b->getXTEy(), f));
    return true;
}

const VesselSnapshotNode* VesselHistory::atCursor() const {
    // The cast relies on the history holding only VesselSnapshotNode entries, which is what
    // startSample appends.
    return static_cast<const VesselSnapshotNode*>(getCurrentPose());
}

const Orientation* VesselHistory::getCurrentRudder() const {
    const VesselSnapshotNode* node = atCursor();
    return node ? node->getRudder() : nullptr;
}

double VesselHistory::getCurrentSounder() const {
    const VesselSnapshotNode* node = atCursor();
    // With no snapshot at the cursor the answer is 0.0, which can't be told from a real zero; the
    // same goes for the getters below.
    return node ? node->getSounder() : 0.0;
}

double VesselHistory::getCurrentCog() const {
    const VesselSnapshotNode* node = atCursor();
    return node ? node->getCog() : 0.0;
}

double VesselHistory::getCurrentSog() const {
    const VesselSnapshotNode* node = atCursor();
    return node ? node->getSog() : 0.0;
}

double VesselHistory::getCurrentXTEx() const {
    const VesselSnapshotNode* node = atCursor();
    return node ? node->getXTEx() : 0.0;
}

double VesselHistory::getCurrentXTEy() const {
    const VesselSnapshotNode* node = atCursor();
    return node ? node->getXTEy() : 0.0;
}

double VesselHistory::getCurrentXTE() const {
    const VesselSnapshotNode* node = atCursor();
    return node ? node->getXTE() : 0.0;
}
