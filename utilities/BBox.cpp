/*
 * Keeps a box of three spatial ranges and a time range, and grows it by merging in boxes, points
 * or times. Being unset is encoded in the values: start and end both 0 mean no time, and space has
 * two tests, isSet for any extent and hasPlace for extent or a position off the origin. Merging
 * boxes goes through raise and lower, whose results tell the caller whether a bound moved.
 */
#include "utilities/BBox.h"

#include <iostream>

void BBox::clear()
{
    set(0, 0, 0, 0, 0, 0, 0, 0);
}

void BBox::set(double north, double south, double east, double west,
               double top, double bottom, double startTime, double endTime)
{
    n = north;
    s = south;
    e = east;
    w = west;
    t = top;
    b = bottom;
    start = startTime;
    end = endTime;
}

// Leaves the time range alone. The box then has no extent, so isSet is false.
void BBox::setToPoint(const double point[3])
{
    e = w = point[0];
    n = s = point[1];
    t = b = point[2];
}

bool BBox::isSet() const
{
    return e != w || n != s || t != b;
}

namespace {

// Moves bound up (or down) to value only when value lies strictly beyond it.
bool raise(double& bound, double value)
{
    if (value > bound) {
        bound = value;
        return true;
    }
    return false;
}

bool lower(double& bound, double value)
{
    if (value < bound) {
        bound = value;
        return true;
    }
    return false;
}

}  // namespace

bool BBox::extend(BBox other)
{
    // Space is merged first and joinTime is called first in the return, so neither merge is
    // skipped when the other reports a change.
    bool changed = takeOrWidenSpace(other, !isSet());
    return joinTime(other) || changed;
}

bool BBox::takeOrWidenSpace(const BBox& other, bool take)
{
    // Taking reports a change even when the bounds were already equal.
    if (take) {
        n = other.n;
        s = other.s;
        e = other.e;
        w = other.w;
        t = other.t;
        b = other.b;
        return true;
    }
    bool changed = false;
    changed |= raise(e, other.e);
    changed |= lower(w, other.w);
    changed |= raise(n, other.n);
    changed |= lower(s, other.s);
    changed |= raise(t, other.t);
    changed |= lower(b, other.b);
    return changed;
}

// An unset time range in other must not widen this one: merging 0..0 into 5..9 would otherwise
// pull start down to 0.
bool BBox::joinTime(const BBox& other)
{
    if (other.start == 0 && other.end == 0)
        return false;
    if (start == 0 && end == 0) {
        start = other.start;
        end = other.end;
        return true;
    }
    bool changed = raise(end, other.end);
    changed |= lower(start, other.start);
    return changed;
}

void BBox::extendToPoint(const double point[3])
{
    raise(e, point[0]);
    lower(w, point[0]);
    raise(n, point[1]);
    lower(s, point[1]);
    raise(t, point[2]);
    lower(b, point[2]);
}

void BBox::extendTime(double time)
{
    // The first time sets both ends: 5 gives 5..5, and then 3 gives 3..5.
    if (start == 0 && end == 0) {
        start = end = time;
        return;
    }
    lower(start, time);
    raise(end, time);
}

bool BBox::hasPlace() const
{
    // A single point at (2, 0, 0) has no extent but does have a place; a point at the origin looks
    // the same as a cleared box.
    return isSet() || e != 0 || n != 0 || t != 0;
}

void BBox::includePoint(const double point[3])
{
    if (hasPlace())
        extendToPoint(point);
    else
        setToPoint(point);
}

bool BBox::join(const BBox& other)
{
    // Unlike extend, a box holding one point off the origin is widened, not replaced, and an other
    // without a place leaves the space unchanged.
    const bool changed = other.hasPlace() && takeOrWidenSpace(other, !hasPlace());
    return joinTime(other) || changed;
}

bool BBox::intersects(BBox other) const
{
    // Strict comparisons: boxes that only share an edge do not intersect. Height and time play no
    // part.
    return other.w < e && other.e > w && other.s < n && other.n > s;
}

bool BBox::containsPoint(const double point[3]) const
{
    return containsX(point[0]) && containsY(point[1]) && containsZ(point[2]);
}

void BBox::print() const
{
    std::cerr << "BBox: n,s,e,w,t,b,s,e " << n << ", " << s << ", " << e << ", "
              << w << ", " << t << ", " << b << ", " << start << ", " << end
              << std::endl;
}
