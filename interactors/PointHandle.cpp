#include "interactors/PointHandle.h"

#include "utilities/DottedAddress.h"

PointHandle::PointHandle() : Interactor(1), keyGrabber(new Interactor("keyGrabber", 0)) {}

PointHandle::~PointHandle() { delete keyGrabber; }

void PointHandle::setName(const std::string& name) {
    Interactor::setName(name);
    DottedAddress* node = getAddress();
    DottedAddress* grabberNode = keyGrabber->getAddress();
    if (node && grabberNode)
        grabberNode->reparent(node);
}
