/*
 * Predicts a vessel's track from its recent motion and draws it. Samples passed to update go into
 * a ring, where the newest one is compared with one a little more than a second older, giving the
 * changes in heading and course. Draw feeds those changes and the rudder angles into a table of
 * linear coefficients, one row per second, and turns the results into a line, an optional fan and
 * a silhouette. Both share writeIndex and previousIndex, which stay at -1 until there is something
 * to point at, so Draw does nothing before the first update.
 */
#include "objects/VesselPredictor.h"

#include <GL/gl.h>

#include <cmath>

#include "engine/scene/ObjectTypeRegistry.h"
#include "objects/BasicVessel.h"

namespace {

ObjectTypeInfo* predictorType = nullptr;

// Factor for the trigonometric calls; angles are kept in degrees everywhere else.
constexpr double RADIANS_PER_DEGREE = M_PI / 180.0;
// Samples further apart (seconds) give no older sample to compare with.
constexpr double OLDER_GAP = 1.0;
// If the last sample passed by the walk in update is this old or older, it is not stepped back to.
constexpr double STALE_GAP = 3.0;
// The fixed rudder angles of the fan, in drawing order.
constexpr float fanRudders[5] = {-30, -15, 0, 15, 30};

}  // namespace

// Row i is used for second i + 1. In c, entry 4 is the constant term and entry 5 belongs to input
// 5, so input 4 has no coefficient.
const VesselPredictor::Row VesselPredictor::coefficients[VesselPredictor::rows] = {
    {{0.077f, -0.038f, 0.042f, 0.736f, -0.155f}, {-0.031f, 0.065f, -0.051f, 0.41f, 0.039f, 0.293f}},
    {{0.143f, -0.072f, 0.132f, 1.373f, -0.469f}, {-0.035f, 0.119f, -0.086f, 0.79f, 0.0f, 0.565f}},
    {{0.175f, -0.081f, 0.247f, 1.932f, -0.759f}, {-0.01f, 0.141f, -0.089f, 1.173f, -0.111f, 0.799f}},
    {{0.211f, -0.131f, 0.431f, 2.387f, -1.183f}, {0.042f, 0.129f, -0.052f, 1.548f, -0.3f, 0.992f}},
    {{0.276f, -0.245f, 0.662f, 2.777f, -1.574f}, {0.118f, 0.081f, 0.025f, 1.922f, -0.556f, 1.139f}},
    {{0.35f, -0.414f, 0.951f, 3.089f, -2.048f}, {0.214f, 0.001f, 0.142f, 2.281f, -0.885f, 1.243f}},
    {{0.42f, -0.571f, 1.225f, 3.375f, -2.454f}, {0.321f, -0.098f, 0.292f, 2.631f, -1.273f, 1.305f}},
    {{0.492f, -0.717f, 1.491f, 3.595f, -2.923f}, {0.428f, -0.2f, 0.467f, 2.937f, -1.718f, 1.34f}},
    {{0.585f, -0.893f, 1.763f, 3.782f, -3.345f}, {0.523f, -0.298f, 0.667f, 3.203f, -2.2f, 1.358f}},
    {{0.664f, -1.03f, 2.006f, 3.914f, -3.824f}, {0.61f, -0.409f, 0.896f, 3.417f, -2.708f, 1.367f}},
};

// The capacity is raised to at least 1, so the ring has a slot for writeIndex 0 even when zero or
// a negative number is given.
VesselPredictor::VesselPredictor(BasicVessel* owner, int ringCapacity)
    : capacity(ringCapacity > 0 ? ringCapacity : 1), vessel(owner) {
    ring.assign(static_cast<std::size_t>(capacity), Sample());
}

VesselPredictor::~VesselPredictor() = default;

Object* VesselPredictor::create() { return new VesselPredictor(nullptr, 40); }

