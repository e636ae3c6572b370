// The terrain tile on screen: the view's footprint on the grid split into a
// near part drawn finely and a far part drawn coarsely, a window around the
// eye as the alternative, the incremental full-detail pass, and the shaded
// strips themselves with their tide colouring.

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"
#include "engine/base/ProgramWide.h"
#include "engine/scene/NavigationRoute.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/TimeControl.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "objects/DynamicTides.h"
#include "objects/TimeVaryingObject.h"
#include "objects/Zelk.h"
#include "textures/TextureMap.h"
#include "utilities/GridCorridor.h"

namespace {

// Truncation toward zero that stays defined for any double: a degenerate
// view (a frustum edge parallel to the ground) gives NaN or huge corners.
int truncInt(double v) {
    // NaN has to be caught first: std::clamp compares false against it and hands it back, and
    // casting NaN to int is undefined.
    if (std::isnan(v))
        return 0;
    // The limit of 1e9 fits a 32-bit int and leaves room for the small offsets and steps that
    // callers add afterwards.
    return static_cast<int>(std::clamp(v, -1.0e9, 1.0e9));
}

// A multiple of step at or below v.
int roundDown(int v, int step) {
    // A step of 1 or less needs no rounding, and returning here also keeps a zero step out of the
    // modulo below.
    if (step <= 1)
        return v;
    // Adding step and taking the modulo again makes the remainder non-negative for negative v.
    // With v = -5 and step = 4 it is 3, giving -8; plain truncation would give -4, which lies
    // above v.
    const int remainder = ((v % step) + step) % step;
    return v - remainder;
}

// One orientation angle of the view's current pose. The callers take index 0 as the tilt and index
// 1 as the heading; a missing view or pose reads as 0.
double viewAngle(ViewManager* view, int which) {
    PosableStateBase* posable = view ? view->getPosableState() : nullptr;
    const double* angles = posable ? posable->getAngles(PoseMask::CURRENT | PoseMask::ORIENTATION) : nullptr;
    return angles ? angles[which] : 0.0;
}

// Without a view or pose the scale is 1, which leaves the height it multiplies in drawForView
// unchanged.
double viewScale(ViewManager* view) {
    PosableStateBase* posable = view ? view->getPosableState() : nullptr;
    return posable ? posable->getScale(PoseMask::CURRENT | PoseMask::SCALE) : 1.0;
}

}  // namespace

// Restarts the incremental pass. Both fields must go back together: drawHighResForView returns at
// once while highResDone is set, and takes a highResRow below 1 as not yet started.
void Zelk::resetHighRes() {
    highResRow = 0;
    highResDone = 0;
}

// Tells whether drawing for this eye may move the incremental pass on. When both eyes are drawn in
// turn they must get the same rows, so the other eye draws without touching highResRow or
// highResDone; eye 2 also advances.
bool Zelk::advancesFor(int eye) const { return eye == dominantEye || eye == 2; }

void Zelk::Draw(float lod, Window3D* window) { drawForView(lod, window ? window->getViewManager() : nullptr); }

int Zelk::DrawHighRes(int eye, Window3D* window) {
    return drawHighResForView(eye, window ? window->getViewManager() : nullptr);
}

// Draws one frame of the tile and returns false if there are no heights, no view, or a negative
// pixel size. A true result does not promise visible triangles, since the regions may miss the
// grid.
bool Zelk::drawForView(float lod, ViewManager* view) {
    if (heights.empty() || !view)
        return false;
    glColor3f(1.0f, 1.0f, 1.0f);
    glShadeModel(GL_SMOOTH);
    // Borrowed for the length of this call. The helpers and DrawShadedStrip read it, so each
    // return from here on sets it back to null.
    currentView = view;
    // With a pixel ray set, just the cells along it are drawn, and the view-dependent choices
    // below are skipped altogether.
    if (drawAlongPixelRay()) {
        currentView = nullptr;
        return true;
    }
    const double tilt = viewAngle(view, 0);
    // HYBRID falls back to the window when the bottom frustum area does not have the sign that
    // goes with the tilt: negative for a tilt of 0 or more, positive for a negative tilt.
    if (drawMode == EYE_WINDOW ||
        (drawMode == HYBRID && ((tilt >= 0 && view->getBottomFrustumArea() >= 0) ||
                                (tilt < 0 && view->getBottomFrustumArea() <= 0)))) {
        drawEyeWindow(lod);
        currentView = nullptr;
        return true;
    }
    // Cleared once per frame, so that drawRegion draws the patch under the eye for the near region
    // and does not repeat it.
    eyePatchDrawn = false;
    const double pixel = view->getPixelSize();
    if (pixel < 0) {
        currentView = nullptr;
        return false;
    }
    // Size of a pixel measured in cells. It drives the steps: the more cells a pixel covers, the
    // coarser the strips may be.
    double ratio = pixel / cellSize;
    const double s = tileScale();
    const double* position = view->getPosition();
    double origin[3];
    copyPosition(origin);
    const double height = (position ? position[2] : 0.0) - (bounds.t + origin[2]) * s;
    const double d = viewScale(view) * height;
    // Higher than one cell above the tile's top, the ratio grows in proportion to the height;
    // lower down it stays as it is.
    if (d > cellSize)
        ratio = ratio * d / cellSize;
    // The square root pulls small ratios toward 1, so the step shrinks more slowly than the pixel:
    // 0.25 becomes 0.5.
    if (ratio < 1.0)
        ratio = std::sqrt(std::max(0.0, ratio));
    const int largest = std::max(rows, cols);
    // The added 1 keeps the step at 1 or more before clamping. With lod 0 and a ratio of 1 this
    // gives 2 + 1 = 3.
    nearStep = std::clamp(truncInt((18.0 * interactivityHint * lod + 2.0) * ratio) + 1, 1, largest);
    farStep = truncInt(16.0 * lod + 2.0) - 2 * nearStep;
    // The far step has to be clearly coarser than the near one. At lod 1 a near step of 3 gives 18
    // - 6 = 12, which stands; a near step of 5 gives 18 - 10 = 8, not above 10, so it becomes 5 *
    // 8.5 cut to 42.
    if (farStep <= 2 * nearStep)
        farStep = truncInt(nearStep * (6.5 * lod + 2.0));
    farStep = std::clamp(farStep, 1, largest);

    // Fills the regions that setUpRegion reads, so it has to come before both calls below.
    renderingBounds(lod);
    farBands = 0;
    farthestStep = 0;
    if (setUpRegion(1))
        drawRegion(1, nearStep, 0, -1);
    // setUpRegion must run first, as it sets the rowMin and rowMax tested next to it. A far part
    // no taller than one and a half steps is left out: with a far step of 12 it needs more than 18
    // rows.
    if (setUpRegion(2) && rowMin < rowMax - farStep * 1.5)
        drawFarRegion();
    currentView = nullptr;
    return true;
}

