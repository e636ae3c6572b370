/*
 * Turns a stream of positions into a trailing tube kept in fixed arrays used as a ring buffer.
 * addSample has computeRing build a circle of points in the slot at head, then moves head on, so
 * the newest sample sits just behind it. Drawing and courseFromTail walk back from there and stop
 * short of the oldest sample, which may have no circle. The sideways axis u and the last two
 * positions carry over between samples, so these must arrive in track order.
 */
#include "objects/WakeTube.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"
#include "engine/view/ViewManager.h"
#include "utilities/Helpers.h"
#include "engine/view/Window3D.h"

namespace {

constexpr double twoPi = 6.2831853072;
// A cross product shorter than this is left unnormalised.
constexpr double tinyLength = 1e-5;

// Works in locals first, so out may be the same array as a or b.
void cross(const double a[3], const double b[3], double out[3]) {
    const double x = a[1] * b[2] - a[2] * b[1];
    const double y = a[2] * b[0] - a[0] * b[2];
    const double z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

double length(const double a[3]) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

void normalise(double a[3]) {
    const double l = length(a);
    if (l < tinyLength)
        return;
    a[0] /= l;
    a[1] /= l;
    a[2] /= l;
}

}  // namespace

// A capacity below 1 is raised to 1, which keeps every modulo by it valid. The parameter hides the
// member of the same name, hence this-> in the body.
WakeTube::WakeTube(int capacity, float radius)
    : drawLimit(std::max(capacity, 1)), capacity(std::max(capacity, 1)), radius(radius) {
    colours.resize(std::size_t(this->capacity) * 3);
    for (int i = 0; i < this->capacity; ++i) {
        // Indexed by age, 0 being the newest. Red and green fade while blue holds: with a capacity
        // of 60, age 30 has shade 0.5, and its dark band makes that 0.35, 0.35, 0.56.
        float shade = 1.0f - float(i) / float(this->capacity);
        float rgb[3] = {shade, shade, 0.8f};
        // Alternate bands of three samples, starting with a darker one.
        if ((i / 3) % 2 == 0)
            for (float& c : rgb)
                c *= 0.7f;
        std::copy(rgb, rgb + 3, &colours[std::size_t(i) * 3]);
    }
    vertices.assign(std::size_t(this->capacity) * sides * 3, 0.0);
    normals.assign(std::size_t(this->capacity) * sides * 3, 0);
    for (int k = 0; k < sides; ++k) {
        const float angle = float(k * twoPi / sides);
        sineTable[k] = std::sin(angle);
        cosineTable[k] = std::cos(angle);
    }
    sineTable[sides] = sineTable[0];
    cosineTable[sides] = cosineTable[0];
}

void WakeTube::addSample(const double position[3]) {
    // A position a feed could not fix has no place in the wake.
    if (!allFinite(position, 3) || !computeRing(head, position))
        return;
    // Once the buffer is full count stays put, and head comes round to overwrite the oldest
    // sample.
    if (count < capacity)
        ++count;
    head = (head + 1) % capacity;
}

// Answers whether the slot was taken. On false addSample leaves head alone, though count may have
// dropped here.
bool WakeTube::computeRing(int slot, const double p[3]) {
    // Since head stays where it is while count falls, the sample lost is the oldest one.
    if (p[0] == lastPosition[0] && p[1] == lastPosition[1] && p[2] == lastPosition[2]) {
        // A stationary object's wake shrinks until it is gone.
        if (count > 0)
            --count;
        return false;
    }
    if (count == 0) {
        // The first sample only anchors the wake.
        std::copy(p, p + 3, lastPosition);
        return true;
    }
    // First direction of a track: any u not parallel to the step will do as a seed, and rotating
    // its components gives one. A step (1,0,0) gives u (0,1,0), and from that v (0,0,1).
    if (count == 1) {
        for (int i = 0; i < 3; ++i)
            d[i] = p[i] - lastPosition[i];
        u[0] = d[2];
        u[1] = d[0];
        u[2] = d[1];
        // A step with three equal components is parallel to that seed: take
        // the axis of the step's smallest component instead.
        double check[3];
        cross(d, u, check);
        if (length(check) < tinyLength) {
            // Very short steps land here too, as the product shrinks with the square of the step:
            // (0.001,0,0) gives 1e-6. With a unit axis as u the product is 1e-3, long enough to
            // normalise.
            int smallest = 0;
            for (int i = 1; i < 3; ++i)
                if (std::fabs(d[i]) < std::fabs(d[smallest]))
                    smallest = i;
            u[0] = u[1] = u[2] = 0.0;
            u[smallest] = 1.0;
        }
    } else {
        // The direction is the chord over the last two steps, which softens corners.
        for (int i = 0; i < 3; ++i)
            d[i] = p[i] - previousPosition[i];
    }
    // v comes from the new direction and the u of the ring before, then u is squared up against
    // both. Reusing the old u keeps point k of neighbouring rings lined up; a fresh seed each time
    // could twist the tube.
    cross(d, u, v);
    normalise(v);
    cross(v, d, u);
    normalise(u);

    double* ring = &vertices[std::size_t(slot) * sides * 3];
    std::int16_t* ringNormals = &normals[std::size_t(slot) * sides * 3];
    for (int k = 0; k < sides; ++k) {
        for (int i = 0; i < 3; ++i) {
            // Point 0 lies along v and point 5, a quarter turn on, along u.
            float n = sineTable[k] * float(u[i]) + cosineTable[k] * float(v[i]);
            // Steps too large for a float leave no direction: no normal.
            if (!std::isfinite(n))
                n = 0.0f;
            ring[k * 3 + i] = p[i] + radius * n;
            // Unit components scaled to the 16-bit range that glNormal3s maps back to -1..1.
            ringNormals[k * 3 + i] = static_cast<std::int16_t>(n * 32767.0f);
        }
    }
    // Shift the older position first, or both would end up equal to p.
    std::copy(lastPosition, lastPosition + 3, previousPosition);
    std::copy(p, p + 3, lastPosition);
    return true;
}

void WakeTube::setDrawLength(int n) { drawLimit = n >= 0 ? n : count; }

// Must agree with the loop in draw. Five samples may have only four rings, which join into three
// segments.
int WakeTube::segmentsToDraw() const {
    const int m = std::min(drawLimit, count);
    return m > 2 ? m - 2 : 0;
}

// Subtracts in double before narrowing: 10000000.25 seen from 10000000 gives 0.25, while a float
// would already have dropped the fraction.
void WakeTube::sendVertex(int slot, int k, const double viewPosition[3]) const {
    const std::int16_t* n = ringNormal(slot, k);
    const double* p = ringVertex(slot, k);
    glNormal3s(n[0], n[1], n[2]);
    glVertex3f(float(p[0] - viewPosition[0]), float(p[1] - viewPosition[1]),
               float(p[2] - viewPosition[2]));
}

void WakeTube::draw(Window3D* window) {
    ViewManager* view = window ? window->getViewManager() : nullptr;
    PosableStateBase* pose = view ? view->getPosableState() : nullptr;
    static const double origin[3] = {0.0, 0.0, 0.0};
    const double* position = view ? view->getPosition() : origin;
    const double scale = pose ? pose->getScale(PoseMask::CURRENT | PoseMask::SCALE) : 1.0;
    draw(position ? position : origin, scale);
}

void WakeTube::draw(const double viewPosition[3], double viewScale) {
    glShadeModel(GL_FLAT);
    glPushMatrix();
    glLineWidth(2.0f);
    const int m = std::min(drawLimit, count);
    const bool tube = viewScale > 0.001;
    for (int i = 0; i + 2 < m; ++i) {
        glColor3fv(colour(i));
        // C++ keeps the sign of a negative remainder, so the capacity is added back: head 2, age 3
        // and capacity 60 give -2, then slot 58.
        const int newer = ((head - 1 - i) % capacity + capacity) % capacity;
        const int older = (newer - 1 + capacity) % capacity;
        if (tube) {
            glBegin(GL_QUAD_STRIP);
            // One pair more than there are sides: the last repeats point 0 and closes the tube.
            for (int k = 0; k <= sides; ++k) {
                const int kk = k % sides;
                sendVertex(older, kk, viewPosition);
                sendVertex(newer, kk, viewPosition);
            }
            glEnd();
        } else {
            const double* a = ringVertex(older, 0);
            const double* b = ringVertex(newer, 0);
            glBegin(GL_LINES);
            glVertex3f(float(a[0] - viewPosition[0]), float(a[1] - viewPosition[1]),
                       float(a[2] - viewPosition[2]));
            glVertex3f(float(b[0] - viewPosition[0]), float(b[1] - viewPosition[1]),
                       float(b[2] - viewPosition[2]));
            glEnd();
        }
    }
    glPopMatrix();
    // Width and shading go back to fixed values, not to what the caller had set.
    glLineWidth(1.0f);
    glShadeModel(GL_SMOOTH);
}

float WakeTube::courseFromTail(int n, PosableStateBase* pose) {
    // Only the newest count - 1 samples have rings (the oldest one only
    // anchors the wake): a tail reaching further would measure from a ring
    // never computed.
    n = std::min(std::min(n, capacity - 1), count - 2);
    if (n <= 0)
        return 0.0f;
    // The newest sample sits just behind the head, the older ones behind
    // it around the ring, whether or not the wake has wrapped or shrunk.
    const int newest = (head - 1 + capacity) % capacity;
    const int older = ((head - 1 - n) % capacity + capacity) % capacity;
    const double* a = ringVertex(older, 0);
    const double* b = ringVertex(newest, 0);
    const float dx = float(b[0] - a[0]);
    const float dy = float(b[1] - a[1]);
    const float dz = float(b[2] - a[2]);
    // The straight distance between the two ends, not the path length, so a winding track reads
    // slower.
    const float speed = std::sqrt(dx * dx + dy * dy + dz * dz) / float(n);
    const float horizontal = std::sqrt(dx * dx + dy * dy) / float(n);
    if (pose && speed > 0.0f) {
        const double heading = std::atan2(-dx, -dy) * 180.0 / M_PI;
        const double pitch = std::atan2(-dz / n, -horizontal) * 180.0 / M_PI;
        pose->setPitchHeading(pitch, heading, PoseMask::CURRENT | PoseMask::ORIENTATION);
    }
    return speed;
}
