/*
 * Shows arrows that change over time, each as a line with a cone around it. readFrom gathers the
 * records under their TIME lines, projects the bases if the input is geographic, sorts the frames
 * by time and turns each record into an arrow through makeArrow. Idle picks the frame for the
 * scene time and raises an event so that the windows redraw, and Draw shows the arrows of
 * currentFrame. The interval from intervalStart to intervalEnd remembers how long that frame
 * holds, which spares Idle a search on most steps.
 */
#include "objects/Vector.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/ProgramWide.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/ProjectionSpec.h"
#include "engine/scene/ObjectPoseState.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "objects/ShortNormal.h"

namespace {

// parseKeyword receives a word's position in this table, so the order must agree with the
// constants in its switch.
const char* const vectorKeywords[] = {"PROJECT", "LOCAL_ORIGIN", "REVERSED_XY", "DEGRADATION", "ON",    "OFF",
                                      "UTM",     "LATLONG",      "STATIC",      "DYNAMIC",     "SCALE", nullptr};

ObjectTypeInfo* vectorType = nullptr;

}  // namespace

Vector::Vector() : Object(false, 513) {
    setFileType("VECTOR", 1, 0);
    setKeywords(vectorKeywords);
    setPosableState(new ObjectPoseState(this, ""));
}

Vector::~Vector() = default;

Object* Vector::create() { return new Vector(); }

