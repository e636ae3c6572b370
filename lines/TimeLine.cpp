/*
 * Keeps a time sequence of nodes and the points of a path line in step. Adding a sample inserts
 * its node, then links a new point behind that of the nearest earlier node; dropping one goes the
 * other way, point first, node last. The time line deletes the nodes but not the points, so a node
 * may outlive its point and the lookups check for null. Wrappers reach a node by its 1-based
 * index, to read its point or move it.
 */
#include "lines/TimeLine.h"

#include <cmath>

#include "engine/pose/PosableStateWrapper.h"
#include "engine/pose/PoseRecord.h"
#include "lines/Line.h"

namespace {

bool finite(double time, double x, double y, double z) {
    return std::isfinite(time) && std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

}  // namespace

// Ownership is settled from the argument, because pathLine is no longer null once the body has
// made a line.
TimeLine::TimeLine(Line* line) : pathLine(line), ownsLine(line == nullptr) {
    if (!pathLine) {
        pathLine = new Line;
        pathLine->setWidths(pathWidth);
        // A history's path stays the strip it always was: tubes of its
        // hair width would show nothing more.
        pathLine->setDrawTube(false);
    }
    pathLine->setTimeLine(this);
}

TimeLine::~TimeLine() {
    // The wrappers forget this support: they are not told through a
    // detach, which would ask this half-destroyed object for their lists.
    const std::vector<PosableStateWrapper*> members = wrappers.wrappers();
    // The loop walks a copy, so a change to the wrapper list meanwhile cannot upset it.
    for (PosableStateWrapper* wrapper : members)
        wrapper->forgetSupport();
    for (std::size_t i = 0; i < size(); ++i)
        delete nodeAt(i);
    if (pathLine) {
        // The back pointer is cleared before the release, so a line that ends there has no
        // half-destroyed time line to tell.
        pathLine->setTimeLine(nullptr);
        if (ownsLine)
            pathLine->release();
    }
}

void TimeLine::forgetPathLine(Line* line) {
    if (line != pathLine)
        return;
    pathLine = nullptr;
    ownsLine = false;
    // The nodes' points went with the line.
    for (std::size_t i = 0; i < size(); ++i)
        nodeAt(i)->point = nullptr;
}

// Forgets the refreshed node when its entry goes, since dropEntry deletes that node right after
// the removal.
void TimeLine::aboutToRemove(Entry* entry) {
    if (refreshedItem && refreshedItem == nodeOf(entry)) {
        refreshedItem = nullptr;
        refreshedIndex = -1;
    }
}

// --- adding and removing ---

TimeSequence::Entry* TimeLine::appendNode(double time, TimeLineNode* node, double x, double y,
                                          double z) {
    if (!node || !finite(time, x, y, z))
        return nullptr;
    // The comparison is exact: after samples at 1.0 and 2.0, a call at 2.0 moves the existing
    // point, while 1.5 or 2.001 goes on to the insertion.
    if (!empty() && time == getEndTime()) {
        // A second sample at the last time moves the last point.
        LinePoint* last = nodeOf(getTail())->point;
        node->point = last;
        if (last && pathLine)
            pathLine->movePoint(last, x, y, z);
        return nullptr;
    }
    if (empty() && pathLine)
        pathLine->setPositionXYZ(x, y, z);
    Entry* entry = insert(time, node);
    if (!pathLine) {
        node->point = nullptr;
        return entry;
    }
    LinePoint* made = pathLine->newPoint();
    made->x = x;
    made->y = y;
    made->z = z;
    node->point = made;
    // The point before it in time: that of the nearest earlier node that
    // still has one.
    LinePoint* before = nullptr;
    // With nodes at 1, 2 and 4, a sample at 3 links behind the point of 2, or behind that of 1 if
    // 2 has lost its point; before stays null if neither has one.
    for (const Entry* earlier = TimeSequence::before(entry); earlier && !before;
         earlier = TimeSequence::before(earlier))
        before = nodeOf(earlier)->point;
    pathLine->linkPoint(made, before);
    // A point linked into the middle changes the path on both sides of it, hence a fit for it and
    // one for its predecessor.
    pathLine->fitSegment(made);
    pathLine->fitSegment(before);
    return entry;
}

TimeSequence::Entry* TimeLine::appendPoint(double time, double x, double y, double z) {
    auto* node = new TimeLineNode;
    Entry* entry = appendNode(time, node, x, y, z);
    // Null also covers a sample that only moved the last point. The node has no entry then, and
    // deleting it leaves the point alone.
    if (!entry)
        delete node;
    return entry;
}

TimeSequence::Entry* TimeLine::attachPoint(double time, LinePoint* point) {
    if (!point || !std::isfinite(time))
        return nullptr;
    auto* node = new TimeLineNode;
    Entry* entry = insert(time, node);
    if (!entry) {
        delete node;
        return nullptr;
    }
    node->point = point;
    return entry;
}

void TimeLine::removePoint(Entry* entry) {
    if (!pathLine || !contains(entry))
        return;
    TimeLineNode* node = nodeOf(entry);
    if (node && node->point) {
        pathLine->removePoint(node->point);
        node->point = nullptr;
    }
}

void TimeLine::dropEntry(Entry* entry) {
    if (!contains(entry))
        return;
    // The order matters: removePoint acts only while the sequence still contains the entry, the
    // node must be fetched before the entry goes, and aboutToRemove may still compare it, so it is
    // deleted last.
    removePoint(entry);
    TimeLineNode* node = nodeOf(entry);
    remove(entry);
    delete node;
}

LinePoint* TimeLine::getCurrentPoint() const {
    const TimeLineNode* node = nodeOf(getCursor());
    return node ? node->point : nullptr;
}

// --- lookups ---

TimeLineNode* TimeLine::interpolatePosition(double time, double& fraction,
                                            TimeLineNode*& nextItem, double* position) {
    void* later = nullptr;
    double f = 0.0;
    auto* earlier = static_cast<TimeLineNode*>(bracket(time, f, later));
    auto* next = static_cast<TimeLineNode*>(later);
    if (!earlier || !next || !earlier->point || !next->point)
        return nullptr;
    fraction = f;
    nextItem = next;
    if (position) {
        // Between nodes at times 10 and 20, time 12.5 gives f = 0.25; an x going from 4 to 8 then
        // comes out as 5.
        const LinePoint& a = *earlier->point;
        const LinePoint& b = *next->point;
        position[0] = a.x + (b.x - a.x) * f;
        position[1] = a.y + (b.y - a.y) * f;
        position[2] = a.z + (b.z - a.z) * f;
    }
    return earlier;
}

bool TimeLine::getPositionAt(double time, double position[3]) {
    double fraction = 0.0;
    TimeLineNode* next = nullptr;
    return interpolatePosition(time, fraction, next, position) != nullptr;
}

void TimeLine::drawRange(float detail, Window3D* window, double fromTime, double toTime) {
    if (empty() || !pathLine)
        return;
    const auto* from = static_cast<TimeLineNode*>(getAt(fromTime));
    const auto* to = static_cast<TimeLineNode*>(getAt(toTime));
    pathLine->drawRange(detail, window, from ? from->point : nullptr, to ? to->point : nullptr);
}

TimeLineNode* TimeLine::getNodeByIndex(int index) const {
    // Index 1 is entry 0. Zero and negatives are turned away before the cast, which would wrap
    // them to huge unsigned values.
    if (index < 1)
        return nullptr;
    return nodeAt(static_cast<std::size_t>(index) - 1);
}

// --- wrappers ---

bool TimeLine::hasEntry(PosableStateWrapper* wrapper) {
    const TimeLineNode* node = wrapper ? getNodeByIndex(wrapper->getIndexInteger(0)) : nullptr;
    return node && node->point;
}

void TimeLine::storeWrapper(PosableStateWrapper* wrapper, std::uint32_t& mask) {
    TimeLineNode* node = wrapper ? getNodeByIndex(wrapper->getIndexInteger(0)) : nullptr;
    const double* position = node && node->point ? wrapper->getPosition(mask) : nullptr;
    // A point that is not finite would break the path and every position
    // read from it: nothing is stored.
    if (!position || !pathLine || !std::isfinite(position[0]) || !std::isfinite(position[1])) {
        mask = 0;
        return;
    }
    LinePoint* point = node->point;
    // The wrapper's z is neither used nor checked; the point keeps its own.
    pathLine->movePoint(point, position[0], position[1], point->z);
}

void TimeLine::refreshWrapper(PosableStateWrapper* wrapper, std::uint32_t& mask) {
    if (!wrapper)
        return;
    constexpr std::uint32_t ownPosition = PoseMask::CURRENT | PoseMask::POSITION;
    // With REFRESH set, the caller's bits stay and the two position bits are added; without it,
    // bits other than those two are dropped.
    mask = (mask & PoseMask::REFRESH) ? mask | ownPosition : mask & ownPosition;
    refreshedIndex = wrapper->getIndexInteger(0);
    refreshedItem = getNodeByIndex(refreshedIndex);
    if (!refreshedItem || !refreshedItem->point) {
        mask = 0;
        return;
    }
    const LinePoint& point = *refreshedItem->point;
    wrapper->beginSupportUpdate();
    wrapper->setPositionXYZ(point.x, point.y, point.z, mask);
    wrapper->endSupportUpdate();
}

PosableWrapperList* TimeLine::findWrapperList(PosableStateWrapper* wrapper, bool noCreate,
                                              bool ignoreRange) {
    (void)ignoreRange;
    // The list exists as long as the time line, so noCreate only decides whether a wrapper not yet
    // in it gets the list or null.
    if (!wrapper || (noCreate && !wrappers.contains(wrapper)))
        return nullptr;
    return &wrappers;
}

void TimeLine::htmlInfo(std::ostream& out, short level) const {
    TimeSequence::htmlInfo(out, level);
    out << "<h" << level << ">TimeLine</h" << level << ">";
    if (pathLine)
        pathLine->htmlInfo(out, static_cast<short>(level - 1));
    out << "<hr><br>";
}
