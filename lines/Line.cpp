/*
 * Builds a polyline from a scene element, edits it and draws it. LoadXML hands each Node child to
 * readNode, which links a point into the singly linked chain and has fitSegment lay the segment
 * that leads to it; removePoint and movePoint refit the neighbouring segments the same way. Draw
 * lets the time line decide how far the line goes, drawRange chooses strip or tubes, and callList
 * replays or recompiles the matching display list. Edits reach the screen through the two stale
 * flags: while a flag is clear, the old list is replayed. linkPoint only joins the chain, so
 * fitSegment must follow it.
 */
#include "lines/Line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "engine/scene/ObjectTypeRegistry.h"
#include "kelp/Xml.h"
#include "lines/Segment.h"
#include "lines/TimeLine.h"

Line::Line() = default;

void Line::registerType() {
    // Only the first call registers the type; later calls find typeInfo set and add no second
    // entry.
    if (!typeInfo)
        typeInfo = ObjectTypeRegistry::registerType("Line", "", &Line::create,
                                                    ObjectTypeRegistry::standardMenu);
}

Object* Line::create() { return new Line; }

Line::~Line() {
    // The time line that attached itself is told by its owner; only the
    // pointer is dropped here.
    if (timeLine)
        timeLine->forgetPathLine(this);
    ownTimeLine.reset();
    // The next pointer is read before the delete, since the point is gone afterwards. A loop
    // rather than recursion keeps the stack flat however long the chain is.
    while (firstPoint) {
        LinePoint* point = firstPoint;
        firstPoint = point->next;
        delete point;
    }
    // List name 0 means none was ever generated, so there is nothing to give back.
    if (stripList != 0)
        glDeleteLists(stripList, 1);
    if (tubeList != 0)
        glDeleteLists(tubeList, 1);
}

// --- the point chain ---

LinePoint* Line::newPoint() const { return new LinePoint; }

// Walks from the head, so the cost grows with the chain. The head and a point outside the chain
// both give null; a caller that must tell them apart compares with firstPoint, as removePoint
// does.
LinePoint* Line::searchBefore(const LinePoint* point) const {
    if (!point || point == firstPoint)
        return nullptr;
    for (LinePoint* at = firstPoint; at; at = at->next)
        if (at->next == point)
            return at;
    return nullptr;
}

LinePoint* Line::pointBefore(const LinePoint* point) const {
    // The last point is the one a track moves at every fix: its neighbour
    // is kept, so the move costs the same however long the track.
    if (point && point == lastPoint)
        return beforeLast;
    return searchBefore(point);
}

// Splices without a walk and keeps lastPoint and beforeLast right. In a chain A, B, linking C
// after B makes B beforeLast and C lastPoint; linking C after A leaves B last but makes C
// beforeLast. In an empty chain the point becomes both head and last, with beforeLast null. The
// point given as after must already be in this chain.
void Line::linkPoint(LinePoint* point, LinePoint* after) {
    if (!point)
        return;
    if (after) {
        point->next = after->next;
        after->next = point;
    } else {
        point->next = firstPoint;
        firstPoint = point;
    }
    if (!point->next) {
        beforeLast = after;
        lastPoint = point;
    } else if (point->next == lastPoint) {
        beforeLast = point;
    }
    markStale();
}

void Line::fillSegment(Segment& segment, const LinePoint* point, const LinePoint* following) {
    double origin[3];
    copyPosition(origin);
    // The origin is subtracted in double and only the small difference is narrowed to float. A
    // point at 20000000.5 with its origin at 20000000 gives exactly 0.5, while narrowing first
    // would lose the half, as floats of that size are 2 apart.
    const float start[3] = {static_cast<float>(point->x - origin[0]),
                            static_cast<float>(point->y - origin[1]),
                            static_cast<float>(point->z - origin[2])};
    const float end[3] = {static_cast<float>(following->x - origin[0]),
                          static_cast<float>(following->y - origin[1]),
                          static_cast<float>(following->z - origin[2])};
    segment.setEndpoints(start, end);
    // Own values where the points have them, the line's otherwise, so that
    // no segment refers to a point that has gone.
    segment.setColors(point->color() ? point->color() : startColor,
                      following->color() ? following->color() : endColor);
    // The segment stores these pointers and not the numbers. A value changed in place is therefore
    // seen without a refit, but a point that gets its first own width, height or colour after this
    // needs fitSegment again, because the segment still points at the line's value.
    segment.setRadii(point->width() ? point->width() : &widths[0],
                     point->height() ? point->height() : &widths[1],
                     following->width() ? following->width() : &widths[2],
                     following->height() ? following->height() : &widths[3]);
}

