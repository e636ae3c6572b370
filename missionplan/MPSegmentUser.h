// The line of a mission segment: one segment, grey, 0.15 wide.
#pragma once

#include "lines/SegmentUser.h"

class MPSegmentUser : public SegmentUser {
public:
    MPSegmentUser();
    ~MPSegmentUser() override;

    const char* className() const override { return "MPSegmentUser"; }
    static Object* create();
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    // Both ends, as world points.
    void setEndpoints(const double start[3], const double end[3]);
    // The start colour; a negative end component takes the start's.
    void setColors(float r, float g, float b, float endR, float endG, float endB);
    Segment* getSegment() const { return segment; }

private:
    Segment* segment = nullptr;
};
