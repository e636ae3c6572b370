#include "lines/Line.h"

#include "lines/Segment.h"
#include "lines/TimeLine.h"

Line::Line() = default;

Line::~Line() {
    // The time line that attached itself is told by its owner; only the
    // pointer is dropped here.
    if (timeLine)
        timeLine->forgetPathLine(this);
    while (firstPoint) {
        LinePoint* point = firstPoint;
        firstPoint = point->next;
        delete point;
    }
    if (stripList != 0)
        glDeleteLists(stripList, 1);
}

// --- the point chain ---

LinePoint* Line::newPoint() const { return new LinePoint; }

LinePoint* Line::pointBefore(const LinePoint* point) const {
    if (!point || point == firstPoint)
        return nullptr;
    for (LinePoint* at = firstPoint; at; at = at->next)
        if (at->next == point)
            return at;
    return nullptr;
}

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
    markStale();
}

void Line::fitSegment(LinePoint* point) {
    if (!point)
        return;
    LinePoint* following = point->next;
    if (!following) {
        if (point->segment) {
            removeSegment(point->segment);
            point->segment = nullptr;
        }
        return;
    }
    const double from[3] = {point->x, point->y, point->z};
    const double to[3] = {following->x, following->y, following->z};
    if (!point->segment) {
        point->segment = addSegment(from, to);
    } else {
        double origin[3];
        copyPosition(origin);
        const float start[3] = {static_cast<float>(from[0] - origin[0]),
                                static_cast<float>(from[1] - origin[1]),
                                static_cast<float>(from[2] - origin[2])};
        const float end[3] = {static_cast<float>(to[0] - origin[0]),
                              static_cast<float>(to[1] - origin[1]),
                              static_cast<float>(to[2] - origin[2])};
        point->segment->setEndpoints(start, end);
    }
    // Own values where the points have them, the line's otherwise, so that
    // no segment refers to a point that has gone.
    point->segment->setColors(point->color ? point->color.get() : startColor,
                              following->color ? following->color.get() : endColor);
    point->segment->setRadii(point->width ? point->width.get() : &widths[0],
                             point->height ? point->height.get() : &widths[1],
                             following->width ? following->width.get() : &widths[2],
                             following->height ? following->height.get() : &widths[3]);
}

void Line::removePoint(LinePoint* point) {
    if (!point)
        return;
    LinePoint* before = pointBefore(point);
    if (!before && point != firstPoint)
        return;
    if (before)
        before->next = point->next;
    else
        firstPoint = point->next;
    if (point->segment)
        removeSegment(point->segment);
    fitSegment(before);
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
    fitSegment(point);
    fitSegment(pointBefore(point));
    markStale();
}

// --- colour ---

void Line::setColor(float red, float green, float blue) {
    startColor[0] = endColor[0] = red;
    startColor[1] = endColor[1] = green;
    startColor[2] = endColor[2] = blue;
    markStale();
}

void Line::setAlpha(float alpha) {
    startColor[3] = endColor[3] = alpha;
    markStale();
}

// --- drawing ---

void Line::drawStrip(Window3D* window, LinePoint* start, LinePoint* stop) {
    glDisable(GL_LIGHTING);
    GLfloat savedWidth = 1.0f;
    glGetFloatv(GL_LINE_WIDTH, &savedWidth);
    if (startColor[3] < 1.0f) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glLineWidth(2.0f);
    glBegin(GL_LINE_STRIP);
    Segment* lastSegment = nullptr;
    for (LinePoint* point = start; point && point->segment && point != stop; point = point->next) {
        point->segment->drawStartVertex(window, nullptr);
        lastSegment = point->segment;
    }
    if (lastSegment)
        lastSegment->drawEndVertex(window, nullptr);
    glEnd();
    glLineWidth(savedWidth);
    glEnable(GL_LIGHTING);
}

void Line::drawRange(float detail, Window3D* window, LinePoint* first, LinePoint* last) {
    (void)detail;
    if (!firstPoint)
        return;
    LinePoint* start = first ? first : firstPoint;
    LinePoint* stop = last ? last->next : nullptr;
    if (first != lastFirst || last != lastLast) {
        lastFirst = first;
        lastLast = last;
        markStale();
    }
    if (!useDisplayList) {
        drawStrip(window, start, stop);
        return;
    }
    if (stripStale) {
        if (stripList == 0)
            stripList = glGenLists(1);
        if (stripList == 0) {
            // No list to be had: drawn directly, and again next time.
            drawStrip(window, start, stop);
            return;
        }
        glNewList(stripList, GL_COMPILE);
        drawStrip(window, start, stop);
        glEndList();
        stripStale = false;
    }
    glCallList(stripList);
}

void Line::Draw(float detail, Window3D* window) {
    LinePoint* last = nullptr;
    if (timeLine) {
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