void Line::fitSegment(LinePoint* point) {
    // A line whose segments are made as it draws keeps none.
    if (!point || segmentsOnDemand)
        return;
    LinePoint* following = point->next;
    // The end of the chain has nothing to run to, so a segment left from an earlier neighbour is
    // dropped. The pointer is cleared with it, or the next fit would fill a segment that has been
    // removed.
    if (!following) {
        if (point->segment) {
            removeSegment(point->segment);
            point->segment = nullptr;
        }
        return;
    }
    // The point holds a plain pointer to a segment added to the line's collection. It is created
    // with absolute coordinates, which fillSegment then replaces with ones relative to the origin.
    if (!point->segment) {
        const double from[3] = {point->x, point->y, point->z};
        const double to[3] = {following->x, following->y, following->z};
        point->segment = addSegment(from, to);
    }
    fillSegment(*point->segment, point, following);
}

void Line::setSegmentsOnDemand() {
    // The mode cannot change once points exist: fitSegment returns early in it, so segments
    // already made would no longer follow their points.
    if (firstPoint)
        return;
    segmentsOnDemand = true;
    scratchSegment = std::make_unique<Segment>();
}

Segment* Line::segmentOf(LinePoint* point) {
    if (!point || !point->next)
        return nullptr;
    if (!segmentsOnDemand)
        return point->segment;
    // The one scratch segment is refilled on every call, so a result is good only until the next
    // call and must be drawn before moving on.
    fillSegment(*scratchSegment, point, point->next);
    return scratchSegment.get();
}

void Line::removePoint(LinePoint* point) {
    if (!point)
        return;
    LinePoint* before = pointBefore(point);
    // No predecessor and not the head means the point is not in this chain; it is neither unlinked
    // nor freed.
    if (!before && point != firstPoint)
        return;
    if (before)
        before->next = point->next;
    else
        firstPoint = point->next;
    // The new end needs a new beforeLast, which only a walk can find in a singly linked chain, so
    // removing the last point costs a walk although finding its predecessor did not.
    if (point == lastPoint) {
        lastPoint = before;
        beforeLast = searchBefore(before);
    } else if (point == beforeLast) {
        beforeLast = before;
    }
    if (point->segment)
        removeSegment(point->segment);
    // The segment before still ends at the removed point and may point into its style block, so it
    // must be refitted before the delete below. If the predecessor is now the last point, this
    // drops its segment instead.
    fitSegment(before);
    // A new point could be given the freed address and then pass for the remembered range, so the
    // range is forgotten.
    if (lastFirst == point || lastLast == point)
        lastFirst = lastLast = nullptr;
    delete point;
    markStale();
}

void Line::movePoint(LinePoint* point, double x, double y, double z) {
    if (!point)
        return;
    point->x = x;
    point->y = y;
    point->z = z;
    // Two segments meet at a point: its own starts there and its predecessor's ends there. At
    // either end of the chain one of the calls finds nothing to fit.
    fitSegment(point);
    fitSegment(pointBefore(point));
    markStale();
}

// --- colour ---

void Line::setColor(float red, float green, float blue) {
    // Alpha, the fourth component, is left alone. Segments need no refit, since they hold pointers
    // to these arrays.
    startColor[0] = endColor[0] = red;
    startColor[1] = endColor[1] = green;
    startColor[2] = endColor[2] = blue;
    stripStale = true;
}

void Line::setAlpha(float alpha) {
    startColor[3] = endColor[3] = alpha;
    // A point's own colour carries its own copy of the alpha, so each copy has to be changed;
    // points without one use the line's arrays.
    for (LinePoint* point = firstPoint; point; point = point->next)
        if (float* own = point->color())
            own[3] = alpha;
    stripStale = true;
}

// --- drawing ---

