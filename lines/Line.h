// A polyline scene object ("Line", made from a scene element): a chain of
// points joined by segments, drawn as one line strip or, at fine detail, as
// tubes, each compiled into a display list. Its points may be ordered
// by time through a time line, which inserts them itself; the object
// histories and navigation paths draw their paths with it.
#pragma once

#include <GL/gl.h>

#include <memory>
#include <ostream>

#include "lines/SegmentUser.h"
#include "utilities/SmallRecordPool.h"

namespace kelp {
class Xml;
}
class Segment;
class TimeLine;
struct ObjectTypeInfo;

// A point's own colour and sizes: one block, made only for a point that
// has any (most have none).
struct LinePointStyle {
    float color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float width = 0.0f;
    float height = 0.0f;
    bool hasColor = false;
    bool hasWidth = false;
    bool hasHeight = false;
};

// One point of a line. The colour, width and height are the point's own
// (null: the line's); the segment runs from this point to the next.
struct LinePoint {
    // Made by the million (a history's path): cut from the small-record pool.
    static void* operator new(std::size_t bytes) { return allocateSmallRecord(bytes); }
    static void operator delete(void* memory, std::size_t bytes) noexcept {
        releaseSmallRecord(memory, bytes);
    }

    // Red, green, blue, alpha (the line's alpha).
    float* color() const { return style && style->hasColor ? style->color : nullptr; }
    const float* width() const { return style && style->hasWidth ? &style->width : nullptr; }
    const float* height() const { return style && style->hasHeight ? &style->height : nullptr; }
    void setColor(float red, float green, float blue, float alpha) {
        LinePointStyle& own = ownStyle();
        own.color[0] = red;
        own.color[1] = green;
        own.color[2] = blue;
        own.color[3] = alpha;
        own.hasColor = true;
    }
    void setWidth(float value) {
        ownStyle().width = value;
        style->hasWidth = true;
    }
    void setHeight(float value) {
        ownStyle().height = value;
        style->hasHeight = true;
    }

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    std::unique_ptr<LinePointStyle> style;
    Segment* segment = nullptr;
    LinePoint* next = nullptr;

private:
    LinePointStyle& ownStyle() {
        if (!style)
            style = std::make_unique<LinePointStyle>();
        return *style;
    }
};

class Line : public SegmentUser {
public:
    Line();
    // Frees every point and the display lists; segments go with the
    // collection.
    ~Line() override;

    const char* className() const override { return "Line"; }
    // Registers "Line" (no extension: lines come from scene elements).
    static void registerType();
    static Object* create();
    // The type's registration once "Line" is registered, else null.
    ObjectTypeInfo* getTypeInfo() override { return typeInfo; }

    // The shared attributes, the colours, widths and drawTube, then every
    // "Node" child ("x y z" text, optional time, color, width, height).
    Object* LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid = -1) override;
    // What LoadXML reads: the colours, widths, drawTube and every point as
    // a "Node" in chain order, with its time when a time line orders it.
    bool sceneElementState(SceneElementParts& parts, const std::string& basePath) override;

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
    // The point before one of the chain (null for the head or a stranger);
    // at once for the last point, by a walk from the head for any other.
    LinePoint* pointBefore(const LinePoint* point) const;
    LinePoint* getFirstPoint() const { return firstPoint; }
    LinePoint* getLastPoint() const { return lastPoint; }

    // The points from first (null: the head) to last (null: the end): below
    // detail 0.5 (with drawTube) as the segments' tubes, ending at last;
    // else as one line strip in the segments' colours, which runs on to the
    // point after last. With the display-list flag each form is compiled
    // once per range and change of the data, at the detail of that time.
    void drawRange(float detail, Window3D* window, LinePoint* first, LinePoint* last);
    // The whole line, or, with a time line, up to the point in force at the
    // object's time.
    void Draw(float detail, Window3D* window) override;

    // The line's colours; the strip is compiled again.
    void setColor(float red, float green, float blue);
    // The line's alpha, and that of the points' own colours.
    void setAlpha(float alpha);
    // Red, green, blue, alpha of the start colour.
    const float* getColor() const { return startColor; }
    float getAlpha() const { return startColor[3]; }
    void setUseDisplayList(bool on) { useDisplayList = on; }
    bool usesDisplayList() const { return useDisplayList; }
    // The data changed: both lists are compiled again at their next use.
    void markStale() { stripStale = tubeStale = true; }
    bool isStripStale() const { return stripStale; }
    bool isTubeStale() const { return tubeStale; }
    void setDrawTube(bool on) { drawTube = on; }
    bool getDrawTube() const { return drawTube; }

    void setTimeLine(TimeLine* line) { timeLine = line; }
    TimeLine* getTimeLine() const { return timeLine; }

    // "<hN>Line</hN>" and the first point.
    void htmlInfo(std::ostream& out, short level) override;

    // Makes the point's segment run to the next point (made when missing,
    // dropped when there is no next point), in the points' own colours and
    // widths or the line's.
    void fitSegment(LinePoint* point);
    // For a line that grows by the sample and draws without a display
    // list (a history's path): no segment object is kept per point, each is
    // made as the line draws. Only before the first point.
    void setSegmentsOnDemand();
    bool makesSegmentsOnDemand() const { return segmentsOnDemand; }

private:
    // The segment from the point to the next: the point's own, or, made as
    // the line draws, the one scratch segment; null at the end.
    Segment* segmentOf(LinePoint* point);
    void fillSegment(Segment& segment, const LinePoint* point, const LinePoint* following);
    void drawStrip(Window3D* window, LinePoint* start, LinePoint* stop);
    void drawTubes(float detail, Window3D* window, LinePoint* start, LinePoint* stop);
    // Calls the list, compiling it first when stale (directly, without a
    // list name to be had).
    template <class Drawing>
    void callList(GLuint& list, bool& stale, Drawing draw);
    // A point of a Node element, linked after the previous one or placed by
    // the time line; joined to the point before it.
    void readNode(kelp::Xml& xml, LinePoint*& previous);

    // The point before one, found by a walk from the head.
    LinePoint* searchBefore(const LinePoint* point) const;

    LinePoint* firstPoint = nullptr;
    // The end of the chain and the point before it (null for a single
    // point), kept by every link and removal.
    LinePoint* lastPoint = nullptr;
    LinePoint* beforeLast = nullptr;
    bool segmentsOnDemand = false;
    std::unique_ptr<Segment> scratchSegment;
    GLuint stripList = 0;
    bool stripStale = true;
    GLuint tubeList = 0;
    bool tubeStale = true;
    bool drawTube = true;
    bool useDisplayList = true;
    LinePoint* lastFirst = nullptr;
    LinePoint* lastLast = nullptr;
    // The time line that orders the points attaches itself; it is owned
    // only when the line made it for its own timed nodes.
    TimeLine* timeLine = nullptr;
    std::unique_ptr<TimeLine> ownTimeLine;

    static inline ObjectTypeInfo* typeInfo = nullptr;
};
