/*
 * Turns dotted names typed in Tcl commands into the program's items. One base lookup finds the
 * addressable item from the root or from a category node; the posable, window and object lookups
 * call it first, then narrow the item by dynamic casts. Output pointers are cleared before the
 * search, so a failed call leaves no earlier result in them. Event names go to the event types
 * instead, and a node's children can be listed as a Tcl result.
 */
#include "engine/scene/AddressLookup.h"

#include <tcl.h>

#include <string>

#include "engine/base/ProgramWide.h"
#include "engine/events/CategoryNodes.h"
#include "engine/events/EventType.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/scene/Object.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "utilities/Addressable.h"
#include "utilities/DottedAddress.h"

namespace {

void appendMessage(Tcl_Interp* interp, const char* message, const char* name) {
    if (interp) Tcl_AppendResult(interp, message, name, nullptr);
}

}  // namespace

int lookupAddress(Tcl_Interp* interp, const char* name, DottedAddress* relative,
                  Addressable*& item, DottedAddress* second, bool report) {
    item = nullptr;
    if (!name || name[0] == '\0') return TCL_ERROR;
    if (name[0] == '.') {
        item = DottedAddress::root()->findItem(name);
    } else {
        // The second node is tried only when the first is null or finds nothing, so a name present
        // under both resolves to the first.
        if (relative) item = relative->findItem(name);
        if (!item && second) item = second->findItem(name);
    }
    if (!item) {
        if (report) appendMessage(interp, "Invalid address: ", name);
        return TCL_ERROR;
    }
    return TCL_OK;
}

int lookupPosable(Tcl_Interp* interp, const char* name, Addressable*& item,
                  PosableStateBase*& posable, bool report, DottedAddress* relative) {
    posable = nullptr;
    // The report flag is not passed on: an unresolved name adds its message and fails either way,
    // and the flag governs only an item of the wrong kind.
    if (lookupAddress(interp, name, relative, item, nullptr) != TCL_OK) return TCL_ERROR;
    posable = dynamic_cast<PosableStateBase*>(item);
    if (!posable && report) {
        appendMessage(interp, "Invalid posable: ", name);
        return TCL_ERROR;
    }
    return TCL_OK;
}

int lookupWindow(Tcl_Interp* interp, const char* name, Addressable*& item, Window3D*& window,
                 bool report) {
    window = nullptr;
    if (lookupAddress(interp, name, CategoryNodes::posableWindow(), item, nullptr) != TCL_OK)
        return TCL_ERROR;
    // The address names a pose, not the window itself: the window is reached through the pose's
    // user, which must be a view manager.
    if (auto* posable = dynamic_cast<PosableStateBase*>(item)) {
        if (auto* view = dynamic_cast<ViewManager*>(posable->getUser()))
            window = view->getWindow();
    }
    if (!window && report) {
        appendMessage(interp, "Invalid window: ", name);
        return TCL_ERROR;
    }
    return TCL_OK;
}

int lookupObject(Tcl_Interp* interp, const char* name, Addressable*& item, Object*& object,
                 bool report) {
    object = nullptr;
    if (lookupAddress(interp, name, CategoryNodes::posableObject(), item,
                      CategoryNodes::posable()) != TCL_OK)
        return TCL_ERROR;
    if (auto* posable = dynamic_cast<PosableStateBase*>(item))
        object = dynamic_cast<Object*>(posable->getUser());
    // With report clear, a resolved item without an object still answers TCL_OK, so callers must
    // test object as well as the result.
    if (!object && report) {
        appendMessage(interp, "Invalid object: ", name);
        return TCL_ERROR;
    }
    return TCL_OK;
}

int lookupEvent(Tcl_Interp* interp, const char* name, Interactor* parser) {
    if (!parser) parser = mainWindow;
    return EventType::lookupCode(name, parser, interp);
}

int listAddressChildren(Tcl_Interp* interp, DottedAddress* node, bool fullNames) {
    Tcl_Obj* names = Tcl_NewListObj(0, nullptr);
    std::string prefix = node->getFullName() + ".";
    for (int i = 0; DottedAddress* child = node->getChild(i); ++i) {
        std::string name = child->getFullName();
        // With the prefix "A.B.", a child "A.B.c" is listed as "c"; a name that does not start
        // with the prefix stays whole.
        if (!fullNames && name.compare(0, prefix.size(), prefix) == 0)
            name.erase(0, prefix.size());
        Tcl_ListObjAppendElement(nullptr, names,
                                 Tcl_NewStringObj(name.data(), static_cast<int>(name.size())));
    }
    // Replaces the interpreter's result, where the lookups' messages append to it.
    Tcl_SetObjResult(interp, names);
    return TCL_OK;
}
