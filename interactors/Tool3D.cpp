/*
 * Gives tools their place below the palette's node, their shared key handling and their hold on
 * the global picking flag. `active` records that this tool switched picking off, and only then do
 * removal or destruction switch it on again.
 */
#include "interactors/Tool3D.h"

#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "interactors/PickInteractor.h"
#include "interactors/Tool3DPallette.h"
#include "utilities/DottedAddress.h"

Tool3D::Tool3D(const std::string& name) : Interactor(name, 1) {
    if (name.empty())
        return;
    DottedAddress* node = getAddress();
    DottedAddress* palette = Tool3DPallette::instance()->getAddress();
    if (node && palette)
        node->reparent(palette);
}

Tool3D::~Tool3D() {
    if (active)
        PickInteractor::pickingEnabled = true;
}

int Tool3D::activate() {
    PickInteractor::pickingEnabled = false;
    active = true;
    return 1;
}

void Tool3D::removedFromMediator(InputMediator*) {
    if (!active)
        return;
    PickInteractor::pickingEnabled = true;
    active = false;
}

int Tool3D::HandleInput(int type, Event* event) {
    if (type & EventCode::User)
        return type == BREAK_EVENT ? -1 : 0;
    // Tested before the tool's own key, so a subclass can make that key its trigger and end on it.
    if (isTriggerEvent(type, event))
        return -1;
    if ((type & EventCode::KeyDown) && event && event->data.asInt() == key)
        return 1;
    return 0;
}