// The pointer check makes a second call harmless; getTypeInfo returns null until the first.
void VesselPredictor::registerType() {
    if (!predictorType)
        predictorType = ObjectTypeRegistry::registerType("VesselPredictor", "", &VesselPredictor::create, ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* VesselPredictor::getTypeInfo() { return predictorType; }

// Corrects by one turn only, which is enough for a difference of two compass angles: 350 - 10 =
// 340 becomes -20. Exactly 180 and -180 are left as they are.
float VesselPredictor::wrapAngle(float d) {
    if (d > 180.0f)
        return d - 360.0f;
    if (d < -180.0f)
        return d + 360.0f;
    return d;
}

// The upper limit keeps the row indexes used in Draw, 0 to lookahead - 1, inside the coefficient
// table.
int VesselPredictor::setLookahead(int seconds) {
    if (seconds >= 0)
        lookahead = seconds > rows ? rows : seconds;
    return lookahead;
}

int VesselPredictor::setFanShown(int value) {
    if (value >= 0)
        fanShown = value;
    return fanShown;
}

void VesselPredictor::update(double time, float rudder, float heading, float courseOverGround,
                             float speedOverGround, float currentDirection,
                             float currentStrength) {
    // A time not later than the newest sample's overwrites that sample instead of advancing, so
    // times in the ring rise from slot to slot. Once wrapped is set, the slot after the newest
    // holds the oldest sample.
    if (writeIndex < 0) {
        writeIndex = 0;
    } else if (time > ring[static_cast<std::size_t>(writeIndex)].time) {
        if (++writeIndex >= capacity) {
            writeIndex = 0;
            wrapped = true;
        }
    }
    Sample& slot = ring[static_cast<std::size_t>(writeIndex)];
    slot.rudder = rudder;
    slot.heading = heading;
    // Through the water: the current is taken out of the ground track.
    if (currentStrength == 0.0f) {
        slot.course = courseOverGround;
        slot.speed = speedOverGround;
    } else {
        // Angles run clockwise from north, so sine gives the east part and cosine the north part.
        // Moving north at 3 over the ground in a current of 1 towards north leaves 2 through the
        // water.
        const double a = courseOverGround * RADIANS_PER_DEGREE;
        const double b = currentDirection * RADIANS_PER_DEGREE;
        const double ux = std::sin(a) * speedOverGround - std::sin(b) * currentStrength;
        const double uy = std::cos(a) * speedOverGround - std::cos(b) * currentStrength;
        slot.course = static_cast<float>(std::atan2(ux, uy) / RADIANS_PER_DEGREE);
        slot.speed = static_cast<float>(std::sqrt(ux * ux + uy * uy));
    }
    slot.time = time;
    slot.currentDirection = currentDirection;
    slot.currentStrength = currentStrength;

    // The first two samples get no changes, which keep the zeros they were created with.
    if (!wrapped && writeIndex <= 1)
        return;
    if (previousIndex < 0)
        previousIndex = 0;
    // The newest sample that is more than a second older (or exactly one
    // second older while none is). The walk stops at the new sample at the
    // latest; the bound only guards against times that compare oddly.
    double t0 = ring[static_cast<std::size_t>(previousIndex)].time;
    for (int steps = 0; steps < capacity &&
                        ring[static_cast<std::size_t>(previousIndex)].time < time - OLDER_GAP;
         ++steps) {
        t0 = ring[static_cast<std::size_t>(previousIndex)].time;
        if (++previousIndex >= capacity)
            previousIndex = 0;
    }
    // The walk ends one past the sample wanted, so this steps back, across the ring's end if
    // needed. With samples at 0, 0.5, 1 and 1.5 the walk stops at 0.5 and goes back to 0. With
    // samples at 0, 1 and 10 the last one passed is 9 seconds old, so the new sample is compared
    // with itself and its changes are 0.
    if (t0 < time && time - t0 < STALE_GAP) {
        if (previousIndex > 0)
            --previousIndex;
        else if (wrapped)
            previousIndex = capacity - 1;
    }
    const Sample& older = ring[static_cast<std::size_t>(previousIndex)];
    slot.headingChange = wrapAngle(slot.heading - older.heading);
    slot.courseChange = wrapAngle(slot.course - older.course);
    slot.courseChangeChange = wrapAngle(slot.courseChange - older.courseChange);
    slot.previousRudder = older.rudder;
}

// Example for row 0: a rudder of 10 in the first three inputs and zeros elsewhere give 0.039 -
// 0.31 + 0.65 - 0.51 = -0.131 degrees.
float VesselPredictor::predictedCourse(int row, const float x[6]) const {
    const float* c = coefficients[row].c;
    return c[4] + c[0] * x[0] + c[1] * x[1] + c[2] * x[2] + c[3] * x[3] + c[5] * x[5];
}

float VesselPredictor::predictedHeadingChange(int row, const float x[6]) const {
    const float* h = coefficients[row].h;
    return h[4] + h[0] * x[0] + h[1] * x[1] + h[2] * x[2] + h[3] * x[3];
}

void VesselPredictor::Draw(float detail, Window3D* window) {
    (void)detail;
    if (writeIndex < 0 || drawing)
        return;
    const Sample& latest = ring[static_cast<std::size_t>(writeIndex)];
    const Sample* older =
        previousIndex >= 0 ? &ring[static_cast<std::size_t>(previousIndex)] : nullptr;
    const float drift = wrapAngle(latest.course - latest.heading);
    float x[6] = {older ? older->previousRudder : 0.0f, older ? older->rudder : 0.0f,
                  latest.rudder, latest.headingChange, 0.0f, latest.courseChange};
    const float v = latest.speed;
    // Leaves before any OpenGL state is changed; a vessel without speed gets neither track nor
    // silhouette.
    if (v == 0.0f)
        return;
    // The current is turned into the vessel's frame: wx to starboard, wy ahead. A current setting
    // along the heading gives wx 0.
    const double r = (latest.currentDirection - latest.heading) * RADIANS_PER_DEGREE;
    const float wx = static_cast<float>(std::sin(r) * latest.currentStrength);
    const float wy = static_cast<float>(std::cos(r) * latest.currentStrength);

    glDisable(GL_LIGHTING);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor3f(0.9f, 0.9f, 0.5f);
    glLineWidth(5.0f);
    float px = 0.0f;
    float py = 0.0f;
    if (lookahead != 0) {
        glBegin(GL_LINE_STRIP);
        glVertex3f(0.0f, 0.0f, 0.0f);
        for (int i = 0; i < lookahead; ++i) {
            // Each step covers one second, so the speed is also the distance. The drift angle
            // turns a course relative to the heading into one in the vessel's frame.
            const double a = (predictedCourse(i, x) * courseGain + drift) * RADIANS_PER_DEGREE;
            px += static_cast<float>(std::sin(a) * v) + wx;
            py += static_cast<float>(std::cos(a) * v) + wy;
            glVertex3f(px, py, 0.0f);
        }
        glEnd();
    }
    if (fanShown != 0 && lookahead != 0) {
        glLineWidth(1.0f);
        for (float rudder : fanRudders) {
            if (rudder == -15.0f || rudder == 15.0f)
                glColor3f(0.9f, 0.7f, 0.7f);
            else
                glColor3f(0.7f, 0.7f, 0.9f);
            // The rudder held at this angle all along.
            x[0] = x[1] = x[2] = rudder;
            glBegin(GL_LINE_STRIP);
            glVertex3f(0.0f, 0.0f, 0.0f);
            for (int i = 0; i < lookahead; ++i) {
                const double a = (predictedCourse(i, x) * courseGain + drift) * RADIANS_PER_DEGREE;
                const float seconds = static_cast<float>(i + 1);
                // Unlike the track above, points are not added up: each lies on a straight line
                // from the origin, i + 1 seconds long.
                glVertex3f(seconds * (static_cast<float>(std::sin(a) * v) + wx),
                           seconds * (static_cast<float>(std::cos(a) * v) + wy), 0.0f);
            }
            glEnd();
        }
    }
    glEnable(GL_LIGHTING);
    glLineWidth(1.0f);
    // The fan has overwritten the rudder inputs; the heading change below needs the recorded ones
    // again.
    x[0] = older ? older->previousRudder : 0.0f;
    x[1] = older ? older->rudder : 0.0f;
    x[2] = latest.rudder;

    BasicVessel* ship = vessel.get();
    if (!ship)
        return;
    // Makes a Draw that arrives from within drawShadow return at once instead of recursing.
    drawing = true;
    glPushMatrix();
    if (lookahead != 0) {
        glTranslatef(px, py, 0.0f);
        // Headings grow clockwise while OpenGL turns counterclockwise, hence the minus sign.
        glRotatef(-predictedHeadingChange(lookahead - 1, x), 0.0f, 0.0f, 1.0f);
    }
    ship->drawShadow(window, 0.6f, false);
    glPopMatrix();
    drawing = false;
}
