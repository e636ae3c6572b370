/*
 * Draws one straight piece of a line as a plain GL line and, at detail below 0.5, also as a
 * tapered tube with a cap at each end. setEndpoints turns two points into a length and two angles;
 * Draw uses these to place a unit tube built along +y, and drawCap closes it. The ring and cap
 * shapes come from tables shared by all segments and sampled more coarsely as detail grows.
 * Colours and radii are kept as pointers to the caller's values, which must outlive their use in
 * drawing.
 */
#include "lines/Segment.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int circlePoints = 60;
constexpr int latitudes = 10;
// 6 degrees around, 9 degrees down (single precision, as the tables were
// always built).
constexpr float aroundStep = 0.10471976f;
constexpr float downStep = 0.15707964f;
constexpr double degreesPerTurn = 360.0;
constexpr double radiansPerTurn = 6.283185307179586;

const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
const float unitWidth = 1.0f;

struct Tables {
    float circle[circlePoints][3];
    float hemisphere[circlePoints * latitudes][3];

    Tables() {
        for (int i = 0; i < circlePoints - 1; ++i) {
            // Entry i lies at i times 6 degrees in the x-z plane, so entry 58 is at 348 degrees.
            // Entry 59 would be at 354 but is overwritten with entry 0, which lets a strip that
            // ends on it close without a seam.
            const float angle = static_cast<float>(i) * aroundStep;
            circle[i][0] = static_cast<float>(std::sin(static_cast<double>(angle)));
            circle[i][1] = 0.0f;
            circle[i][2] = static_cast<float>(std::cos(static_cast<double>(angle)));
        }
        // The last entry closes the ring.
        std::copy(circle[0], circle[0] + 3, circle[circlePoints - 1]);
        // Unlike the circle, all 60 longitudes are real ones, up to 354 degrees. The latitudes run
        // from 0 to 81 degrees; the pole at 90 is not stored, and drawCap adds it.
        for (int lon = 0; lon < circlePoints; ++lon) {
            const double around = static_cast<double>(static_cast<float>(lon) * aroundStep);
            for (int lat = 0; lat < latitudes; ++lat) {
                const double down = static_cast<double>(static_cast<float>(lat) * downStep);
                float* entry = hemisphere[lon * latitudes + lat];
                entry[0] = static_cast<float>(std::cos(down) * std::sin(around));
                entry[1] = static_cast<float>(-std::sin(down));
                entry[2] = static_cast<float>(std::cos(down) * std::cos(around));
            }
        }
    }
};

// Built by the first segment, kept for the whole run.
const Tables& tables() {
    // Allocated once and never deleted, so the tables stay valid even for code that runs while
    // static objects are being destroyed.
    static const Tables* shared = new Tables;
    return *shared;
}

// Steps through the tables: 1 at detail 0, coarser as the detail grows.
int aroundStepFor(float detail) { return static_cast<int>(2.0f * detail * 9.0f) + 1; }
int downStepFor(float detail) {
    // Detail 0.25 gives about 1.17, hence a step of 2, and just under 0.5 the step is 3.
    return static_cast<int>(2.0 * static_cast<double>(detail) * 2.3333333333333335) + 1;
}

float valueOr(const float* value, float fallback) { return value ? *value : fallback; }

}  // namespace

const float* Segment::circleTable() { return &tables().circle[0][0]; }

const float* Segment::hemisphereTable() { return &tables().hemisphere[0][0]; }

Segment::Segment() { tables(); }

Segment::~Segment() = default;

void Segment::setEndpoints(const float from[3], const float to[3]) {
    std::copy(from, from + 3, start);
    std::copy(to, to + 3, end);
    const float dx = end[0] - start[0];
    const float dy = end[1] - start[1];
    const float dz = end[2] - start[2];
    length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The tube is modelled along +y, so 90 is taken off the angle measured from +x: a segment
    // along +x gets heading -90, which turns +y onto +x. A vertical segment has no heading and
    // gets 0.
    heading = dx != 0.0f || dy != 0.0f
                  ? static_cast<float>(std::atan2(dy, dx) * degreesPerTurn / radiansPerTurn - 90.0)
                  : 0.0f;
    // Two points at one place have no direction: the tube stands upright.
    pitch = length > 0.0f
                ? static_cast<float>(std::asin(std::clamp(dz / length, -1.0f, 1.0f)) *
                                     degreesPerTurn / radiansPerTurn)
                : 0.0f;
}

void Segment::setColors(const float* startRgba, const float* endRgba) {
    // Null keeps the pointer set before. The array is not copied, so its owner must keep it alive
    // or set another one.
    if (startRgba)
        startColor = startRgba;
    if (endRgba)
        endColor = endRgba;
}

void Segment::setRadii(const float* newStartWidth, const float* newStartHeight,
                       const float* newEndWidth, const float* newEndHeight) {
    if (newStartWidth)
        startWidth = newStartWidth;
    if (newStartHeight)
        startHeight = newStartHeight;
    if (newEndWidth)
        endWidth = newEndWidth;
    if (newEndHeight)
        endHeight = newEndHeight;
}

void Segment::setCapStyles(int startStyle, int endStyle) {
    startCap = startStyle;
    endCap = endStyle;
}

void Segment::drawStartVertex(Window3D*, const float* rgba) {
    // The caller's colour comes first, then the segment's own, then white.
    glColor4fv(rgba ? rgba : startColor ? startColor : white);
    glVertex3fv(start);
}

