// The base of every item a time line holds: the point of the path line at
// which its sample is drawn. Histories and navigation paths derive their
// samples and waypoints from it.
#pragma once

#include <cstddef>

#include "utilities/SmallRecordPool.h"

struct LinePoint;

class TimeLineNode {
public:
    TimeLineNode() = default;
    // Made by the million (a history's samples): cut from the small-record
    // pool, derived nodes at their own size.
    static void* operator new(std::size_t bytes) { return allocateSmallRecord(bytes); }
    static void operator delete(void* memory, std::size_t bytes) noexcept {
        releaseSmallRecord(memory, bytes);
    }
    virtual ~TimeLineNode();
    TimeLineNode(const TimeLineNode&) = delete;
    TimeLineNode& operator=(const TimeLineNode&) = delete;

    // The path line's point (the line owns it); null once the point was
    // removed, and readers then take the node for missing.
    LinePoint* point = nullptr;
};
