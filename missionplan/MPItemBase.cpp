/*
 * Gives mission items their identity, their look and their link to the user's selection. Both
 * constructors set up the pose, if the item turns, and then a listener on the user mediator; the
 * one given an element also reads size and colours. A selection event reaches the listener, passes
 * to the item's HandleInput and, if it names this item's pose, goes on to the command's select.
 */
#include "missionplan/MPItemBase.h"

#include <cmath>

#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/scene/ObjectPoseState.h"
#include "kelp/Xml.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "missionplan/MPCommand.h"

// The plain pointer holds because the item owns its listener and drops it in its destructor.
int MPItemBase::Listener::HandleInput(int type, Event* event) {
    return item->HandleInput(type, event);
}

MPItemBase::MPItemBase(bool turns) : ObjectCollection(!turns, 513) {
    if (turns)
        setPosableState(new ObjectPoseState(this, ""));
    listen();
}

MPItemBase::MPItemBase(int id, MPCommand* command, kelp::Xml& xml, bool turns)
    : ObjectCollection(!turns, 513), id(id), owner(command) {
    if (turns)
        setPosableState(new ObjectPoseState(this, ""));
    listen();
    readOwn(xml);
}

MPItemBase::~MPItemBase() {
    declareDead();
    // The listener leaves the mediator with the item.
    listener.reset();
}

void MPItemBase::listen() {
    listener = std::make_unique<Listener>(this);
    // Without a user mediator the listener exists but hears nothing.
    if (InputMediator* user = InputMediator::getUser())
        user->push(listener.get(), -1);
}

void MPItemBase::readOwn(kelp::Xml& xml) {
    float value = size;
    if (xml.getFloat(value, "size") && std::isfinite(value))
        size = value;
    eachChild(xml, [&](const std::string& name) {
        if (name == "color")
            MPCommand::readColor(xml, colour);
        else if (name == "selectedColor")
            MPCommand::readColor(xml, selectedColour);
    });
}

void MPItemBase::command(kelp::Xml& xml, const std::string& commandName) {
    (void)commandName;
    readOwn(xml);
}

int MPItemBase::HandleInput(int type, Event* event) {
    LogScope scope(&theLog(), "MPItemBase::HandleInput", 2);
    if (type != getObjectSelectedEventType() || !event)
        return 0;
    PosableStateBase* own = getPosableState();
    // Both sides are compared as Addressable pointers, since a cast to a base can change the
    // address.
    if (own && event->data.asAddressable() == static_cast<const Addressable*>(own))
        if (MPCommand* command = owner.get())
            command->select(id, true);
    return 0;
}