void Segment::drawEndVertex(Window3D*, const float* rgba) {
    glColor4fv(rgba ? rgba : endColor ? endColor : white);
    glVertex3fv(end);
}

void Segment::drawVertices(Window3D* window, const float* startRgba, const float* endRgba) {
    drawStartVertex(window, startRgba);
    drawEndVertex(window, endRgba);
}

void Segment::Draw(float detail, Window3D* window) {
    glDisable(GL_LIGHTING);
    glBegin(GL_LINES);
    drawVertices(window, nullptr, nullptr);
    glEnd();
    glEnable(GL_LIGHTING);
    // Written as a negation so that a NaN detail also stops here.
    if (!(detail < 0.5f))
        return;

    const Tables& shared = tables();
    const int step = aroundStepFor(detail);
    const float* fromColor = startColor ? startColor : white;
    const float* toColor = endColor ? endColor : white;
    const float fromWidth = valueOr(startWidth, unitWidth);
    const float fromHeight = valueOr(startHeight, unitWidth);
    const float toWidth = valueOr(endWidth, unitWidth);
    const float toHeight = valueOr(endHeight, unitWidth);

    glPushMatrix();
    // GL applies the last transform first: a vertex is pitched about x, then turned about z, then
    // moved to the start.
    glTranslatef(start[0], start[1], start[2]);
    glRotatef(heading, 0.0f, 0.0f, 1.0f);
    glRotatef(pitch, 1.0f, 0.0f, 0.0f);
    glColor4fv(fromColor);
    // The cap is drawn before the scale below, which would stretch it by the length. After the
    // scale, y from 0 to 1 spans the whole tube.
    drawCap(detail, startCap, fromWidth, fromHeight);
    glScalef(1.0f, length, 1.0f);
    const auto ringPair = [&](const float* c) {
        glColor4fv(fromColor);
        glNormal3f(c[0] * fromWidth, c[1], c[2] * fromHeight);
        glVertex3f(c[0] * fromWidth, c[1], c[2] * fromHeight);
        glColor4fv(toColor);
        glNormal3f(c[0] * toWidth, c[1], c[2] * toHeight);
        glVertex3f(c[0] * toWidth, c[1] + 1.0f, c[2] * toHeight);
    };
    glBegin(GL_QUAD_STRIP);
    int last = 0;
    for (int i = 0; i < circlePoints; i += step) {
        ringPair(shared.circle[i]);
        last = i;
    }
    // A step that misses entry 59 leaves the ring open. At step 5 the loop ends on 55, so the
    // closing pair is added here; at step 1 it has already been drawn.
    if (last < circlePoints - 1)
        ringPair(shared.circle[circlePoints - 1]);
    glEnd();
    glPopMatrix();

    glPushMatrix();
    glTranslatef(end[0], end[1], end[2]);
    glRotatef(heading, 0.0f, 0.0f, 1.0f);
    glRotatef(pitch, 1.0f, 0.0f, 0.0f);
    // The cap bulges towards -y, which at this end points back into the tube; half a turn faces it
    // outwards.
    glRotatef(180.0f, 0.0f, 0.0f, 1.0f);
    glColor3fv(toColor);
    drawCap(detail, endCap, toWidth, toHeight);
    glPopMatrix();
}

// In the segment's frame, where the tube runs along +y: a disc, or half an
// ellipsoid bulging towards -y.
void Segment::drawCap(float detail, int style, float width, float height) {
    const Tables& shared = tables();
    const int around = aroundStepFor(detail);
    const int down = downStepFor(detail);
    if (style == FLAT_CAP) {
        glNormal3f(0.0f, -1.0f, 0.0f);
        glBegin(GL_TRIANGLE_FAN);
        glVertex3f(0.0f, 0.0f, 0.0f);
        // Stops short of entry 59, which repeats entry 0. The rim is closed explicitly below by
        // returning to entry 0.
        for (int i = 0; i < circlePoints - around; i += around) {
            const float* c = shared.circle[i];
            glVertex3f(c[0] * width, c[1], c[2] * height);
        }
        const float* c = shared.circle[0];
        glVertex3f(c[0] * width, c[1], c[2] * height);
        glEnd();
        return;
    }
    if (style != ROUND_CAP)
        return;
    // The bulge is as deep as the smaller of the two radii, so a flat, wide tube gets a shallow
    // cap.
    const float radius = height < width ? height : width;
    const auto point = [&](int lon, int lat) {
        const float* h = shared.hemisphere[lon * latitudes + lat];
        glNormal3f(h[0] * width, h[1] * radius, h[2] * height);
        glVertex3f(h[0] * width, h[1] * radius, h[2] * height);
    };
    const auto strip = [&](int lon, int nextLon) {
        glBegin(GL_QUAD_STRIP);
        for (int lat = 0; lat < latitudes; lat += down) {
            point(lon, lat);
            point(nextLon, lat);
        }
        // The pole ends each strip. It is given twice because a quad strip takes vertices in
        // pairs, so the last quad shrinks to a triangle.
        glNormal3f(0.0f, -radius, 0.0f);
        glVertex3f(0.0f, -radius, 0.0f);
        glVertex3f(0.0f, -radius, 0.0f);
        glEnd();
    };
    int lon = 0;
    // The bound keeps lon + around inside the table. At step 5 the loop draws up to the strip from
    // 50 to 55 and leaves lon at 55 for the closing strip.
    for (; lon < circlePoints - around; lon += around)
        strip(lon, lon + around);
    // Closes the cap back to longitude 0.
    strip(lon, 0);
}
