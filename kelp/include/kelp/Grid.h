// Lines through a lattice of points spanned from an origin by two axes:
// point (i, j) = origin + i * step1 + j * step2 for i in 0..count1 and j in
// 0..count2, one line strip along the first axis for every j. Points are
// SphericalPoint<float> (radius, polar angle, azimuth), so that steps in
// angle draw arcs and steps in radius draw rings. Compiled into a display
// list at the first draw after the lattice changed.
#pragma once

#include "kelp/DisplayList.h"
#include "kelp/Drawable.h"
#include "kelp/SphericalPoint.h"

namespace kelp {

class Grid : public Drawable {
public:
    using Point = SphericalPoint<float>;

    Grid() = default;

    void SetOrigin(const Point& p);
    // Counts below 0 count as 0.
    void SetFirstAxis(const Point& step, int count);
    void SetSecondAxis(const Point& step, int count);

    const Point& GetOrigin() const { return origin; }
    int GetFirstCount() const { return count1; }
    int GetSecondCount() const { return count2; }
    Point PointAt(int i, int j) const { return origin + step1 * float(i) + step2 * float(j); }

    void Draw() override;
    void DrawImmediate() const;

private:
    Point origin;
    Point step1;
    Point step2;
    int count1 = 0;
    int count2 = 0;
    DisplayList list;
    bool dirty = true;
};

}  // namespace kelp