// The far region keeps the far step where it starts; beyond, the step grows
// with the size of a pixel on the ground, doubling in each band where that
// size doubles, so that a strip never covers more of the screen than at the
// split. Without it the triangles grew with the ground in view: a low view
// over a large grid drew every far cell at the same step, most of them far
// below a pixel. Bands share their edges, and each step is a multiple of
// the one before it, so the coarser band's vertices lie on the finer one's.
void Zelk::drawFarRegion() {
    // The bands are built in regions[3], so these corners of the whole far region stay intact
    // through the loop.
    const float(*q)[2] = regions[2];
    double origin[3];
    copyPosition(origin);
    const double ground = (origin[2] + bounds.b) * tileScale();
    // Pixel size on the ground at a corner (cells).
    auto pixelAt = [&](const float* c) {
        double world[3] = {c[0] * double(cellSize) + origin[0], c[1] * double(cellSize) + origin[1], ground};
        return currentView->getPixelSizeAt(world);
    };
    // The near-to-far edges: left from corner 3 to 0, right from 2 to 1.
    const double leftNear = pixelAt(q[3]), leftFar = pixelAt(q[0]);
    const double rightNear = pixelAt(q[2]), rightFar = pixelAt(q[1]);
    // Both edges are measured against this one base, the finer of the two near ends, so a band's
    // limit means the same pixel size on the left and on the right.
    const double base = std::min(leftNear, rightNear);
    const int largest = std::max(rows, cols);
    // Written as a negated comparison so that a NaN base also lands here, besides zero and
    // negative ones.
    if (!(base > 0.0) || !std::isfinite(base) || !std::isfinite(leftFar) || !std::isfinite(rightFar)) {
        // No perspective to go by (a parallel view, a degenerate frame).
        farBands = 1;
        farthestStep = farStep;
        drawRegion(2, farStep, 0, -1);
        return;
    }
    // Where on an edge (0 near, 1 far) the pixel size reaches `size`.
    auto along = [](double near, double far, double size) {
        // The order of the tests protects the division: past both of them, near < size < far
        // holds, so the divisor is positive. For near 1 and far 5, size 2 gives 0.25, size 4 gives
        // 0.75 and size 8 gives 1.
        if (size <= near)
            return 0.0;
        if (far <= size)
            return 1.0;
        return (size - near) / (far - near);
    };
    auto pointOn = [&](int from, int to, double t, float out[2]) {
        for (int k = 0; k < 2; ++k)
            out[k] = static_cast<float>(q[from][k] + t * (double(q[to][k]) - q[from][k]));
    };
    double leftT = 0.0, rightT = 0.0, limit = base;
    int step = farStep;
    // With pixel sizes running from 1 to 5 on both edges, the bands are 0 to 0.25 at the far step,
    // 0.25 to 0.75 at twice that and 0.75 to 1 at four times that. The count of 64 bounds the loop
    // whatever the sizes are.
    for (int band = 0; band < 64 && (leftT < 1.0 || rightT < 1.0); ++band) {
        limit *= 2.0;
        // The last band takes the rest once the step spans the grid.
        const bool last = step >= largest;
        const double leftNext = last ? 1.0 : along(leftNear, leftFar, limit);
        const double rightNext = last ? 1.0 : along(rightNear, rightFar, limit);
        // Same corner order as the other regions: 0 and 1 on the far edge, 2 and 3 on the near
        // edge, with 3 opposite 0 and 2 opposite 1.
        float(*b)[2] = regions[3];
        pointOn(3, 0, leftNext, b[0]);
        pointOn(2, 1, rightNext, b[1]);
        pointOn(2, 1, rightT, b[2]);
        pointOn(3, 0, leftT, b[3]);
        // A band of no length on either edge holds nothing to draw.
        if ((leftNext > leftT || rightNext > rightT) && setUpRegion(3)) {
            drawRegion(3, step, 0, -1);
            ++farBands;
            farthestStep = step;
        }
        // The next band starts exactly where this one ended, even if this one was skipped, so no
        // gap opens between them.
        leftT = leftNext;
        rightT = rightNext;
        step = std::min(step * 2, largest);
    }
}

