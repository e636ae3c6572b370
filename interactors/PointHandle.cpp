#include "interactors/PointHandle.h"

#include "engine/Event.h"
#include "interactors/InputTentacle.h"
#include "utilities/DottedAddress.h"

PointHandle::PointHandle() : Interactor(1), keyGrabber(new InputTentacle("keyGrabber")) {
    keyGrabber->setFilter(EventCode::KeyDown | EventCode::KeyUp, true);
    keyGrabber->setOwner(this);
}

PointHandle::~PointHandle() { delete keyGrabber; }

void PointHandle::setName(const std::string& name) {
    Interactor::setName(name);
    DottedAddress* node = getAddress();
    DottedAddress* grabberNode = keyGrabber->getAddress();
    if (node && grabberNode)
        grabberNode->reparent(node);
}

int PointHandle::HandleInput(int type, Event* event) { return 0; }
