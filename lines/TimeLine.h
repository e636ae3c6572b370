// Time-stamped samples drawn as a path: a time sequence whose items are
// time-line nodes, each with its point on a path line (one point per node,
// joined in time order), with the position interpolated between nodes,
// the nodes reached by a 1-based index, and the wrapper-support operations
// through which posable-state wrappers read and move one node's point.
// Object histories and navigation paths derive from it.
#pragma once

#include <cstdint>
#include <ostream>

#include "engine/pose/PosableWrapperList.h"
#include "engine/pose/PosableWrapperSupport.h"
#include "lines/TimeLineNode.h"
#include "utilities/TimeSequence.h"

class Line;
struct LinePoint;
class Window3D;

class TimeLine : public TimeSequence, public PosableWrapperSupport {
public:
    // The segment widths of a path line the time line makes itself.
    static constexpr float pathWidth = 0.02f;

    // Without a line the time line makes one of its own (and releases it
    // when it goes); a given line is used as it is (and left when it goes).
    explicit TimeLine(Line* pathLine = nullptr);
    // Destroys every node, lets go of its wrappers and of the path line.
    ~TimeLine() override;

    // Adds the node at the time with a new path point at (x, y, z), joined
    // into the line in time order (the first point also places the line).
    // At the last node's time nothing is added: that node's point moves
    // there, the node is given it and stays the caller's, and the answer is
    // null. Null too, with nothing changed, for a time or position that is
    // not finite.
    Entry* appendNode(double time, TimeLineNode* node, double x, double y, double z);
    // appendNode with a new plain node.
    Entry* appendPoint(double time, double x, double y, double z);
    // A plain node at the time for a point already on the path line, which
    // stays where it is. Null, with nothing added, for a time that is not
    // finite.
    Entry* attachPoint(double time, LinePoint* point);
    // Takes the entry's point off the path line; the entry stays, its node
    // without a point.
    void removePoint(Entry* entry);
    // Removes the entry with its point and its node.
    void dropEntry(Entry* entry);

    // The node of an entry, and of the i-th entry (0 the earliest).
    static TimeLineNode* nodeOf(const Entry* entry) {
        return entry ? static_cast<TimeLineNode*>(entry->getItem()) : nullptr;
    }
    TimeLineNode* nodeAt(std::size_t index) const { return nodeOf(entryAt(index)); }
    // The point of the cursor's node, null when none.
    LinePoint* getCurrentPoint() const;

    // The earlier node of the interval holding the time, the later one and
    // the fraction; with a position wanted, the interpolated position.
    // Null outside the first-to-last interval or when either node has no
    // point.
    TimeLineNode* interpolatePosition(double time, double& fraction, TimeLineNode*& nextItem,
                                      double* position);
    bool getPositionAt(double time, double position[3]);
    // The path line from the point in force at one time to that at another.
    void drawRange(float detail, Window3D* window, double fromTime, double toTime);
    // 1-based: the node of index 1 to size(); null outside.
    TimeLineNode* getNodeByIndex(int index) const;

    // Wrappers name a node by its 1-based index in dimension 0.
    bool hasEntry(PosableStateWrapper* wrapper) override;
    // Moves the node's point to the wrapper's x and y (its z stays); a
    // position that is not finite is not stored.
    void storeWrapper(PosableStateWrapper* wrapper, std::uint32_t& mask) override;
    // Sets the wrapper's position from the node's point.
    void refreshWrapper(PosableStateWrapper* wrapper, std::uint32_t& mask) override;
    // The one list of the time line, for any wrapper.
    PosableWrapperList* findWrapperList(PosableStateWrapper* wrapper, bool noCreate,
                                        bool ignoreRange) override;
    TimeLineNode* getRefreshedItem() const { return refreshedItem; }
    int getRefreshedIndex() const { return refreshedIndex; }

    // The sequence's section, "<hN>TimeLine</hN>", the path line's page one
    // level up, a rule.
    void htmlInfo(std::ostream& out, short level) const;

    Line* getPathLine() const { return pathLine; }
    // Told by a path line that goes before the time line.
    void forgetPathLine(Line* line);

protected:
    void aboutToRemove(Entry* entry) override;

private:
    Line* pathLine = nullptr;
    bool ownsLine = false;
    PosableWrapperList wrappers;
    TimeLineNode* refreshedItem = nullptr;
    int refreshedIndex = -1;
};