// Works out where the view meets the ground as four corners, 0 and 1 far, 2 and 3 near, and turns
// them into cells. regions[0] gets the whole footprint, regions[1] the near part and regions[2]
// the far part. The lod affects just the split between the last two.
void Zelk::renderingBounds(float lod) {
    LogScope scope(&theLog(), "Zelk::renderingBounds", 3);
    ViewManager* view = currentView;
    currentRegion = 0;
    // Assumed until a branch below finds real ground points for the near edge; if none does, the
    // edge is widened from the near plane further down.
    nearEdgeExtrapolated = true;
    auto corner = [&](int i) { return view->getFrustumCorner(i); };
    // Corner pairs 0-1, 2-3, 4-5 and 6-7 each run from the near plane to the far plane, the first
    // and third along the bottom of the view, the others along the top. These two heights are the
    // top and bottom of one side of the far plane.
    const double zA = corner(3)[2], zB = corner(1)[2];
    const double* eye = view->getEyepoint();
    if (!eye) {
        theLog() << "Failed eyepoint determination.\nScale might be zero!" << complete;
        return;
    }
    const double eyeZ = eye[2];
    double origin[3];
    copyPosition(origin);
    const double s = tileScale();
    const double ground = (origin[2] + bounds.b) * s;
    const double tilt = viewAngle(view, 0);

    int A, B, C, D;
    bool farOnFarPlane = false;
    // The top of the far plane is below the ground, so seen from above the top edges of the view
    // come down through it, and their crossing is the far edge of the footprint.
    if (ground > zA) {
        if (ground > eyeZ)
            return;
        A = 2, B = 3, C = 6, D = 7;
    } else if (ground >= zB) {
        // The ground cuts the far plane between its top and bottom, so the far edge is found on
        // the far plane's own sides.
        A = 3, B = 1, C = 7, D = 5;
    } else {
        const double level = ground + s * bounds.t;
        // The whole far plane is above the ground here. If even the highest cells lie below both
        // the eye and the bottom of the far plane, the view passes over the tile.
        if (level < eyeZ && level < zB)
            return;
        if (ground >= eyeZ) {
            A = 0, C = 4;
        } else {
            A = 3, C = 7;
            // No edge of the view comes down to the ground, so the far corners are taken straight
            // from the far plane, unprojected.
            farOnFarPlane = true;
        }
        B = 1, D = 5;
    }
    // Where the ray from a to b meets the height z (x, y).
    auto onLevel = [](const double* a, const double* b, double z, double out[2]) {
        const double t = (z - a[2]) / (b[2] - a[2]);
        // An edge parallel to the level divides by zero and gives infinity or NaN; it then falls
        // back to its start point a. A finite t outside 0 to 1 is kept and extends the line.
        const double u = std::isfinite(t) ? t : 0.0;
        out[0] = a[0] + u * (b[0] - a[0]);
        out[1] = a[1] + u * (b[1] - a[1]);
    };
    auto onGround = [&](const double* a, const double* b, double out[2]) { onLevel(a, b, ground, out); };
    auto copyXY = [](const double* a, double out[2]) {
        out[0] = a[0];
        out[1] = a[1];
    };
    double p[4][2];
    if (!farOnFarPlane) {
        onGround(corner(A), corner(B), p[0]);
        onGround(corner(C), corner(D), p[1]);
    } else if (tilt > 0) {
        copyXY(corner(A), p[0]);
        copyXY(corner(C), p[1]);
    } else {
        copyXY(corner(B), p[0]);
        copyXY(corner(D), p[1]);
    }
    double nearA[3] = {0, 0, 0}, nearC[3] = {0, 0, 0};
    // The highest cells: the nearest ground a downward view can show.
    const double topLevel = (origin[2] + bounds.t) * s;
    bool nearOnTopLevel = false;
    if (tilt >= 0 && view->getBottomFrustumArea() < 0) {
        // The bottom face leans forward: the bottom of the window sees the
        // ground in front of the viewer. Where its edges come down to the
        // highest cells is the nearest ground shown, so the near edge lies
        // there: nearer (under the viewer) is out of sight, and the
        // lowest level would miss relief seen nearer than it.
        std::copy(corner(4), corner(4) + 3, nearA);
        std::copy(corner(0), corner(0) + 3, nearC);
        // Both bottom edges must start above the highest cells and end at or below them; otherwise
        // onLevel would extend a line beyond the view instead of finding a crossing inside it.
        const bool descendsToTop = corner(4)[2] > topLevel && corner(0)[2] > topLevel &&
                                   corner(5)[2] <= topLevel && corner(1)[2] <= topLevel;
        if (farOnFarPlane) {
            copyXY(nearA, p[2]);
            copyXY(nearC, p[3]);
            nearEdgeExtrapolated = false;
        } else if (descendsToTop) {
            onLevel(corner(4), corner(5), topLevel, p[2]);
            onLevel(corner(0), corner(1), topLevel, p[3]);
            nearEdgeExtrapolated = false;
            nearOnTopLevel = true;
        }
        // Otherwise the viewer is among the relief: extrapolated from the
        // near plane below.
    } else if (tilt < 0 && view->getTopFrustumArea() > 0) {
        // Looking up, the top corners of the near plane stand in for the bottom ones.
        // nearEdgeExtrapolated stays true, so the widening below still applies.
        std::copy(corner(6), corner(6) + 3, nearA);
        std::copy(corner(2), corner(2) + 3, nearC);
    } else {
        if (farOnFarPlane) {
            copyXY(corner(5), p[2]);
            copyXY(corner(1), p[3]);
        } else {
            onGround(corner(4), corner(5), p[2]);
            onGround(corner(0), corner(1), p[3]);
        }
        nearEdgeExtrapolated = false;
    }
    if (nearEdgeExtrapolated) {
        // Widens the near-plane edge to the width the view has at ground level. With the eye at
        // 10, the corner at 9 and the ground at 0, f is 9 / 2 = 4.5; 4.5 widths added at each end
        // make 10 in all, which matches the height ratio 10 / 1.
        double f = (nearA[2] - ground) / (2.0 * (eyeZ - nearA[2]));
        // Negated so that NaN, as well as a negative value, ends up as no widening.
        if (!(f > 0.0))
            f = 0.0;
        const double dx = nearA[0] - nearC[0], dy = nearA[1] - nearC[1];
        p[2][0] = nearA[0] + f * dx;
        p[2][1] = nearA[1] + f * dy;
        p[3][0] = nearC[0] - f * dx;
        p[3][1] = nearC[1] - f * dy;
    }
    // Cells, held where float and int conversions stay defined.
    float cell[4][2];
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 2; ++k) {
            // World position to cells: the tile's origin is taken off first, then the cell size
            // divided out, so column and row 0 fall on the origin.
            const double v = (p[i][k] - origin[k]) / cellSize;
            cell[i][k] = static_cast<float>(std::isnan(v) ? 0.0 : std::clamp(v, -1.0e8, 1.0e8));
            regions[0][i][k] = cell[i][k];
        }
    const double a = std::fabs(tilt);
    // Length of the near part in cells. At lod 0, with an eye distance of 4 cells and a tilt of
    // 60, it is 10 + 30 = 40; the next line raises that to 60 + 20 = 80.
    double depth = (1.0 - (0.5 * interactivityHint + 0.25) * lod) *
                   (2.5 * view->getEyeDistance() / cellSize + 90.0 - a);
    depth = std::max(depth, a + 20.0);
    if (a < 70.0)
        depth *= detailFactor;
    // Split points on the near-to-far edges.
    auto split = [&](const float* from, const float* to, float out[2]) {
        // The split lies at this fraction of the edge: depth 80 on an edge of 200 cells gives 0.4.
        // An edge of no length gets 2, which avoids the division and means no split.
        const double length = std::hypot(to[0] - from[0], to[1] - from[1]);
        const double r = length > 0 ? depth / length : 2.0;
        if (r < 1.0 && (nearEdgeExtrapolated || farOnFarPlane || nearOnTopLevel)) {
            out[0] = static_cast<float>(from[0] + r * (to[0] - from[0]));
            out[1] = static_cast<float>(from[1] + r * (to[1] - from[1]));
        } else {
            // Unsplit, the near part reaches the far corner and takes the whole edge, which leaves
            // the far part without length on this side.
            out[0] = to[0];
            out[1] = to[1];
        }
    };
    float s1[2], s0[2];
    split(cell[2], cell[1], s1);
    split(cell[3], cell[0], s0);
    // Both parts use the same points s0 and s1, so they meet along one line.
    const float* nearRegion[4] = {s0, s1, cell[2], cell[3]};
    const float* farRegion[4] = {cell[0], cell[1], s1, s0};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 2; ++k) {
            regions[1][i][k] = nearRegion[i][k];
            regions[2][i][k] = farRegion[i][k];
        }
}

