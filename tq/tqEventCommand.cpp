// tq event: the event family of the `tq` command.
#include "engine/scene/AddressLookup.h"
#include "tq/tqCommandInterface.h"

#include <cstring>
#include <string>

#include <tcl.h>

#include "engine/events/CategoryNodes.h"
#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/base/ScriptMadeItems.h"
#include "interactors/EventHandler.h"
#include "interactors/InputTentacle.h"
#include "utilities/Addressable.h"
#include "utilities/DottedAddress.h"

namespace {

const char* const eventUsageText =
    "Incorrect use of event subcommand.  Usage options:\n"
    "tq event {create | delete} <name>\n"
    "tq event handler create <name> [for <event>] <script>\n"
    "tq event handler delete <name>\n"
    "tq event mediator {create | delete} <name>\n"
    "tq event sink create <name> for <event>\n"
    "tq event tentacle {create | delete} <name>\n";

int eventUsage(Tcl_Interp* interp) {
    Tcl_AppendResult(interp, eventUsageText, (char*)nullptr);
    return TCL_ERROR;
}

// Answers the item's full dotted address.
int answerAddress(Tcl_Interp* interp, Addressable* item) {
    DottedAddress* node = item->getAddress();
    const std::string text = node ? node->getFullName() : std::string();
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.data(), static_cast<int>(text.size())));
    return TCL_OK;
}

// A new item needs a name to be found by, and one without dots: lookups
// split addresses at dots, so a dotted name could never be found, pushed or
// deleted again.
bool refuseBadName(Tcl_Interp* interp, const char* name) {
    if (!*name) {
        Tcl_AppendResult(interp, "Invalid name.  Name cannot be empty.", (char*)nullptr);
        return true;
    }
    if (std::strchr(name, '.')) {
        Tcl_AppendResult(interp, "Invalid name ", name, ".  Name cannot contain dots.",
                         (char*)nullptr);
        return true;
    }
    return false;
}

// Only what scripts made may be deleted by them: parts that the program
// built belong to their owners.
bool refuseProgramItem(Tcl_Interp* interp, Addressable* item, const char* name) {
    if (ScriptMadeItems::contains(item))
        return false;
    Tcl_AppendResult(interp, "Cannot delete ", name,
                     ".  Only what scripts created can be deleted.", (char*)nullptr);
    return true;
}

// Looks the name up below node and answers the item when it is a T;
// otherwise answers null with the lookup's message, or with invalidPrefix
// and the name when the item is of another kind.
template <class T>
T* findItemOfType(Tcl_Interp* interp, const char* name, DottedAddress* node, const char* invalidPrefix) {
    Addressable* item = nullptr;
    if (lookupAddress(interp, name, node, item) != TCL_OK)
        return nullptr;
    auto* found = dynamic_cast<T*>(item);
    if (!found)
        Tcl_AppendResult(interp, invalidPrefix, name, (char*)nullptr);
    return found;
}

int createEventType(Tcl_Interp* interp, const char* name) {
    if (refuseBadName(interp, name))
        return TCL_ERROR;
    EventType* type = EventType::registerType(std::string(name), 0);
    if (!type) {
        Tcl_AppendResult(interp, "Unable to create event ", name, ".  No event codes are left.",
                         (char*)nullptr);
        return TCL_ERROR;
    }
    type->setSystem(false);
    ScriptMadeItems::add(type);
    return answerAddress(interp, type);
}

int deleteEventType(Tcl_Interp* interp, const char* name) {
    auto* type = findItemOfType<EventType>(interp, name, CategoryNodes::event(), "Invalid event: ");
    if (!type)
        return TCL_ERROR;
    if (type->isSystem()) {
        Tcl_AppendResult(interp, "System event ", name, " cannot be deleted.", (char*)nullptr);
        return TCL_ERROR;
    }
    if (refuseProgramItem(interp, type, name))
        return TCL_ERROR;
    ScriptMadeItems::remove(type);
    delete type;  // clears its slot of the event-type table
    return TCL_OK;
}

