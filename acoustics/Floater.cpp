/*
 * Walks a point through a current layer's flow once and afterwards only replays the stored path.
 * computeTrack fills the track, the step length and the time range in bounds; Idle and Draw read
 * these and do nothing while the track is empty or the time is outside that range. Records hold
 * offsets from the floater's own position, so Draw blends neighbouring records without asking the
 * layer again. The tail length affects only drawing and saving, so changing it needs no new walk.
 */
#include "acoustics/Floater.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "acoustics/CurrentLayer.h"
#include "acoustics/ObjectChanged.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "kelp/Xml.h"
#include "utilities/SmartValue.h"

namespace {

ObjectTypeInfo* floaterType = nullptr;

// The order is significant: getAttribute and setAttribute know tailLength by its place here, index
// 9, and the constructor passes the count 10 by hand. Adding or moving a name means changing all
// three.
const char* const floaterAttributeNames[] = {
    "wireframe",      "visible",         "clutMode",    "useTextures", "isEditable",
    "respondToPress", "respondToPress2", "degradation", "hud",         "tailLength"};

}  // namespace

using acoustics::postObjectChanged;

Floater::Floater() { setAttributeNames(10, floaterAttributeNames); }

Floater::~Floater() { declareDead(); }

Object* Floater::factory() { return new Floater(); }