// Prepares region k for drawRegion: its bounds in rows and columns, and the two edges that lead
// away from the corner with the lowest row. Returns false if the bounds miss the tile, and then
// the edges are not set.
bool Zelk::setUpRegion(int k) {
    currentRegion = k;
    const float(*q)[2] = regions[k];
    rowMin = rowMax = truncInt(q[0][1]);
    colMin = colMax = truncInt(q[0][0]);
    float leftmost = q[0][0];
    int top = 0;
    for (int i = 1; i < 4; ++i) {
        const float x = q[i][0], y = q[i][1];
        // On a tie in the row the leftmost corner wins, so a horizontal top side gives a definite
        // starting corner.
        if (y <= rowMin && (y < rowMin || x < leftmost)) {
            rowMin = truncInt(y);
            leftmost = x;
            top = i;
        }
        if (x <= colMin)
            colMin = truncInt(x);
        if (y > rowMax)
            rowMax = truncInt(y);
        if (x > colMax)
            colMax = truncInt(x);
    }
    if (colMin > cols || colMax < 0 || rowMin > rows || rowMax < 0)
        return false;
    // The corners form a ring. One edge walks it backward, where adding 3 modulo 4 is the same as
    // taking 1 away, and the other walks it forward.
    leftEdge = Edge{top, (top + 3) % 4, -1};
    rightEdge = Edge{top, (top + 1) % 4, 1};
    // The ring may run either way round. Swapping the steps along with the ends keeps each edge
    // walking on in its own direction when advanceEdge is called later.
    if (q[rightEdge.to][0] < q[leftEdge.to][0]) {
        std::swap(leftEdge.to, rightEdge.to);
        std::swap(leftEdge.step, rightEdge.step);
    }
    for (Edge* edge : {&leftEdge, &rightEdge}) {
        // A horizontal edge has no column per row to follow, so the walk starts with the next one.
        if (q[edge->from][1] == q[edge->to][1])
            advanceEdge(*edge);
        setUpEdge(*edge);
    }
    return true;
}

