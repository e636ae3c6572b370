/*
 * Holds the scene's root collection, under which objects are added and found by id, and advances
 * the scene's time from the idle events. InitTcl creates the time control if there is none, hands
 * it the root's bounds as its range and links two variables to Tcl. Those variables, the
 * projection's name and the count of edited objects, are read-only for scripts, so the code that
 * changes them also tells Tcl to refresh the link.
 */
#include "engine/Scene3D.h"

#include <tcl.h>

#include <cstring>
#include <string>

#include "engine/CategoryNodes.h"
#include "engine/Event.h"
#include "engine/EventType.h"
#include "engine/Object.h"
#include "engine/PosableStateBase.h"
#include "engine/ProjectionSpec.h"
#include "engine/TclConsole.h"
#include "engine/ViewSynchronizer.h"
#include "engine/ToglWindow.h"
#include "engine/TimeControl.h"
#include "engine/Window3D.h"
#include "utilities/DottedAddress.h"

namespace {

const char* const unknownProjection = "<unknown>";
const char* const projectionPrefix = ".PROJECTION.";

// Depth first through the subtree below node, in child order.
Object* findById(DottedAddress* node, int id) {
    // A null child ends the loop. Only nodes below the given one are tested, and nodes whose item
    // is no pose of an Object are still searched through.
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

int Scene3D::numEditedObjects = 0;

// An end without a matching begin leaves the count at 0 rather than taking it negative.
void Scene3D::countEdited(bool begin) {
    if (begin)
        ++numEditedObjects;
    else if (numEditedObjects > 0)
        --numEditedObjects;
    // Traces on the linked variable (the GUI's save reminder) run.
    if (Tcl_Interp* tcl = ToglWindow::getMainInterp())
        Tcl_UpdateLinkedVar(tcl, "numEditedObjects");
}

Scene3D::Scene3D(int argc, char** argv)
    : Interactor("tq", 1), console(new TclConsole), viewSync(new ViewSynchronizer), root(true, 0),
      projectionName(static_cast<char*>(ckalloc(100))),
      projectionNameCapacity(100) {
    std::strcpy(projectionName, unknownProjection);
    root.setAuxiliaryText("");
    root.setName("Object");
    // The root itself is never picked, selected or locked to.
    root.disablePicking(Pickable::PICK_CLICK | Pickable::PICK_SECOND_PRESS |
                        Pickable::PICK_FORCED_SELECTION);
    DottedAddress* rootNode = root.getAddress();
    if (rootNode) {
        // A node that already hangs somewhere in the tree has to be moved; one without a parent is
        // simply added.
        if (rootNode->getParent())
            rootNode->reparent(CategoryNodes::posable());
        else
            CategoryNodes::posable()->addChild(rootNode);
    }
    CategoryNodes::setPosableObject(rootNode);
}

Scene3D::~Scene3D() {
    // Gives back the use that setProjection took.
    if (ProjectionSpec* projection = currentProjection.get())
        projection->releaseUse();
    ckfree(projectionName);
    // The time bar outlives a scene only in tests; it must not keep our range.
    if (timeControl && timeControl->getTimeRange() == &rootBounds)
        timeControl->setTimeRange(nullptr);
    if (CategoryNodes::posableObject() == root.getAddress())
        CategoryNodes::setPosableObject(nullptr);
}

int Scene3D::HandleInput(int type, Event* event) {
    if (!(type & EventCode::User)) return 0;
    // The data-kind bits are masked off, so an idle event matches whatever kind of data its type
    // is marked with.
    const int userType = type & ~EventCode::DataKindMask;
    if (userType == BEGIN_IDLE_EVENT) {
        // Sockets first, then the scene time of this pass.
        CheckSockets();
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
    if (!window) return 0;
    // A Tcl string link works on a char* variable, so the pointer's address is passed and
    // setProjection may exchange the buffer behind it.
    window->linkVar("currentProjection", &projectionName, TCL_LINK_STRING | TCL_LINK_READ_ONLY,
                    true);
    window->linkVar("numEditedObjects", &numEditedObjects, TCL_LINK_INT | TCL_LINK_READ_ONLY,
                    true);
    return 0;
}

double Scene3D::setTimeBufferAmount(double value) {
    // Amount and fraction exclude each other: setting one, even to 0, zeroes the other. A negative
    // value changes nothing and just returns the current setting.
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
    // Negative asks without changing: 7 stores true, 0 stores false, -1 keeps what was there.
    if (value >= 0) timeBufferMinus = value != 0;
    return timeBufferMinus;
}

bool Scene3D::setTimeBufferPlus(int value) {
    if (value >= 0) timeBufferPlus = value != 0;
    return timeBufferPlus;
}

int Scene3D::AddObject(Object* object, Tcl_Interp* interp) {
    if (!object) return -1;
    object->reparent(&root);
    return 0;
}

Object* Scene3D::findObjectById(int id) {
    DottedAddress* rootNode = root.getAddress();
    return rootNode ? findById(rootNode, id) : nullptr;
}

ProjectionSpec* Scene3D::getCurrentProjection() const { return currentProjection.get(); }

// Returns 0 when the projection is now the current one, 1 when a different one is in place and
// force is false.
int Scene3D::setProjection(ProjectionSpec* projection, bool force) {
    ProjectionSpec* current = currentProjection.get();
    // With both pointers null the name decides: if it still shows an earlier projection, the code
    // goes on and resets it to the unknown mark.
    if (projection == current && (current || std::strcmp(projectionName, unknownProjection) == 0))
        return 0;
    if (current && !force)
        return 1;
    // The new projection differs from the current one here, so releasing first cannot take away a
    // use that the new one needs.
    if (current)
        current->releaseUse();
    currentProjection = projection;
    std::string name = unknownProjection;
    if (projection) {
        projection->addUse();
        name = projection->addressText();
        // Below PROJECTION the name is the relative address.
        if (name.compare(0, std::strlen(projectionPrefix), projectionPrefix) == 0)
            name.erase(0, std::strlen(projectionPrefix));
    }
    // The terminating NUL counts too: 99 characters fit the first buffer of 100, while 100
    // characters need 101 bytes and get a buffer of 132. The old text is not copied, since it is
    // overwritten next.
    if (name.size() + 1 > static_cast<size_t>(projectionNameCapacity)) {
        projectionNameCapacity = static_cast<int>(name.size()) + 32;
        ckfree(projectionName);
        projectionName = static_cast<char*>(ckalloc(projectionNameCapacity));
    }
    std::memcpy(projectionName, name.c_str(), name.size() + 1);
    if (Tcl_Interp* tcl = ToglWindow::getMainInterp())
        Tcl_UpdateLinkedVar(tcl, "currentProjection");
    return 0;
}