void Line::drawStrip(Window3D* window, LinePoint* start, LinePoint* stop) {
    glDisable(GL_LIGHTING);
    GLfloat savedWidth = 1.0f;
    // While a list is being compiled, glGetFloatv runs at once and is not recorded, so a replayed
    // list puts back the width that was current when it was compiled.
    glGetFloatv(GL_LINE_WIDTH, &savedWidth);
    if (startColor[3] < 1.0f) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glLineWidth(2.0f);
    glBegin(GL_LINE_STRIP);
    if (segmentsOnDemand) {
        // A strip needs only each point's colour and place: no segment is
        // made (its angles are for tubes), the origin is read once.
        double origin[3];
        copyPosition(origin);
        auto vertex = [&origin](const LinePoint* point, const float* lineColor) {
            glColor4fv(point->color() ? point->color() : lineColor);
            glVertex3f(static_cast<float>(point->x - origin[0]),
                       static_cast<float>(point->y - origin[1]),
                       static_cast<float>(point->z - origin[2]));
        };
        LinePoint* last = nullptr;
        // Each point but the final one gives a vertex in its own or the start colour, and the
        // closing vertex falls back to the end colour. A single point has no next and so draws
        // nothing.
        for (LinePoint* point = start; point != stop && point && point->next; point = point->next) {
            vertex(point, startColor);
            last = point;
        }
        if (last)
            vertex(last->next, endColor);
    } else {
        Segment* lastSegment = nullptr;
        for (LinePoint* point = start; point != stop; point = point->next) {
            Segment* segment = segmentOf(point);
            if (!segment)
                break;
            segment->drawStartVertex(window, nullptr);
            lastSegment = segment;
        }
        if (lastSegment)
            lastSegment->drawEndVertex(window, nullptr);
    }
    glEnd();
    glLineWidth(savedWidth);
    glEnable(GL_LIGHTING);
}

void Line::drawTubes(float detail, Window3D* window, LinePoint* start, LinePoint* stop) {
    // The loop stops at the point whose next is stop, so no tube leaves the last point of the
    // range.
    for (LinePoint* point = start; point && point->next != stop; point = point->next)
        if (Segment* segment = segmentOf(point))
            segment->Draw(detail, window);
}

template <class Drawing>
void Line::callList(GLuint& list, bool& stale, Drawing draw) {
    // The stale flag is left as it is here, so a change made while lists are off still forces a
    // compile when they are turned on again.
    if (!useDisplayList) {
        draw();
        return;
    }
    if (stale) {
        if (list == 0)
            list = glGenLists(1);
        if (list == 0) {
            // No list to be had: drawn directly, and again next time.
            draw();
            return;
        }
        // GL_COMPILE records without drawing, so the glCallList below is needed even on the pass
        // that compiles.
        glNewList(list, GL_COMPILE);
        draw();
        glEndList();
        stale = false;
    }
    glCallList(list);
}

void Line::drawRange(float detail, Window3D* window, LinePoint* first, LinePoint* last) {
    if (!firstPoint)
        return;
    LinePoint* start = first ? first : firstPoint;
    // One exclusive bound serves both forms, which treat it differently. In a chain A, B, C, D
    // with last at B, stop is C: the strip takes the segments starting at A and B and so reaches
    // C, while the tubes take only A to B.
    LinePoint* stop = last ? last->next : nullptr;
    // A compiled list holds one range only, so another range makes both lists stale. Alternating
    // between two ranges recompiles on every call.
    if (first != lastFirst || last != lastLast) {
        lastFirst = first;
        lastLast = last;
        markStale();
    }
    if (detail < 0.5f && drawTube)
        callList(tubeList, tubeStale, [&] { drawTubes(detail, window, start, stop); });
    else
        callList(stripList, stripStale, [&] { drawStrip(window, start, stop); });
}

void Line::Draw(float detail, Window3D* window) {
    LinePoint* last = nullptr;
    if (timeLine) {
        // When the time line has no entry for the time, last stays null and the whole line is
        // drawn.
        if (auto* node = static_cast<TimeLineNode*>(timeLine->getAt(getLastIdleTime())))
            last = node->point;
    }
    drawRange(detail, window, nullptr, last);
}

void Line::htmlInfo(std::ostream& out, short level) {
    out << "<h" << level << ">Line</h" << level << ">";
    if (firstPoint)
        out << "First node: " << firstPoint->x << ", " << firstPoint->y << ", " << firstPoint->z
            << "<br>";
}

// --- the scene element ---

namespace {

// Three floats of an attribute into rgb; false when absent or unreadable.
bool readTriple(kelp::Xml& xml, const char* name, float* rgb) {
    float value[3];
    // The triple is read into a local first, so a failed read leaves the caller's colour
    // untouched.
    if (!xml.getFloatTriple(value, name))
        return false;
    rgb[0] = value[0];
    rgb[1] = value[1];
    rgb[2] = value[2];
    return true;
}

}  // namespace

Object* Line::LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid) {
    Object::LoadXML(xml, baseDirectory, sceneNcid);
    float rgb[3];
    // The shared colour comes first so that startColor or endColor, when present, overrides its
    // own half. Only three components are written, and alpha keeps its value.
    if (readTriple(xml, "color", rgb)) {
        std::copy(rgb, rgb + 3, startColor);
        std::copy(rgb, rgb + 3, endColor);
    }
    readTriple(xml, "startColor", startColor);
    readTriple(xml, "endColor", endColor);
    bool tube = drawTube;
    if (xml.getBool(tube, "drawTube"))
        drawTube = tube;
    float size = 0;
    if (xml.getFloat(size, "width"))
        widths[0] = widths[2] = size;
    if (xml.getFloat(size, "height"))
        widths[1] = widths[3] = size;
    LinePoint* previous = nullptr;
    if (xml.childNode()) {
        do {
            if (xml.nodeName() == "Node")
                readNode(xml, previous);
        } while (xml.nextNode());
    }
    xml.parentNode();
    markStale();
    return this;
}