void Zelk::advanceEdge(Edge& edge) {
    // The added 4 keeps the sum non-negative for a step of -1: from corner 0 it gives 3.
    edge.from = (edge.from + edge.step + 4) % 4;
    edge.to = (edge.to + edge.step + 4) % 4;
}

void Zelk::setUpEdge(Edge& edge) {
    const float* a = regions[currentRegion][edge.from];
    const float* b = regions[currentRegion][edge.to];
    const double dy = double(b[1]) - a[1];
    edge.slope = static_cast<float>((double(b[0]) - a[0]) / dy);
    edge.intercept = static_cast<float>((double(a[0]) * b[1] - double(b[0]) * a[1]) / dy);
}

// Fills region k with strips by walking down its left and right edges. It needs a setUpRegion(k)
// just before, and a fresh one for another drawing, because the walk moves the edges on. A
// negative lastRow means down to the last row of the tile; otherwise lastRow itself is excluded.
void Zelk::drawRegion(int k, int step, int firstRow, int lastRow) {
    const float(*q)[2] = regions[k];
    if (lastRow < 0 || lastRow > rows)
        lastRow = rows;
    if (firstRow < 0)
        firstRow = 0;
    int start = std::max(rowMin, firstRow);
    int end = rowMax < lastRow ? rowMax : lastRow - 1;
    if (end < 0)
        end = 0;
    // Rows are held to multiples of step, so the sampled vertices do not depend on where the
    // region begins. With step 4, rows 10 to 21 become 8 to 20.
    start = roundDown(start, step);
    end = roundDown(end, step);
    int leftEndRow = truncInt(q[leftEdge.to][1]);
    int rightEndRow = truncInt(q[rightEdge.to][1]);
    // A slope of 40 or more columns per row makes the line formula jump far beyond the corners, so
    // the corner columns are used instead. The negated test counts NaN as steep too.
    auto leftSteep = [&] { return !(std::fabs(leftEdge.slope) < 40.0f); };
    auto rightSteep = [&] { return !(std::fabs(rightEdge.slope) < 40.0f); };
    int prevLeft = leftSteep() ? truncInt(q[leftEdge.to][0])
                               : truncInt(double(start) * leftEdge.slope + leftEdge.intercept);
    int prevRight = rightSteep() ? truncInt(q[rightEdge.from][0]) + step
                                 : truncInt(double(start) * rightEdge.slope + rightEdge.intercept) + step;
    // Starting values for the strips after the loop, in case the loop does not run at all.
    int xl = std::max(prevLeft, 0), xr = std::min(prevRight, cols);

    // The patch under the viewer, always at full detail.
    int pc0 = 0, pc1 = 0, pr0 = 0, pr1 = 0;
    // Region 1 is the near part and region 0 the full-detail pass; the far part and its bands have
    // no patch.
    const bool patch = k <= 1;
    if (patch) {
        double origin[3];
        copyPosition(origin);
        const double* position = currentView ? currentView->getPosition() : nullptr;
        const int ex = position ? truncInt((position[0] - origin[0]) / cellSize) : 0;
        const int ey = position ? truncInt((position[1] - origin[1]) / cellSize) : 0;
        pc0 = std::clamp(ex - 3, 0, cols);
        pc1 = std::clamp(ex + 4, 0, cols);
        pr0 = std::clamp(ey - 3, 0, rows);
        pr1 = std::clamp(ey + 3, 0, rows);
        // The patch rows outside the region's own range are drawn here, cell by cell; rows inside
        // it are covered by widening the strips in the loop below.
        if (!eyePatchDrawn) {
            bool drew = false;
            if (start < pr1) {
                for (int row = pr0; row < start; ++row)
                    DrawShadedStrip(row, pc0, pc1, 1);
                drew = true;
            }
            if (end > pr0) {
                for (int row = std::max(end, pr0); row < pr1; ++row)
                    DrawShadedStrip(row, pc0, pc1, 1);
                drew = true;
            }
            if (!drew)
                for (int row = pr0; row < pr1; ++row)
                    DrawShadedStrip(row, pc0, pc1, 1);
            eyePatchDrawn = true;
        }
    }

    int row = start;
    for (; row <= end; row += step) {
        bool leftChanged = false, rightChanged = false;
        while (row > leftEndRow) {
            Edge next = leftEdge;
            advanceEdge(next);
            // If the next corner lies no further down, the bottom has been reached and the current
            // edge is kept.
            if (!(q[next.to][1] > leftEndRow))
                break;
            leftEdge = next;
            setUpEdge(leftEdge);
            leftEndRow = truncInt(q[leftEdge.to][1]);
            leftChanged = true;
        }
        // Once both edges end at the same corner the outline is closed, and moving on would climb
        // the other side.
        while (row > rightEndRow && rightEdge.to != leftEdge.to) {
            Edge next = rightEdge;
            advanceEdge(next);
            if (!(q[next.to][1] > rightEndRow))
                break;
            rightEdge = next;
            setUpEdge(rightEdge);
            rightEndRow = truncInt(q[rightEdge.to][1]);
            rightChanged = true;
        }
        const int newLeft = leftSteep() ? truncInt(q[leftEdge.to][0])
                                        : truncInt(double(row) * leftEdge.slope + leftEdge.intercept) -
                                              (leftChanged ? 1 : 0);
        const int newRight =
            rightSteep() ? std::max(truncInt(q[rightEdge.from][0]), truncInt(q[rightEdge.to][0])) + 1
                         : truncInt(double(row) * rightEdge.slope + rightEdge.intercept) + step + (rightChanged ? 1 : 0);
        // The strip joins this row and the one before: it spans both.
        xl = std::min(newLeft, prevLeft);
        // The extra step makes up for the rounding down that follows. With step 4, a right end of
        // 13 becomes 17 and rounds to 16; without it, 12 would cut the region short.
        xr = std::max(newRight, prevRight) + step;
        prevLeft = newLeft;
        prevRight = newRight;
        xl = roundDown(xl, step);
        xr = roundDown(xr, step);
        // Extrapolated edges can cross near a corner; swapping keeps the strip from coming out
        // empty.
        if (xl > xr)
            std::swap(xl, xr);
        xl = std::max(xl, 0);
        xr = std::min(xr, cols);
        if (patch && row >= pr0 && row < pr1) {
            xl = std::min(xl, pc0);
            xr = std::max(xr, pc1);
        }
        // The strip reaches from the previous row to this one, so row 0 has none to draw. In the
        // incremental pass this also joins a slice to the one before it.
        if (row > 0)
            DrawShadedStrip(row - step, xl, xr, step);
    }
    // After the loop, row is one step past the last one drawn to, so this strip starts at the last
    // rounded row and covers the rows that rounding end down left out.
    if (row - step < rows)
        DrawShadedStrip(row - step, xl, xr, step);
    if (step == 1 && row < rows)
        DrawShadedStrip(row, xl, xr, 1);
}

