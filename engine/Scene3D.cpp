#include "engine/Scene3D.h"

#include "engine/CategoryNodes.h"
#include "engine/Event.h"
#include "engine/EventType.h"
#include "engine/Object.h"
#include "engine/PosableStateBase.h"
#include "engine/TimeControl.h"
#include "utilities/DottedAddress.h"

namespace {

// Depth first through the subtree below node, in child order.
Object* findById(DottedAddress* node, int id) {
    for (int i = 0; DottedAddress* child = node->getChild(i); ++i) {
        if (auto* posable = dynamic_cast<PosableStateBase*>(child->getItem())) {
            auto* object = dynamic_cast<Object*>(posable->getUser());
            if (object && object->getId() == id) return object;
        }
        if (Object* found = findById(child, id)) return found;
    }
    return nullptr;
}

}  // namespace

Scene3D::Scene3D(int argc, char** argv) : Interactor("tq", 1), root("Object") {
    DottedAddress* rootNode = root.getAddress();
    CategoryNodes::posable()->addChild(rootNode);
    CategoryNodes::setPosableObject(rootNode);
}

Scene3D::~Scene3D() {
    // The time bar outlives a scene only in tests; it must not keep our range.
    if (timeControl && timeControl->getTimeRange() == &rootBounds)
        timeControl->setTimeRange(nullptr);
    if (CategoryNodes::posableObject() == root.getAddress())
        CategoryNodes::setPosableObject(nullptr);
}

int Scene3D::HandleInput(int type, Event* event) {
    if (!(type & EventCode::User)) return 0;
    const int userType = type & ~EventCode::DataKindMask;
    if (userType == BEGIN_IDLE_EVENT) {
        // The scene time of this pass.
        if (timeControl) timeControl->updateTime(false);
        return 1;
    }
    if (userType == END_IDLE_EVENT) {
        // Measures the frame.
        if (timeControl) timeControl->updateTime(true);
        return 1;
    }
    return 0;
}

int Scene3D::InitTcl(Window3D* window) {
    if (!timeControl) timeControl = new TimeControl();
    timeControl->setTimeRange(&rootBounds);
    return 0;
}

double Scene3D::setTimeBufferAmount(double value) {
    if (value >= 0.0) {
        timeBufferAmount = value;
        timeBufferFraction = 0.0;
    }
    return timeBufferAmount;
}

double Scene3D::setTimeBufferFraction(double value) {
    if (value >= 0.0) {
        timeBufferFraction = value;
        timeBufferAmount = 0.0;
    }
    return timeBufferFraction;
}

bool Scene3D::setTimeBufferMinus(int value) {
    if (value >= 0) timeBufferMinus = value != 0;
    return timeBufferMinus;
}

bool Scene3D::setTimeBufferPlus(int value) {
    if (value >= 0) timeBufferPlus = value != 0;
    return timeBufferPlus;
}

int Scene3D::AddObject(Object* object, Tcl_Interp* interp) {
    if (!object) return -1;
    DottedAddress* node = object->getAddress();
    DottedAddress* rootNode = root.getAddress();
    if (node && rootNode && node->getParent() != rootNode) node->reparent(rootNode);
    return 0;
}

Object* Scene3D::findObjectById(int id) {
    DottedAddress* rootNode = root.getAddress();
    return rootNode ? findById(rootNode, id) : nullptr;
}
