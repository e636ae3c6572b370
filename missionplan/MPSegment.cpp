/*
 * Keeps a line object between two end points that the peer sends. A segment built from an element
 * makes the line and adds it as a child; command then reads the ends, moves the segment to the
 * first and hands both to the line. The segment watches the line, so its uses check that it still
 * exists.
 */
#include "missionplan/MPSegment.h"

#include <cmath>

#include "engine/scene/ObjectTypeRegistry.h"
#include "missionplan/MPSegmentUser.h"
#include "missionplan/MissionPlan.h"

namespace {

ObjectTypeInfo* segmentType = nullptr;

}  // namespace

Object* MPSegment::create() { return new MPSegment; }

void MPSegment::registerType() {
    if (!segmentType)
        segmentType = ObjectTypeRegistry::registerType("MPSegment", "", &MPSegment::create,
                                                       ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* MPSegment::getTypeInfo() { return segmentType; }

MPSegment::MPSegment() = default;

MPSegment::MPSegment(int id, MPCommand* command, kelp::Xml& xml) : MPItemBase(id, command, xml) {
    makeLine();
}

MPSegment::~MPSegment() {
    declareDead();
    if (MPSegmentUser* own = line.get())
        own->release();
}

void MPSegment::makeLine() {
    auto* made = new MPSegmentUser;
    line = made;
    addObject(made, false);
}

void MPSegment::command(kelp::Xml& xml, const std::string& commandName) {
    Watch<Object> alive(this);
    MPItemBase::command(xml, commandName);
    if (!alive)
        return;
    eachChild(xml, [&](const std::string& name) {
        int which = -1;
        // The segment has two ends: other ids name nothing.
        if (name != "position" || !xml.getInt(which, "id") || (which != 0 && which != 1))
            return;
        // An element with only the end of id 1 changes endpoints[1]; the first end keeps its
        // earlier value, and both go to the line below.
        MissionPlan::readPosition(xml, endpoints[which]);
    });
    setPosition(endpoints[0]);
    if (alive && line)
        line->setEndpoints(endpoints[0], endpoints[1]);
}