// Draws a window around the eye at a fine step and the rest of the tile in blocks six times as
// coarse, so distance plays no part beyond the window's border.
void Zelk::drawEyeWindow(float lod) {
    const double pixel = currentView->getPixelSize();
    const double pixelsPerCell = pixel > 0 ? cellSize / pixel : 1.0;
    const double f = (double(rows) + cols) * lod / 800.0 + 1.0;
    const double g = f / pixelsPerCell;
    int half = truncInt(truncInt(eyeWindowSize / f) * g);
    const int rem = half % 6;
    // Half the window becomes a multiple of 6, and the remainder shifts the window instead. From
    // 40 it is 36 with 4 left over, so the window runs from cx - 32 to cx + 40.
    half -= rem;
    // At least 12 cells either way, raised in sixes so that the multiple of 6 is kept.
    while (half < 12)
        half += 6;
    const int step = std::max(1, std::min(truncInt(g), std::max(rows, cols)));
    const int block = 6 * step;
    double origin[3];
    copyPosition(origin);
    const double* position = currentView->getPosition();
    int cx = position ? truncInt((position[0] - origin[0]) / cellSize) : 0;
    int cy = position ? truncInt((position[1] - origin[1]) / cellSize) : 0;
    // The centre is set to the middle of its block, so the window moves a block at a time as the
    // eye moves. With blocks of 12, column 31 goes to 31 - 7 + 6 = 30.
    cx = cx - (cx % block) + block / 2;
    cy = cy - (cy % block) + block / 2;
    int x0 = cx - half + rem, x1 = cx + half + rem, y0 = cy - half + rem, y1 = cy + half + rem;
    x0 = std::clamp(x0, 0, cols);
    // The strips below end at x1 + 1, so cols - 1 is the furthest x1 that stays on the grid.
    if (x1 > cols)
        x1 = cols - 1;
    x1 = std::max(x1, 0);
    y0 = std::clamp(y0, 0, rows);
    y1 = std::clamp(y1, 0, rows);
    for (int row = y0; row < y1; row += step)
        DrawShadedStrip(row, x0, x1 + 1, step);
    // Starting the coarse strips at these offsets puts a coarse vertex column on x0 and a coarse
    // row on y0, in line with the window's corner.
    const int ox = x0 % block, oy = y0 % block;
    for (int row = oy; row < y0; row += block)
        DrawShadedStrip(row, ox, cols, block);
    for (int row = y1; row < rows - block - 1; row += block)
        DrawShadedStrip(row, ox, cols, block);
    // Beside the window the coarse strips start at x1 on the right and end with x0 on the left,
    // columns that the fine strips draw too, so the parts touch.
    for (int row = y0; row < y1; row += block)
        DrawShadedStrip(row, x1, cols, block);
    for (int row = y0; row < y1; row += block)
        DrawShadedStrip(row, ox, x0 + 1, block);
}

bool Zelk::drawAlongPixelRay() {
    double nearPoint[3], farPoint[3];
    // Returns false when no pixel ray is set, which lets normal drawing go on. The negated test
    // refuses a NaN cell size as well as zero, since the ray is divided by it.
    if (!ViewManager::pixelRayInModel(nearPoint, farPoint) || !(cellSize > 0.0f))
        return false;
    // The tile draws node (c, r) at (c, r) cells and its height as stored.
    const double a[3] = {nearPoint[0] / cellSize, nearPoint[1] / cellSize, nearPoint[2]};
    const double b[3] = {farPoint[0] / cellSize, farPoint[1] / cellSize, farPoint[2]};
    // Only where the line passes the tile's heights (with room for some
    // edited since they were taken); without them, wherever it passes.
    const bool ranged = std::isfinite(bounds.b) && std::isfinite(bounds.t) && bounds.b <= bounds.t;
    // A tile whose heights span 200 gets 0.05 * 200 + 1 = 11 of slack above and below; a flat one
    // still gets 1.
    const double room = ranged ? 0.05 * (bounds.t - bounds.b) + 1.0 : 0.0;
    // NaN is passed in place of the height limits when the bounds are not usable.
    const double nothing = std::numeric_limits<double>::quiet_NaN();
    GridCorridor::visit(a, b, cols, rows, ranged ? bounds.b - room : nothing,
                        ranged ? bounds.t + room : nothing,
                        [this](int row, int first, int end) { DrawShadedStrip(row, first, end, 1); });
    return true;
}

