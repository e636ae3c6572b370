/*
 * Checks how a box with six bounds and a time range grows, joins, intersects and contains points.
 * The box helper builds inputs and expectBounds compares the six spatial bounds, while time is
 * checked on its own. Zeros carry meaning throughout: a time range of 0..0 counts as unset, and a
 * box with six zero bounds has no place. isSet asks for extent and hasPlace for a position, so a
 * single point away from the origin has a place but isn't set.
 */
#include "utilities/BBox.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Takes the low corner, then the high corner, and reorders them for set, which wants n, s, e, w,
// t, b. Leaving out the times gives 0..0, a box without a time range.
BBox box(double w, double s, double b, double e, double n, double t,
         double start = 0, double end = 0)
{
    BBox bb;
    bb.set(n, s, e, w, t, b, start, end);
    return bb;
}

void expectBounds(const BBox& bb, double w, double s, double b, double e,
                  double n, double t)
{
    EXPECT_DOUBLE_EQ(bb.w, w);
    EXPECT_DOUBLE_EQ(bb.s, s);
    EXPECT_DOUBLE_EQ(bb.b, b);
    EXPECT_DOUBLE_EQ(bb.e, e);
    EXPECT_DOUBLE_EQ(bb.n, n);
    EXPECT_DOUBLE_EQ(bb.t, t);
}

}  // namespace

TEST(BBox, ClearedBoxTakesFirstExtentThenReportsOnlyRealGrowth)
{
    BBox bb;
    // Fills the eight fields with nonzero values so that clear has something to erase.
    bb.set(9, 9, 9, 9, 9, 9, 9, 9);
    bb.clear();
    EXPECT_FALSE(bb.isSet());

    BBox other = box(1, 2, 3, 4, 5, 6);
    // The first box is copied, not merged with the cleared zeros: west becomes 1, where a union
    // would give 0. The return value tells whether something changed, so the same box again
    // answers false.
    EXPECT_TRUE(bb.extend(other));
    expectBounds(bb, 1, 2, 3, 4, 5, 6);
    EXPECT_TRUE(bb.isSet());
    EXPECT_FALSE(bb.extend(other));

    // Growth on one side only moves that bound.
    EXPECT_TRUE(bb.extend(box(2, 1, 4, 3, 5, 7)));
    // Only south (2 to 1) and top (6 to 7) move; the other box's west of 2 lies inside and is
    // ignored.
    expectBounds(bb, 1, 1, 3, 4, 5, 7);
    // A box inside changes nothing.
    EXPECT_FALSE(bb.extend(box(2, 2, 4, 3, 4, 5)));
}

TEST(BBox, ExtendTimeRange)
{
    BBox bb = box(0, 0, 0, 1, 1, 1);
    // No time range on the other box: our range stays unset.
    EXPECT_FALSE(bb.extend(box(0, 0, 0, 1, 1, 1)));
    EXPECT_EQ(bb.start, 0);
    EXPECT_EQ(bb.end, 0);

    // An unset range copies the other's and reports the change.
    EXPECT_TRUE(bb.extend(box(0, 0, 0, 1, 1, 1, 10, 20)));
    EXPECT_EQ(bb.start, 10);
    EXPECT_EQ(bb.end, 20);

    // 12..18 lies within 10..20 and changes nothing. After that 5..15 moves only the start and
    // 15..30 only the end.
    EXPECT_FALSE(bb.extend(box(0, 0, 0, 1, 1, 1, 12, 18)));
    EXPECT_TRUE(bb.extend(box(0, 0, 0, 1, 1, 1, 5, 15)));
    EXPECT_EQ(bb.start, 5);
    EXPECT_EQ(bb.end, 20);
    EXPECT_TRUE(bb.extend(box(0, 0, 0, 1, 1, 1, 15, 30)));
    EXPECT_EQ(bb.start, 5);
    EXPECT_EQ(bb.end, 30);

    // A set range ignores a range of 0..0 on the other side.
    EXPECT_FALSE(bb.extend(box(0, 0, 0, 1, 1, 1, 0, 0)));
    EXPECT_EQ(bb.start, 5);
}

TEST(BBox, ExtendTimeBySingleTimes)
{
    BBox bb;
    // The first time sets both ends, so the range starts at 100 and not at the unset 0. Of the
    // later times, 50 lowers the start, 70 falls inside and 200 raises the end.
    bb.extendTime(100);
    EXPECT_EQ(bb.start, 100);
    EXPECT_EQ(bb.end, 100);
    bb.extendTime(50);
    bb.extendTime(70);
    bb.extendTime(200);
    EXPECT_EQ(bb.start, 50);
    EXPECT_EQ(bb.end, 200);
}

TEST(BBox, PointsGrowTheBoxAndClearedBoxKeepsZero)
{
    BBox bb;
    const double p[3] = {3, 4, 5};
    bb.extendToPoint(p);
    // The cleared box's zeros stay one bound of each axis.
    expectBounds(bb, 0, 0, 0, 3, 4, 5);

    const double q[3] = {-1, 2, 7};
    // Collapses the box onto the point, dropping the earlier bounds. With no extent left, isSet is
    // false although the coordinates aren't zero.
    bb.setToPoint(q);
    expectBounds(bb, -1, 2, 7, -1, 2, 7);
    EXPECT_FALSE(bb.isSet());
    const double r[3] = {1, -2, 6};
    bb.extendToPoint(r);
    expectBounds(bb, -1, -2, 6, 1, 2, 7);
}

