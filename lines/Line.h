// A polyline scene object: a chain of points joined by segments, drawn as
// one line strip (compiled into a display list). Its points may be ordered
// by time through a time line, which inserts them itself; the object
// histories and navigation paths draw their paths with it.
#pragma once

#include <GL/gl.h>

#include <memory>
#include <ostream>

#include "lines/SegmentUser.h"

class Segment;
class TimeLine;
struct ObjectTypeInfo;

// One point of a line. The colour, width and height are the point's own
// (null: the line's); the segment runs from this point to the next.
struct LinePoint {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    // Red, green, blue, alpha.
    std::unique_ptr<float[]> color;
    std::unique_ptr<float> width;
    std::unique_ptr<float> height;
    Segment* segment = nullptr;
    LinePoint* next = nullptr;
};

class Line : public SegmentUser {
public:
    Line();
    // Frees every point and the display lists; segments go with the
    // collection.
    ~Line() override;

    const char* className() const override { return "Line"; }
    // The type's registration once "Line" is registered, else null.
    ObjectTypeInfo* getTypeInfo() override { return typeInfo; }

    // A zeroed point record, not yet in the chain.
    LinePoint* newPoint() const;
    // Unlinks and frees a point of this line with its own values and its
    // segment. The point before it then runs straight to the one after it
    // (or ends, when the removed point was the last), so no segment keeps
    // the freed point's place or values.
    void removePoint(LinePoint* point);
    // Moves a point and the segments that meet there.
    void movePoint(LinePoint* point, double x, double y, double z);
    // Joins a point into the chain after another (null: as the head). The
    // caller adds the segments.
    void linkPoint(LinePoint* point, LinePoint* after);
    // The point before one of the chain (null for the head or a stranger).
    LinePoint* pointBefore(const LinePoint* point) const;
    LinePoint* getFirstPoint() const { return firstPoint; }

    // The points from first (null: the head) to last (null: the end) as one
    // line strip in the segments' colours; the strip runs on to the point
    // after last. With the display-list flag the strip is compiled once per
    // range and change of the data.
    void drawRange(float detail, Window3D* window, LinePoint* first, LinePoint* last);
    // The whole line, or, with a time line, up to the point in force at the
    // object's time.
    void Draw(float detail, Window3D* window) override;

    void setColor(float red, float green, float blue);
    void setAlpha(float alpha);
    // Red, green, blue, alpha of the start colour.
    const float* getColor() const { return startColor; }
    float getAlpha() const { return startColor[3]; }
    void setUseDisplayList(bool on) { useDisplayList = on; }
    bool usesDisplayList() const { return useDisplayList; }
    // The data changed: the list is compiled again at its next use.
    void markStale() { stripStale = true; }
    bool isStripStale() const { return stripStale; }

    void setTimeLine(TimeLine* line) { timeLine = line; }
    TimeLine* getTimeLine() const { return timeLine; }

    // "<hN>Line</hN>" and the first point.
    void htmlInfo(std::ostream& out, short level) override;

    // Makes the point's segment run to the next point (made when missing,
    // dropped when there is no next point), in the points' own colours and
    // widths or the line's.
    void fitSegment(LinePoint* point);

private:
    void drawStrip(Window3D* window, LinePoint* start, LinePoint* stop);

    LinePoint* firstPoint = nullptr;
    GLuint stripList = 0;
    bool stripStale = true;
    bool useDisplayList = true;
    LinePoint* lastFirst = nullptr;
    LinePoint* lastLast = nullptr;
    // Not owned: the time line that orders the points attaches itself.
    TimeLine* timeLine = nullptr;

    static inline ObjectTypeInfo* typeInfo = nullptr;
};