// Draws the next ten full-width rows of strips and returns nonzero once the pass is complete.
int Zelk::drawHighResRows(int eye) {
    int last = highResRow + 10;
    // A strip joins a row to the one after it, so the last can start at rows - 2. With 25 rows the
    // calls cover 0 to 9, 10 to 19 and 20 to 23, and the third one finishes.
    if (last > rows - 1) {
        last = rows - 1;
        if (advancesFor(eye))
            highResDone = 1;
    }
    for (int row = highResRow; row < last; ++row)
        DrawShadedStrip(row, 0, cols, 1);
    if (advancesFor(eye)) {
        highResRow = last;
        if (last >= rows)
            highResDone = 1;
    }
    return highResDone;
}

// Draws one slice of the full-detail pass; the caller repeats it until the result is nonzero. A
// hidden or empty tile, or a missing view, counts as done, so the caller does not wait for it.
int Zelk::drawHighResForView(int eye, ViewManager* view) {
    if (visible != 1 || highResDone || heights.empty() || !view) {
        highResDone = 1;
        return highResDone;
    }
    glShadeModel(GL_SMOOTH);
    currentView = view;
    if (drawMode == EYE_WINDOW) {
        drawHighResRows(eye);
    } else {
        const double heading = std::fabs(viewAngle(view, 1));
        // The lod can be 0 because it affects just the near and far split, while this pass uses
        // region 0, the whole footprint.
        renderingBounds(0.0f);
        if (!setUpRegion(0)) {
            highResDone = 1;
            currentView = nullptr;
            return highResDone;
        }
        // The patch under the eye belongs to the first slice and is then left alone for the rest
        // of the pass.
        if (highResRow < 1)
            eyePatchDrawn = false;
        // The heading decides whether the slices go through the rows upward or downward.
        const bool upward = heading <= 90.0 || heading >= 270.0;
        int first;
        // Going up with rowMin at 40, the slices start at 40, 50 and so on. Going down with rowMax
        // at 120 inside the tile, they start at 110, then 100.
        if (upward)
            first = (highResRow < 1 && rowMin > 0) ? rowMin : highResRow;
        else
            first = highResRow < 1 ? std::min(rowMax, rows) - 10 : highResRow - 10;
        drawRegion(0, 1, first, first + 10);
        if (advancesFor(eye)) {
            if (upward) {
                highResRow = first + 10;
                if (highResRow >= rows)
                    highResDone = 1;
            } else {
                highResRow = first;
                // A highResRow below 1 also marks a pass not yet begun, so the pass must be closed
                // here or the next call would start again from the top.
                if (first < 1)
                    highResDone = 1;
            }
        }
    }
    currentView = nullptr;
    return highResDone;
}

// --- strips ---

void Zelk::computeTideParameters() {
    // Stores an offset and a multiplier for each cell, which tideTexCoord later turns into a level
    // for a given time. DrawShadedStrip calls this when the tile's tides object differs from the
    // one remembered here.
    DynamicTides* own = tides.get();
    if (!own)
        return;
    tidesOfParameters = own;
    const size_t cells = size_t(rows) * size_t(cols);
    if (tideOffsets.size() != cells) {
        tideOffsets.assign(cells, 0.0f);
        tideMultipliers.assign(cells, 0.0f);
    }
    double origin[3];
    copyPosition(origin);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const size_t i = size_t(r) * cols + c;
            // Cells without a positive height are not drawn. Their multiplier of 0 is what
            // tideTexCoord reads as no tide, and the negated test includes NaN.
            if (!(heightRows[r][c] > 0.0f)) {
                tideMultipliers[i] = 0.0f;
                continue;
            }
            own->getCellParameters(c * double(cellSize) + origin[0], r * double(cellSize) + origin[1],
                                   tideOffsets[i], tideMultipliers[i]);
        }
}

