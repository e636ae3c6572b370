#include "relationships/VesselHistory.h"

#include <algorithm>
#include <cmath>

#include "utilities/Helpers.h"

// ---------------------------------------------------------------------------
// Snapshots

VesselSnapshotNode::VesselSnapshotNode(double time, float x, float y, float z)
    : time(time), position{x, y, z} {}

VesselSnapshotNode::~VesselSnapshotNode() = default;

void VesselSnapshotNode::setPosition(float x, float y, float z) {
    position[0] = x;
    position[1] = y;
    position[2] = z;
}

void VesselSnapshotNode::setRudder(float angle, const float offset[3]) {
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
    xte = std::sqrt(x * x + y * y);
    headingDifference = difference;
}

void VesselSnapshotNode::writeLogRow(double rowTime, FILE* out) const {
    if (!out)
        return;
    const double yaw = rudder ? rudder->o2 : 0.0;
    std::fprintf(out, "%13.2f %7.3f %7.3f %8.3f %8.3f %8.3f %10.3f %10.3f %10.3f %7.2f %7.2f\n",
                 rowTime, cog, sog, xte, xteX, xteY, position[0], position[1], position[2], yaw,
                 headingDifference);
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

VesselSnapshotNode* VesselHistory::startSample(double time, float x, float y, float z,
                                               const Orientation& orientation) {
    const std::size_t count = getSampleCount();
    const bool refill = count > 0 && getSample(count - 1).time == time;
    // The base inserts after every sample at or before the time.
    std::size_t index = count;
    while (index > 0 && getSample(index - 1).time > time)
        --index;
    // The base refuses what is not finite; no snapshot is opened for it.
    if (!addSnapshot(time, x, y, z, &orientation, -1.0f))
        return nullptr;
    if (refill) {
        // The sample at the last time is refilled: it takes the new
        // position and orientation.
        editSample(count - 1).orientation = orientation;
        current = snapshots[count - 1].get();
        current->setPosition(x, y, z);
        return current;
    }
    auto node = std::make_unique<VesselSnapshotNode>(time, x, y, z);
    current = node.get();
    snapshots.insert(snapshots.begin() + static_cast<std::ptrdiff_t>(index), std::move(node));
    return current;
}

void VesselHistory::dropOldest(std::size_t keep) {
    if (snapshots.size() <= keep)
        return;
    const std::size_t dropped = snapshots.size() - keep;
    for (std::size_t i = 0; i < dropped; ++i)
        if (snapshots[i].get() == current)
            current = nullptr;
    snapshots.erase(snapshots.begin(), snapshots.begin() + static_cast<std::ptrdiff_t>(dropped));
    ObjectHistory::dropOldest(keep);
}

VesselSnapshotNode* VesselHistory::getSnapshot(std::size_t i) const {
    return i < snapshots.size() ? snapshots[i].get() : nullptr;
}

bool VesselHistory::bracket(double time, const VesselSnapshotNode*& a,
                            const VesselSnapshotNode*& b, double& fraction) {
    const std::size_t count = getSampleCount();
    if (count == 0 || !(time >= getStartTime()) || !(time <= getEndTime()))
        return false;
    moveCursorTo(time);
    const std::size_t earlier = getCursor();
    if (earlier >= count)
        return false;
    const std::size_t later = earlier + 1 < count ? earlier + 1 : earlier;
    a = snapshots[earlier].get();
    b = snapshots[later].get();
    const double span = getSample(later).time - getSample(earlier).time;
    fraction = span > 0.0 ? (time - getSample(earlier).time) / span : 0.0;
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
    value = lerp(a->getSounder(), b->getSounder(), f);
    return true;
}

bool VesselHistory::getCogSogAt(double time, float& cog, float& sog) {
    const VesselSnapshotNode* a = nullptr;
    const VesselSnapshotNode* b = nullptr;
    double f = 0.0;
    if (!bracket(time, a, b, f))
        return false;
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
    x = static_cast<float>(lerp(a->getXTEx(), b->getXTEx(), f));
    y = static_cast<float>(lerp(a->getXTEy(), b->getXTEy(), f));
    return true;
}

const VesselSnapshotNode* VesselHistory::atCursor() const { return getSnapshot(getCursor()); }

const Orientation* VesselHistory::getCurrentRudder() const {
    const VesselSnapshotNode* node = atCursor();
    return node ? node->getRudder() : nullptr;
}

double VesselHistory::getCurrentSounder() const {
    const VesselSnapshotNode* node = atCursor();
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
