// The base of every item a time line holds: the point of the path line at
// which its sample is drawn. Histories and navigation paths derive their
// samples and waypoints from it.
#pragma once

struct LinePoint;

class TimeLineNode {
public:
    TimeLineNode() = default;
    virtual ~TimeLineNode();
    TimeLineNode(const TimeLineNode&) = delete;
    TimeLineNode& operator=(const TimeLineNode&) = delete;

    // The path line's point (the line owns it); null once the point was
    // removed, and readers then take the node for missing.
    LinePoint* point = nullptr;
};