void Vector::registerType() {
    if (!vectorType)
        vectorType =
            ObjectTypeRegistry::registerType("Vector", "vector", &Vector::create, ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* Vector::getTypeInfo() { return vectorType; }

int Vector::parseKeyword(int index, char** fields) {
    int next = 1;
    switch (index) {
    case STATIC:
    case DYNAMIC:
        return 0;
    case SCALE:
        // readFrom applies the scale as it reads each record, so this has to be known before the
        // data begins. It stretches the vectors and leaves their bases alone.
        scale = getDouble(next);
        return 0;
    default:
        // UTM and LATLONG too: no reader takes them, and the load fails.
        return Object::parseKeyword(index, fields);
    }
}

// The cone's ring lies around the base and its point is the tip, at b + v. For v = (10, 0, 0) the
// ring has radius 1, a tenth of the length, and its vertex 0 sits at b + (0, 0, 1) with the normal
// pointing the same way.
Vector::Arrow Vector::makeArrow(const double b[3], const double v[3]) {
    Arrow arrow{};
    for (int k = 0; k < 3; ++k) {
        arrow.base[k] = static_cast<float>(b[k]);
        arrow.tip[k] = static_cast<float>(b[k] + v[k]);
    }
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Written as a negation so that a NaN length is caught along with zero. The normals stay at
    // the zeros that arrow was initialised with.
    if (!(length > 0.0) || !std::isfinite(length)) {
        // No direction: the cone shrinks to its base point.
        for (int k = 0; k < RING; ++k)
            std::memcpy(arrow.ring[k], arrow.base, sizeof arrow.base);
        return arrow;
    }
    const double ux = v[0] / length, uy = v[1] / length, uz = v[2] / length;
    const double q = ux * ux + uy * uy;
    const double rho = 0.1 * length;
    for (int k = 0; k < RING; ++k) {
        const double a = 2.0 * M_PI * k / RING;
        const double n[3] = {std::sin(a) * -uy + std::cos(a) * (-ux * uz), std::sin(a) * ux + std::cos(a) * (-uz * uy),
                             std::cos(a) * q};
        for (int c = 0; c < 3; ++c) {
            arrow.ring[k][c] = static_cast<float>(b[c] + n[c] * rho);
            arrow.normals[k][c] = normalShort(n[c]);
        }
    }
    return arrow;
}

int Vector::readFrom(FILE* in) {
    if (Object::readFrom(in) != 0)
        return 1;
    // A frame as read: its time and, for each record, the base followed by the scaled vector.
    // Arrows are made only once the whole file has been read.
    struct Pending {
        double time;
        std::vector<std::array<double, 6>> vectors;
    };
    std::vector<Pending> read;
    bool first = true;
    for (;;) {
        char** words = readLine(false, false);
        if (!words) {
            if (readFailed()) {
                std::fprintf(stderr, "%s\n", getLastError().c_str());
                return 1;
            }
            break;
        }
        int next = 1;
        if (std::strcmp(words[0], "TIME") == 0) {
            const double t = getDouble(next);
            if (!std::isfinite(t))
                continue;
            read.push_back({t, {}});
            if (bounds.start == 0.0 && bounds.end == 0.0)
                bounds.start = bounds.end = t;
            else
                bounds.extendTime(t);
            continue;
        }
        // Records ahead of the first TIME line get a frame of their own at time 0.
        if (read.empty())
            read.push_back({0.0, {}});
        next = 0;
        double base[3], v[3];
        getDoubleXYZ(base, next, reversedXY);
        for (double& c : v)
            c = getDouble(next) * scale;
        bool finite = true;
        for (int k = 0; k < 3; ++k)
            finite = finite && std::isfinite(base[k]) && std::isfinite(v[k]);
        // The record is dropped before first is cleared, so the projection is chosen from the
        // first usable record.
        if (!finite)
            continue;
        if (hasGeographicInput()) {
            // Unless the local origin is fixed, the first record chooses the projection from its
            // first coordinate and starts the bounds afresh; later records extend them. Only the
            // base is projected, while the vector keeps its components.
            if (first && !isLocalOriginFixed()) {
                if (chooseProjection(base[0]) != 0 || !getProjection())
                    return 1;
                getProjection()->activate(false);
            }
            double x = 0.0, y = 0.0;
            ProjectionSpec* projection = getProjection();
            if (!projection || !projection->apply(base[0], base[1], x, y))
                return 1;
            base[0] = x;
            base[1] = y;
            if (first && !isLocalOriginFixed()) {
                bounds.n = bounds.s = y;
                bounds.e = bounds.w = x;
                bounds.t = bounds.b = base[2];
            } else {
                bounds.extendToPoint(base);
            }
            // The bounds were extended with the full projected coordinates; the arrows are stored
            // relative to the object's position, so this has to come after.
            for (int k = 0; k < 3; ++k)
                base[k] -= getPositionAxis(k);
        }
        first = false;
        read.back().vectors.push_back({base[0], base[1], base[2], v[0], v[1], v[2]});
    }
    // Ascending time; among equal times the later frame of the file first.
    std::reverse(read.begin(), read.end());
    // Frames read as A at 2, B at 1 and C at 2 end up as B, C, A. For a time past both equals Idle
    // settles on the last of them, here A, the earlier one in the file.
    std::stable_sort(read.begin(), read.end(), [](const Pending& a, const Pending& b) { return a.time < b.time; });
    // The frames are replaced only here, so a load that fails while reading records leaves the
    // earlier ones in place.
    frames.clear();
    for (const Pending& pending : read) {
        Frame frame;
        frame.time = pending.time;
        for (const auto& record : pending.vectors)
            frame.arrows.push_back(makeArrow(record.data(), record.data() + 3));
        frames.push_back(std::move(frame));
    }
    currentFrame = 0;
    // An empty interval holds no time, so the next Idle inside the range has to look for its
    // frame.
    intervalStart = intervalEnd = 0.0;
    return 0;
}

void Vector::Idle(double time) {
    Object::Idle(time);
    if (frames.empty())
        return;
    // With frames at 10, 20 and 30, time 5 takes frame 0 with an interval reaching up to 20, so
    // time 15 returns early. Time 20.5 moves to frame 1, which holds up to and including 30, and
    // 31 moves to the last frame. Staying outside the range at 32 changes nothing and raises no
    // event.
    const int last = frameCount() - 1;
    const int shown = currentFrame;
    // Outside the time range the end frames show; their intervals reach
    // out to it, so that a time coming back into the range finds its own
    // frame, not one kept from before it left.
    if (time < bounds.start) {
        currentFrame = 0;
        intervalStart = -HUGE_VAL;
        intervalEnd = last > 0 ? frames[1].time : HUGE_VAL;
    } else if (time > bounds.end) {
        currentFrame = last;
        intervalStart = last > 0 ? frames[size_t(last)].time : -HUGE_VAL;
        intervalEnd = HUGE_VAL;
    } else if (!(intervalStart < time && time <= intervalEnd)) {
        // A frame holds from just after its time up to the next frame's
        // time; the first one from any earlier time, the last one to any
        // later: each time has one frame, whichever way it was reached.
        int after = 0;
        while (after <= last && frames[size_t(after)].time < time)
            ++after;
        currentFrame = after == 0 ? 0 : after - 1;
        intervalStart = currentFrame > 0 ? frames[size_t(currentFrame)].time : -HUGE_VAL;
        intervalEnd = currentFrame < last ? frames[size_t(currentFrame) + 1].time : HUGE_VAL;
    } else {
        return;
    }
    // A frame taken inside the range is announced; so is a change at the
    // range's ends, or the windows would go on showing the frame before.
    const bool inside = time >= bounds.start && time <= bounds.end;
    if (inside || currentFrame != shown)
        if (InputMediator* internal = InputMediator::getInternal())
            internal->trigger(objectChangedEvent());
}

void Vector::Draw(float detail, Window3D* window) {
    highResDone = 0;
    if (frames.empty())
        return;
    const int step = static_cast<int>(8.0f * detail) + 1;
    for (const Arrow& arrow : frames[size_t(currentFrame)].arrows) {
        if (detail < 0.8f) {
            glBegin(GL_TRIANGLE_STRIP);
            // Each ring vertex is followed by the tip, so the strip forms the cone's sides, and
            // ring vertex 0 is repeated after the loop to close it. Detail 0.5 takes every fifth
            // ring vertex; from 0.8 on only the line is drawn. The lower limit of 1 keeps the loop
            // moving when detail is negative.
            for (int k = 0; k < RING; k += std::max(step, 1)) {
                glNormal3sv(arrow.normals[k]);
                glColor3f(1.0f, 0.0f, 0.0f);
                glVertex3fv(arrow.ring[k]);
                glColor3f(1.0f, 1.0f, 0.0f);
                glVertex3fv(arrow.tip);
            }
            glNormal3sv(arrow.normals[0]);
            glColor3f(1.0f, 0.0f, 0.0f);
            glVertex3fv(arrow.ring[0]);
            glColor3f(1.0f, 1.0f, 0.0f);
            glVertex3fv(arrow.tip);
            glEnd();
        }
        glBegin(GL_LINES);
        glColor3f(1.0f, 0.0f, 0.0f);
        glVertex3fv(arrow.base);
        glColor3f(1.0f, 1.0f, 0.0f);
        glVertex3fv(arrow.tip);
        glEnd();
    }
}

int Vector::DrawHighRes(int eye, Window3D* window) {
    // One pass at detail 0 is the whole refinement. Draw clears highResDone, so the flag can only
    // be set after it, and only the dominant eye or eye 2 sets it.
    Draw(0.0f, window);
    if (eye == dominantEye || eye == 2)
        highResDone = 1;
    return highResDone;
}
