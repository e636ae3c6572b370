/*
 * Reports changes of the handle's own pose to the peer and takes headings from it. A change
 * arrives at posableChanged, goes to the command as an item update and leaves through the plan.
 * The built flag holds this back until the constructor is done, so the position and heading first
 * read are not echoed. Later elements go through command with the flag set, so a move they cause
 * is sent back.
 */
#include "missionplan/MPHandle.h"

#include <cmath>

#include "engine/base/ProgramWide.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "interactors/PlanarPointHandle.h"
#include "missionplan/MPCommand.h"

namespace {

ObjectTypeInfo* handleType = nullptr;

// The own record's heading and pitch.
constexpr std::uint32_t ownOrientation = 0xbf0000;

}  // namespace

Object* MPHandle::create() { return new MPHandle; }

void MPHandle::registerType() {
    if (!handleType)
        handleType = ObjectTypeRegistry::registerType("MPHandle", "", &MPHandle::create,
                                                      ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* MPHandle::getTypeInfo() { return handleType; }

MPHandle::MPHandle() : MPPoint(true) {
    setEditable(true);
    setHasPointHandle(true);
    respondToPress = 1;
    built = true;
}

MPHandle::MPHandle(int id, MPCommand* command, kelp::Xml& xml)
    : MPPoint(id, command, xml, true) {
    setEditable(true);
    setHasPointHandle(true);
    respondToPress = 1;
    readOrientation(xml, true);
    built = true;
}

MPHandle::~MPHandle() = default;

// Applies the heading of each orientation child in turn, so the last finite one stands. Pitch is
// set to 0 each time, and a child without a usable h is passed over.
void MPHandle::readOrientation(kelp::Xml& xml, bool constructing) {
    Watch<Object> alive(this);
    eachChild(xml, [&](const std::string& name) {
        float heading = 0.0f;
        if (name != "orientation" || !alive || !xml.getFloat(heading, "h") ||
            !std::isfinite(heading))
            return;
        if (PosableStateBase* pose = getPosableState())
            pose->setPitchHeading(0.0, heading, ownOrientation);
        // A handle with a heading is dragged by its turning part alone.
        if (constructing && pointHandle)
            pointHandle->setParts(4);
    });
}

void MPHandle::command(kelp::Xml& xml, const std::string& commandName) {
    Watch<Object> alive(this);
    MPPoint::command(xml, commandName);
    if (alive)
        readOrientation(xml, false);
}

void MPHandle::posableChanged(PosableStateBase* posable, std::uint32_t mask) {
    if (built && posable && posable == getPosableState()) {
        // The peer hears every move, its own included.
        if (MPCommand* command = getCommand())
            if (const double* position = posable->getPosition(CURRENT_POSITION)) {
                // Copied first, since sending may change or free the pose the pointer leads into.
                const double at[3] = {position[0], position[1], position[2]};
                Watch<Object> alive(this);
                command->sendItemUpdate(id, at);
                if (!alive)
                    return;
            }
    }
    ObjectCollection::posableChanged(posable, mask);
}