// Gives a vertex a texture coordinate that depends on the tide: below the tide level it is the
// negative depth, otherwise the plain height. With the tide at 3, a height of 2 gives -1 and a
// height of 5 stays 5. It relies on the strip fields that DrawShadedStrip sets.
void Zelk::tideTexCoord(int row, int column, float value) {
    DynamicTides* own = tides.get();
    float tide = 0.0f;
    const size_t i = size_t(row) * cols + column;
    // The world place of the vertex, and the time the planned route
    // passes it when that lies ahead (NaN: now).
    const double wx = column * double(cellSize) + stripOrigin[0];
    const double wy = row * double(cellSize) + stripOrigin[1];
    double when = std::numeric_limits<double>::quiet_NaN();
    if (stripRoute) {
        const double world[3] = {wx, wy, 0.0};
        const double passing = stripRoute->timeAtPosition(world);
        // A passing time that is already over, or NaN, fails this test and leaves the vertex at
        // the present.
        if (passing > stripNow)
            when = passing;
    }
    if (own) {
        // The size check keeps the index inside the arrays, and a multiplier of 0 skips the tide
        // calculation.
        if (i < tideMultipliers.size() && tideMultipliers[i] != 0.0f)
            tide = own->getTideFor(tideOffsets[i], tideMultipliers[i], when);
    } else if (stripTideSeries) {
        // The scene's tide grid of that time, else its current step.
        Zelk* grid = std::isnan(when) ? stripTideGrid
                                      : dynamic_cast<Zelk*>(stripTideSeries->getObjectAt(when));
        const float level = grid ? grid->getCellHeight(wx, wy) : 0.0f;
        // Places where the tide grid has no value keep a tide of 0.
        if (std::isfinite(level) && level > float(NO_VALUE))
            tide = level;
    }
    const double z = double(value) + stripOrigin[2];
    if (stripTexture)
        stripTexture->texCoord(z < tide ? z - tide : z);
}

// Draws the triangles between row and row + step for columns c0 up to but not including c1. It
// clips the range itself, so callers may pass columns or rows beyond the grid. Heights of 0 or
// less count as missing and leave gaps.
void Zelk::DrawShadedStrip(int row, int c0, int c1, int step) {
    if (heights.empty())
        return;
    // The tile's own tides, else the scene's tide series: its current step,
    // when that is a grid (any other step gives no tide), or the step of
    // the time at which the scene's planned route passes a vertex.
    stripTideGrid = nullptr;
    stripTideSeries = nullptr;
    Scene3D* scene = Scene3D::instance();
    // The tile's own tides win; the scene's series is looked up just when there are none.
    if (!tides.get() && scene)
        if (auto* series = dynamic_cast<TimeVaryingObject*>(scene->getTides())) {
            stripTideSeries = series;
            stripTideGrid = dynamic_cast<Zelk*>(series->getCurrentObject());
        }
    stripTides = tides.get() != nullptr || stripTideSeries != nullptr;
    stripRoute = scene ? scene->getNavigationRoute() : nullptr;
    if (stripRoute)
        stripNow = TimeControl::getTime();
    copyPosition(stripOrigin);
    if (tides.get() && tides.get() != tidesOfParameters.get())
        computeTideParameters();
    // Sets the colour anew for each strip, since the vertex colours of alternate data would
    // otherwise carry over from the strip before.
    glColor4fv(zelkBaseColor);
    if (row < 0)
        row = 0;
    // The second row is held to the last one of the grid: with 100 rows, row 96 and step 8 it is
    // 99. Starting on the last row leaves nothing to join, and the strip is dropped.
    const int row2 = std::min(row + std::max(step, 1), rows - 1);
    if (row >= row2)
        return;
    c0 = std::max(c0, 0);
    c1 = std::min(c1, cols);
    if (step < 1)
        step = 1;
    if (stripTides) {
        bindTexture(3);
        stripTexture = getTexture();
    } else {
        bindTexture(0);
        stripTexture = nullptr;
    }
    const float* rowValues[2] = {heightRows[row], heightRows[row2]};
    const int16_t* rowNormals[2] = {normalRow(row), normalRow(row2)};
    const int rowIndex[2] = {row, row2};
    const float yOf[2] = {static_cast<float>(row * double(cellSize)), static_cast<float>(row2 * double(cellSize))};
    const float exaggeration =
        (currentView ? currentView->getHeightExaggeration() : ViewManager::getGlobalHeightExaggeration()) *
        shadeExaggeration;
    // Heights drawn with a factor of 0 would divide by zero in the normals, so 1 is used instead.
    const float zDivisor = exaggeration != 0.0f ? exaggeration : 1.0f;
    bool open = false;
    for (int c = c0; c < c1;) {
        // A column with data in at least one row keeps the strip going and gives a vertex for each
        // row that has data. Where both are missing, the strip is closed and a new one starts
        // after the gap.
        if (rowValues[0][c] > 0.0f || rowValues[1][c] > 0.0f) {
            if (!open) {
                glBegin(GL_TRIANGLE_STRIP);
                open = true;
            }
            const float x = static_cast<float>(c * double(cellSize));
            for (int k = 0; k < 2; ++k) {
                const float v = rowValues[k][c];
                if (!(v > 0.0f))
                    continue;
                if (useAlternateData) {
                    unsigned char rgba[4];
                    getClutColor(alternateRows[rowIndex[k]][c], rgba);
                    glColor4ubv(rgba);
                }
                const int16_t* n = rowNormals[k] + 3 * c;
                // Dividing z by the exaggeration leans the normal as stretching the heights would:
                // with a factor of 2, (3, 0, 4) becomes (3, 0, 2).
                if (normalsOnTheFly)
                    glNormal3f(n[0], n[1], n[2] / zDivisor);
                else
                    glNormal3sv(n);
                if (stripTides)
                    tideTexCoord(rowIndex[k], c, v);
                glVertex3f(x, yOf[k], v);
            }
        } else if (open) {
            glEnd();
            open = false;
        }
        // The last column is drawn even when the step would jump over it, so the strip reaches its
        // full width. For columns 0 to 10 and step 4 the stops are 0, 4, 8 and 10.
        if (c + step < c1 - 1)
            c += step;
        else if (c < c1 - 1)
            c = c1 - 1;
        else
            c = c1;
    }
    if (open)
        glEnd();
    unbindTexture();
}