void Floater::registerType() {
    if (floaterType)
        return;
    floaterType = ObjectTypeRegistry::registerType("Floater", "floater", &Floater::factory,
                                                   ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* Floater::getTypeInfo() { return floaterType; }

void Floater::computeTrack(CurrentLayer* flow, double startTime) {
    layer = flow;
    BBox box;
    flow->getBBox(box);
    bounds.start = startTime;
    bounds.end = box.end;
    // The divisor is the number of records, not of gaps, so the last record lies one step before
    // the end. From 0 to 5000 the step is 5 and record 999 stands at 4995; for the final step
    // recordAt holds the head there.
    trackStep = (box.end - startTime) / trackLength;
    const double x0 = getPositionAxis(0), y0 = getPositionAxis(1);
    // Each record written once (the capacity stays for the next track).
    track.clear();
    track.reserve(trackLength);
    track.push_back(Record{});
    CurrentLayer::TrackWalk walk(*flow);
    double t = startTime;
    double dx = 0.0, dy = 0.0;
    for (int i = 1; i < trackLength; ++i) {
        t += trackStep;
        float u = 0.0f, v = 0.0f;
        // The offsets add up in double and are narrowed to float only for the lookup, so rounding
        // to float does not build up along the walk.
        walk.velocityAt(static_cast<float>(x0 + dx), static_cast<float>(y0 + dy), t, u, v);
        dx += u * trackStep;
        dy += v * trackStep;
        track.push_back(Record{dx, dy, 0.0});
    }
    // The heights never steer the track: asked once it is walked, they
    // keep their lookups off the chain of steps that each wait on the last.
    if (!walk.heightsAllZero()) {
        // The times are rebuilt by the same additions as in the walk, so each height belongs to
        // the very time its record was reached. Note that depthAtTime takes y before x, the
        // reverse of velocityAt.
        t = startTime;
        track[0].z = walk.depthAtTime(static_cast<float>(y0), static_cast<float>(x0), startTime);
        for (int i = 1; i < trackLength; ++i) {
            t += trackStep;
            Record& next = track[size_t(i)];
            next.z = walk.depthAtTime(static_cast<float>(y0 + next.dy), static_cast<float>(x0 + next.dx), t);
        }
    }
    if (ObjectCollection* owner = getParent())
        owner->invalidateBBox();
}

bool Floater::sceneElementState(SceneElementParts& parts, const std::string&) {
    parts.attributes.emplace_back("tailLength", std::to_string(tailLength));
    if (!track.empty())
        parts.attributes.emplace_back("starttime", SceneElementParts::number(bounds.start));
    return true;
}

Object* Floater::LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid) {
    Object::LoadXML(xml, baseDirectory, sceneNcid);
    xml.getInt(tailLength, "tailLength");
    return this;
}

int Floater::getAttribute(SmartValue& value, int index) {
    if (index != 9)
        return Object::getAttribute(value, index);
    value.setInteger(tailLength);
    return 0;
}

void Floater::describeSettings(SceneElementParts& parts, bool whole) {
    Object::describeSettings(parts, whole);
    if (whole)
        parts.attributes.emplace_back("tailLength", std::to_string(tailLength));
}

void Floater::readSettings(kelp::Xml& xml) {
    Object::readSettings(xml);
    xml.getInt(tailLength, "tailLength");
}

int Floater::setAttribute(SmartValue& value, int index) {
    if (index != 9)
        return Object::setAttribute(value, index);
    // A negative length is stored as given; Draw treats it as 0.
    tailLength = value.getInt();
    postObjectChanged();
    return 0;
}

void Floater::Idle(double time) {
    Object::Idle(time);
    if (!track.empty() && time >= bounds.start && time <= bounds.end)
        postObjectChanged();
}

// The track must not be empty, or the clamp's upper limit would be -1, below its lower one. Draw
// returns early in that case.
const Floater::Record& Floater::recordAt(long i) const {
    return track[size_t(std::clamp<long>(i, 0, long(track.size()) - 1))];
}

void Floater::Draw(float, Window3D*) {
    const double now = getLastIdleTime();
    if (track.empty() || now < bounds.start || now > bounds.end)
        return;
    double p = 0.0, f = 0.0;
    if (trackStep > 0.0) {
        // With a start of 100, a step of 5 and a time of 112, p is 2.4, so the head lies between
        // records 2 and 3 with f = (112 - 110) / 5 = 0.4.
        p = std::clamp((now - bounds.start) / trackStep, 0.0, double(trackLength));
        f = (now - (std::floor(p) * trackStep + bounds.start)) / trackStep;
    }
    const long i0 = static_cast<long>(std::floor(p));
    const long i1 = static_cast<long>(std::ceil(p));
    // At record 300 a tail of 120 starts at record 180; at record 50 it starts at 0, as there is
    // no older path.
    const long s = std::max(0L, i0 - long(std::max(0, tailLength)));
    // The one fraction f serves the tail points as well as the head, so the whole tail glides
    // along instead of jumping when the head passes a record.
    auto blended = [&](long i, long j) {
        const Record& a = recordAt(i);
        const Record& b = recordAt(j);
        glVertex3d((1.0 - f) * a.dx + f * b.dx, (1.0 - f) * a.dy + f * b.dy, (1.0 - f) * a.z + f * b.z);
    };
    GLfloat savedWidth = 1.0f;
    glGetFloatv(GL_LINE_WIDTH, &savedWidth);
    GLint savedDepth = GL_LESS;
    glGetIntegerv(GL_DEPTH_FUNC, &savedDepth);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_POINT_SMOOTH);
    glPointSize(10.0f);
    glColor3f(1.0f, 0.0f, 0.0f);
    glBegin(GL_POINTS);
    blended(i0, i1);
    glEnd();
    // The yellow point and the coloured tail are drawn at the same depth as the red shapes beneath
    // them. Under GL_LESS they would fail the depth test there; the smaller sizes leave the red
    // showing as a rim.
    glDepthFunc(GL_LEQUAL);
    glPointSize(5.0f);
    glColor3f(1.0f, 1.0f, 0.0f);
    glBegin(GL_POINTS);
    blended(i0, i1);
    glEnd();
    glLineWidth(5.0f);
    glColor3f(1.0f, 0.0f, 0.0f);
    glBegin(GL_LINE_STRIP);
    for (long i = s; i <= i0; ++i)
        blended(i, i + 1);
    glEnd();
    glLineWidth(2.5f);
    glBegin(GL_LINE_STRIP);
    for (long i = s; i <= i0; ++i) {
        // A tail of one point is the head's colour.
        const float a = i0 > s ? float(i - s) / float(i0 - s) : 1.0f;
        // The ramp runs from blue at the oldest point to yellow at the head. With s = 180 and i0 =
        // 300, point 240 gets a = 0.5, a mid grey.
        glColor3f(a, a, 1.0f - a);
        blended(i, i + 1);
    }
    glEnd();
    glLineWidth(savedWidth);
    glDepthFunc(static_cast<GLenum>(savedDepth));
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_POINT_SMOOTH);
}
