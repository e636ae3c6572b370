/*
 * Turns the elements of a peer's message into items, and the user's actions back into messages. An
 * element enters through command, which builds items for a newcmd and otherwise hands each child
 * to the item with its id. Selections and moves leave as text through the plan. The map holds
 * watches, so an entry can turn null when its item goes; findItem and itemCount drop such entries.
 * Calls that reach the plan or an item may end this command, hence the checks after them.
 */
#include "missionplan/MPCommand.h"

#include <cmath>

#include "engine/scene/ObjectTypeRegistry.h"
#include "kelp/Xml.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "missionplan/MPHandle.h"
#include "missionplan/MPPoint.h"
#include "missionplan/MPSegment.h"
#include "missionplan/MissionPlan.h"

namespace {

ObjectTypeInfo* commandType = nullptr;

}  // namespace

Object* MPCommand::create() { return new MPCommand; }

void MPCommand::registerType() {
    if (!commandType)
        commandType = ObjectTypeRegistry::registerType("MPCommand", "", &MPCommand::create,
                                                       ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* MPCommand::getTypeInfo() { return commandType; }

MPCommand::MPCommand() : ObjectCollection(true, 513) {}

MPCommand::MPCommand(int id, MissionPlan* plan, kelp::Xml& xml)
    : ObjectCollection(true, 513), id(id), plan(plan) {
    // Inside a constructor the virtual call runs this class's own command, with id and plan
    // already set.
    command(xml);
}

MPCommand::~MPCommand() {
    declareDead();
    // An item that has already gone reads as null here and is skipped.
    for (auto& entry : items)
        if (MPItemBase* item = entry.second.get())
            item->release();
}

void MPCommand::readColor(kelp::Xml& xml, float rgba[4]) {
    const char* names[4] = {"r", "g", "b", "a"};
    for (int i = 0; i < 4; ++i) {
        // Read into a copy, so a bad value cannot reach the colour: r of 0.2 and g of nan over the
        // default colour give 0.2, 0.8, 0.8, 1.
        float value = rgba[i];
        if (xml.getFloat(value, names[i]) && std::isfinite(value))
            rgba[i] = value;
    }
}

MPItemBase* MPCommand::findItem(int itemId) {
    auto at = items.find(itemId);
    if (at == items.end())
        return nullptr;
    if (!at->second) {
        items.erase(at);
        return nullptr;
    }
    return at->second.get();
}

std::size_t MPCommand::itemCount() {
    for (auto at = items.begin(); at != items.end();)
        at = at->second ? std::next(at) : items.erase(at);
    return items.size();
}

void MPCommand::command(kelp::Xml& xml) {
    LogScope scope(&theLog(), "MPCommand::command", 2);
    const std::string name = xml.nodeName();
    theLog() << "received: " << name << complete;
    Watch<Object> alive(this);
    int ignored = 0;
    // The id attribute only has to be there; the plan is given this command's own id.
    if (name == "getpos" && xml.getInt(ignored, "id")) {
        if (MissionPlan* own = plan.get())
            own->sendViewPosition(id);
        if (!alive)
            return;
    }
    const kelp::Xml::Place where = xml.place();
    if (xml.childNode()) {
        do {
            const std::string child = xml.nodeName();
            int itemId = 0;
            if (child == "color") {
                readColor(xml, colour);
            } else if (child == "selectedColor") {
                readColor(xml, selectedColour);
            } else if (xml.getInt(itemId, "id")) {
                if (name == "newcmd") {
                    buildItem(itemId, xml);
                } else if (MPItemBase* item = findItem(itemId)) {
                    // Holds the item until its command returns, even if the update makes something
                    // let go of it.
                    KeepAlive keep(item);
                    item->command(xml, name);
                }
            }
        } while (alive && xml.nextNode());
    }
    // The caller's cursor comes back to this element even when the command has died, since nothing
    // of the object is touched here.
    xml.restore(where);
}

void MPCommand::buildItem(int itemId, kelp::Xml& xml) {
    MPItemBase* old = findItem(itemId);
    // The limit stops new ids only: in a full command an element with a known id still replaces
    // its item.
    if (!old && items.size() >= MissionPlan::maxItems) {
        if (!itemLimitLogged)
            theLog() << "MPCommand " << std::to_string(id) << ": more than "
                     << std::to_string(MissionPlan::maxItems) << " items; the rest are dropped"
                     << complete;
        itemLimitLogged = true;
        return;
    }
    std::string type;
    xml.getString(type, "type");
    const kelp::Xml::Place where = xml.place();
    // Stays null for an unknown type, and then an old item of that id is kept.
    MPItemBase* item = nullptr;
    if (type == "handle")
        item = new MPHandle(itemId, this, xml);
    else if (type == "point")
        item = new MPPoint(itemId, this, xml);
    else if (type == "segment")
        item = new MPSegment(itemId, this, xml);
    xml.restore(where);
    if (!item)
        return;
    // An item made again replaces the old one, which goes.
    if (old) {
        removeObject(old);
        old->release();
    }
    addObject(item, true);
    items[itemId] = item;
}

void MPCommand::Draw(float detail, Window3D* window) {
    if (!isDrawingForPick())
        ObjectCollection::Draw(detail, window);
}

void MPCommand::select(int itemId, bool flag) {
    selected = flag;
    if (!flag)
        return;
    MissionPlan* own = plan.get();
    if (!own)
        return;
    // Sending may end this command or its plan, so both are looked at again before the plan is
    // told.
    Watch<Object> alive(this);
    own->send("<mp><select id=\"" + std::to_string(id) + "\"><item id=\"" +
              std::to_string(itemId) + "\"/></select></mp>");
    if (alive && plan)
        plan->setSelectedCommand(this);
}

void MPCommand::sendItemUpdate(int itemId, const double position[3]) {
    if (MissionPlan* own = plan.get())
        own->send("<mp><update id=\"" + std::to_string(id) + "\"><item id=\"" +
                  std::to_string(itemId) + "\"><position x=\"" +
                  MissionPlan::coordinate(position[0], true) + "\" y=\"" +
                  MissionPlan::coordinate(position[1], true) + "\" z=\"" +
                  MissionPlan::coordinate(position[2], false) + "\"/></item></update></mp>");
}