// handler create <name> [for <event>] <script> and sink create <name> for
// <event>: argv[4] is the name.
int createHandler(Tcl_Interp* interp, int argc, const char* argv[], bool sink) {
    const char* name = argv[4];
    int code = 0;
    const char* script = nullptr;
    const bool forEvent = std::strcmp(argv[5], "for") == 0;
    if (forEvent) {
        if (argc < 7) {
            Tcl_AppendResult(interp, "Missing event and script after keyword 'for'",
                             (char*)nullptr);
            return TCL_ERROR;
        }
        code = lookupEvent(interp, argv[6]);
        if (code == EventCode::Unknown)
            return TCL_ERROR;
        if (argc >= 8)
            script = argv[7];
    } else if (sink) {
        return eventUsage(interp);  // a sink swallows one named event
    } else {
        script = argv[5];
    }
    if (!sink && !script) {
        Tcl_AppendResult(interp, "Missing script for event handler creation", (char*)nullptr);
        return TCL_ERROR;
    }
    if (refuseBadName(interp, name))
        return TCL_ERROR;

    auto* handler = new EventHandler(name);
    if (sink)
        handler->setSinkFor(code);
    else if (forEvent)
        handler->setHandlerFor(script, code, interp);
    else
        handler->setHandler(script, interp);
    if (DottedAddress* node = handler->getAddress())
        node->reparent(CategoryNodes::handler());
    ScriptMadeItems::add(handler);
    return answerAddress(interp, handler);
}

int deleteHandler(Tcl_Interp* interp, const char* name) {
    auto* handler =
        findItemOfType<EventHandler>(interp, name, CategoryNodes::handler(), "Invalid Handler: ");
    if (!handler || refuseProgramItem(interp, handler, name))
        return TCL_ERROR;
    // Its entries leave every mediator with it; a handler may delete
    // itself from its own script.
    delete handler;
    return TCL_OK;
}

int createMediator(Tcl_Interp* interp, const char* name) {
    if (refuseBadName(interp, name))
        return TCL_ERROR;
    auto* mediator = new InputMediator(std::string(name), 0);
    mediator->setSystem(false);
    ScriptMadeItems::add(mediator);
    return answerAddress(interp, mediator);
}

int deleteMediator(Tcl_Interp* interp, const char* name) {
    auto* mediator = findItemOfType<InputMediator>(interp, name, CategoryNodes::eventMediator(),
                                                   "Invalid event mediator: ");
    if (!mediator)
        return TCL_ERROR;
    if (mediator->isSystem()) {
        Tcl_AppendResult(interp, "System event mediator ", name, " cannot be deleted.",
                         (char*)nullptr);
        return TCL_ERROR;
    }
    if (refuseProgramItem(interp, mediator, name))
        return TCL_ERROR;
    if (mediator->isDispatching()) {
        Tcl_AppendResult(interp, "Cannot delete ", name, " while it is handling an event.",
                         (char*)nullptr);
        return TCL_ERROR;
    }
    ScriptMadeItems::remove(mediator);
    delete mediator;
    return TCL_OK;
}

int createTentacle(Tcl_Interp* interp, const char* name) {
    if (refuseBadName(interp, name))
        return TCL_ERROR;
    auto* tentacle = new InputTentacle(std::string(name));
    ScriptMadeItems::add(tentacle);
    return answerAddress(interp, tentacle);
}

int deleteTentacle(Tcl_Interp* interp, const char* name) {
    auto* tentacle = findItemOfType<InputTentacle>(interp, name, CategoryNodes::interactor(),
                                                   "Invalid event tentacle: ");
    if (!tentacle || refuseProgramItem(interp, tentacle, name))
        return TCL_ERROR;
    delete tentacle;
    return TCL_OK;
}

}  // namespace

// tq event {create | delete} <name>, tq event {handler | sink | mediator |
// tentacle} {create | delete} <name> ...: makes and removes user event
// types, handlers, sinks, mediators and tentacles; a creation answers the
// new thing's full address, a deletion an empty result.
int tqCommandInterface::EventCommand(Tcl_Interp* interp, int argc, const char* argv[]) {
    if (argc < 4)
        return eventUsage(interp);
    const char* kind = argv[2];
    if (std::strcmp(kind, "create") == 0)
        return createEventType(interp, argv[3]);
    if (std::strcmp(kind, "delete") == 0)
        return deleteEventType(interp, argv[3]);

    const bool create = std::strcmp(argv[3], "create") == 0;
    const bool remove = std::strcmp(argv[3], "delete") == 0;
    if (std::strcmp(kind, "mediator") == 0 || std::strcmp(kind, "tentacle") == 0) {
        if ((!create && !remove) || argc < 5)
            return eventUsage(interp);
        if (kind[0] == 'm')
            return create ? createMediator(interp, argv[4]) : deleteMediator(interp, argv[4]);
        return create ? createTentacle(interp, argv[4]) : deleteTentacle(interp, argv[4]);
    }
    if (std::strcmp(kind, "handler") == 0 || std::strcmp(kind, "sink") == 0) {
        if (create && argc >= 6)
            return createHandler(interp, argc, argv, kind[0] == 's');
        if (remove && argc >= 5)
            return deleteHandler(interp, argv[4]);
        return eventUsage(interp);
    }
    return eventUsage(interp);
}