bool Line::sceneElementState(SceneElementParts& parts, const std::string&) {
    using Parts = SceneElementParts;
    parts.attributes.emplace_back("startColor", Parts::triple(startColor));
    parts.attributes.emplace_back("endColor", Parts::triple(endColor));
    parts.attributes.emplace_back("drawTube", drawTube ? "1" : "0");
    parts.attributes.emplace_back("width", Parts::number(widths[0]));
    parts.attributes.emplace_back("height", Parts::number(widths[1]));
    // A timed point is placed again by its time, so it must carry it.
    std::unordered_map<const LinePoint*, double> times;
    if (timeLine)
        for (std::size_t i = 0; i < timeLine->size(); ++i) {
            TimeSequence::Entry* entry = timeLine->entryAt(i);
            if (TimeLineNode* node = TimeLine::nodeOf(entry); node && node->point)
                times.emplace(node->point, entry->getTime());
        }
    for (const LinePoint* point = firstPoint; point; point = point->next) {
        std::string node = "<Node";
        if (auto timed = times.find(point); timed != times.end())
            node += " time=\"" + Parts::number(timed->second) + "\"";
        if (point->color())
            node += " color=\"" + Parts::triple(point->color()) + "\"";
        if (point->width())
            node += " width=\"" + Parts::number(*point->width()) + "\"";
        if (point->height())
            node += " height=\"" + Parts::number(*point->height()) + "\"";
        node += ">" + Parts::number(point->x) + " " + Parts::number(point->y) + " " +
                Parts::number(point->z) + "</Node>";
        parts.children.push_back(std::move(node));
    }
    return true;
}

void Line::readNode(kelp::Xml& xml, LinePoint*& previous) {
    std::string text;
    xml.getString(text, "");
    double at[3];
    char extra = 0;
    // A node short of three numbers is no place; sscanf takes "nan" and
    // "inf", and such a node would put the line, and as the first node the
    // object, nowhere. Either is named as it is left out.
    if (std::sscanf(text.c_str(), "%lf %lf %lf %c", &at[0], &at[1], &at[2], &extra) < 3 ||
        !std::isfinite(at[0]) || !std::isfinite(at[1]) || !std::isfinite(at[2])) {
        std::fprintf(stderr, "%s: node \"%s\" is not three finite numbers; left out\n",
                     getName().c_str(), text.c_str());
        // Returning before previous is updated makes the next good node join the last good one,
        // closing the gap.
        return;
    }
    double time = 0;
    const bool timed = xml.getDouble(time, "time");
    if (timed && !std::isfinite(time)) {
        std::string given;
        xml.getString(given, "time");
        std::fprintf(stderr, "%s: node \"%s\" has time=\"%s\", not a finite number; left out\n",
                     getName().c_str(), text.c_str(), given.c_str());
        return;
    }
    LinePoint* point = newPoint();
    double color[3];
    if (xml.getDoubleTriple(color, "color")) {
        point->setColor(static_cast<float>(color[0]), static_cast<float>(color[1]),
                        static_cast<float>(color[2]), startColor[3]);
    }
    float size = 0;
    if (xml.getFloat(size, "width"))
        point->setWidth(size);
    if (xml.getFloat(size, "height"))
        point->setHeight(size);
    // Every node joins the line in file order, timed or not, so that a
    // saved line reads back as it was: nodes at one time all stay, and
    // untimed ones keep their places among timed ones.
    point->x = at[0];
    point->y = at[1];
    point->z = at[2];
    LinePoint* before = previous;
    // The first node fixes the object's position. This has to precede any fitSegment, which
    // measures both ends from that origin.
    if (!firstPoint)
        setPosition(at);
    linkPoint(point, previous);
    fitSegment(point);
    previous = point;
    if (timed) {
        if (!timeLine)
            ownTimeLine = std::make_unique<TimeLine>(this);  // attaches itself
        timeLine->attachPoint(time, point);
    }
    if (before) {
        // Only now does the earlier point have a next, so its segment is made here, one node late.
        // It stays null when segments are made on demand, hence the check.
        fitSegment(before);
        if (before->segment)
            before->segment->setCapStyles(Segment::ROUND_CAP, Segment::ROUND_CAP);
    }
}