TEST(BBox, SetToPointKeepsTimeRange)
{
    BBox bb = box(0, 0, 0, 1, 1, 1, 3, 4);
    const double p[3] = {1, 2, 3};
    bb.setToPoint(p);
    EXPECT_EQ(bb.start, 3);
    EXPECT_EQ(bb.end, 4);
}

TEST(BBox, NaNCountsAsSet)
{
    BBox bb;
    bb.t = std::nan("");
    // A NaN bound must not make the box pass for an empty one.
    EXPECT_TRUE(bb.isSet());
}

TEST(BBox, IntersectsIsStrictAndIgnoresHeightAndTime)
{
    BBox a = box(0, 0, 0, 10, 10, 1, 0, 1);
    struct Case {
        BBox other;
        bool expected;
    } cases[] = {
        {box(5, 5, 100, 15, 15, 200, 50, 60), true},   // far away in z and time
        {box(10, 0, 0, 20, 10, 1), false},              // touches along the east edge
        {box(0, 10, 0, 10, 20, 1), false},              // touches along the north edge
        {box(-5, -5, 0, 0, 0, 1), false},               // touches at a corner
        {box(9.999, 9.999, 0, 20, 20, 1), true},
        {box(2, 2, 0, 3, 3, 1), true},                  // inside
        {box(-5, -5, 0, 20, 20, 1), true},              // around
        {box(11, 2, 0, 12, 3, 1), false},
    };
    // Overlap has to be more than a shared edge or corner, but 0.001 on both axes is enough.
    for (const Case& c : cases)
        EXPECT_EQ(a.intersects(c.other), c.expected)
            << c.other.w << " " << c.other.s << " " << c.other.e << " " << c.other.n;
}

TEST(BBox, ContainsIncludesBounds)
{
    BBox a = box(0, 0, -5, 10, 10, 0);
    // Lies on the east, south and bottom bounds at once; unlike intersects, containment includes
    // the bounds.
    const double inside[3] = {10, 0, -5};
    const double outsideZ[3] = {5, 5, 0.5};
    EXPECT_TRUE(a.containsPoint(inside));
    EXPECT_FALSE(a.containsPoint(outsideZ));
    EXPECT_TRUE(a.containsX(0));
    EXPECT_FALSE(a.containsX(-0.001));
    EXPECT_TRUE(a.containsY(10));
    EXPECT_FALSE(a.containsY(10.001));
    EXPECT_TRUE(a.containsZ(-5));
    EXPECT_FALSE(a.containsZ(1));
}

TEST(BBox, PrintWritesFieldsInOrder)
{
    BBox a;
    // Eight different values, so two swapped fields would change the text. The fraction in 7.5
    // shows that the times aren't cut to whole numbers.
    a.set(1, 2, 3, 4, 5, 6, 7.5, 8);
    testing::internal::CaptureStderr();
    a.print();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "BBox: n,s,e,w,t,b,s,e 1, 2, 3, 4, 5, 6, 7.5, 8\n");
}

TEST(BBox, JoinTakesPlacesSinglePointsIncludedButNotTheEmptyOrigin)
{
    const double harbour[3] = {454000, 7114000, 0};
    BBox point;
    point.clear();
    point.setToPoint(harbour);
    BBox nothing;
    nothing.clear();
    nothing.extendTime(50);
    EXPECT_FALSE(point.isSet());
    EXPECT_TRUE(point.hasPlace());
    EXPECT_FALSE(nothing.hasPlace());

    // Two single points make a box; a box without a place adds only its
    // time, never the origin.
    BBox joined;
    joined.clear();
    EXPECT_TRUE(joined.join(point));
    // True although no bound moves: the time 50 is new to the box, and a change of time counts as
    // growth.
    EXPECT_TRUE(joined.join(nothing));
    const double other[3] = {455000, 7116000, -20};
    BBox second;
    second.clear();
    second.setToPoint(other);
    EXPECT_TRUE(joined.join(second));
    expectBounds(joined, 454000, 7114000, -20, 455000, 7116000, 0);
    EXPECT_EQ(joined.start, 50);
    EXPECT_EQ(joined.end, 50);
    // The point is already a corner and brings no time, so nothing changes.
    EXPECT_FALSE(joined.join(point));
}

TEST(BBox, IncludePointStartsABoxWithoutPlaceAtThePoint)
{
    BBox track = box(0, 0, 0, 0, 0, 0, 10, 20);
    const double a[3] = {100, 200, 0};
    const double b[3] = {50, 260, -5};
    // The track has times but no place, so its zero bounds are replaced. extendToPoint would have
    // kept the origin as one corner.
    track.includePoint(a);
    expectBounds(track, 100, 200, 0, 100, 200, 0);
    track.includePoint(b);
    // West drops to 50, bottom to -5 and north rises to 260, while the other bounds stay.
    expectBounds(track, 50, 200, -5, 100, 260, 0);
    EXPECT_EQ(track.start, 10);
    EXPECT_EQ(track.end, 20);
}
