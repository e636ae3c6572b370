// tq address: the address-tree family of the `tq` command.
#include "engine/scene/AddressLookup.h"
#include "tq/tqCommandInterface.h"

#include <cstring>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include <tcl.h>

#include "engine/events/InputMediator.h"
#include "engine/base/ScriptMadeItems.h"
#include "utilities/Addressable.h"
#include "utilities/DottedAddress.h"

namespace {

const char* const addressUsageText =
    "Incorrect use of address subcommand.  Usage options:\n"
    "tq address create <parent> <newname>\n"
    "tq address delete <name>\n"
    "tq address exists <name>\n"
    "tq address list [<name>]\n"
    "tq address minlist [<name>]\n"
    "tq address numchildren <name>\n"
    "tq address type <name>\n"
    "tq address addchild <parent-name> <child-name>\n"
    "tq address removechild <parent-name> <child-name>\n"
    "tq address reparent <child-name> <parent-name>\n"
    "tq address htmlInfo\n";

enum AddressForm {
    NO_FORM,
    CREATE,
    DELETE,
    EXISTS,
    LIST,
    MINLIST,
    NUMCHILDREN,
    TYPE,
    ADDCHILD,
    REMOVECHILD,
    REPARENT,
    HTMLINFO
};

AddressForm addressForm(const char* word) {
    static const struct {
        const char* word;
        AddressForm form;
    } forms[] = {
        {"create", CREATE},     {"delete", DELETE},           {"exists", EXISTS},
        {"list", LIST},         {"minlist", MINLIST},         {"numchildren", NUMCHILDREN},
        {"type", TYPE},         {"addchild", ADDCHILD},       {"removechild", REMOVECHILD},
        {"reparent", REPARENT}, {"htmlInfo", HTMLINFO},
    };
    for (const auto& entry : forms)
        if (std::strcmp(word, entry.word) == 0)
            return entry.form;
    return NO_FORM;
}

// Whether `to` is `from` or lies below it (through any child list).
bool reaches(DottedAddress* from, DottedAddress* to) {
    std::unordered_set<DottedAddress*> seen;
    std::vector<DottedAddress*> pending{from};
    while (!pending.empty()) {
        DottedAddress* at = pending.back();
        pending.pop_back();
        if (at == to)
            return true;
        if (!seen.insert(at).second)
            continue;
        for (int i = 0; DottedAddress* child = at->getChild(i); ++i)
            pending.push_back(child);
    }
    return false;
}

void setText(Tcl_Interp* interp, const std::string& text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.data(), static_cast<int>(text.size())));
}

int addressUsage(Tcl_Interp* interp) {
    Tcl_AppendResult(interp, addressUsageText, (char*)nullptr);
    return TCL_ERROR;
}

// The node a name gives: "toplevel" is the root where the form allows it,
// anything else is looked up from the root (a leading "#" matches a
// pattern).
DottedAddress* resolve(const char* name, bool toplevelIsRoot) {
    if (toplevelIsRoot && std::strcmp(name, "toplevel") == 0)
        return DottedAddress::root();
    return DottedAddress::root()->find(name);
}

int invalidAddress(Tcl_Interp* interp, const char* name) {
    Tcl_AppendResult(interp, "Invalid address: ", name, (char*)nullptr);
    return TCL_ERROR;
}

// A child may hang below a parent only once, and never below itself or
// one of its own descendants (lookups and the tree's destruction would
// never end).
int refuseCycle(Tcl_Interp* interp, const char* child, const char* parent) {
    Tcl_AppendResult(interp, "Cannot place ", child, " below ", parent,
                     ".  A node cannot be placed below itself or its descendants.",
                     (char*)nullptr);
    return TCL_ERROR;
}

// Only what scripts made may be moved or taken out of the tree by them:
// a program node detached for good would stop absolute addresses from
// resolving and strand what hangs below it.
int refuseProgramNode(Tcl_Interp* interp, DottedAddress* node, const char* name, const char* verb) {
    if (ScriptMadeItems::contains(node->getItem()))
        return TCL_OK;
    Tcl_AppendResult(interp, "Cannot ", verb, " ", name, ".  Only what scripts created can be ",
                     verb == std::string("move") ? "moved." : "removed.", (char*)nullptr);
    return TCL_ERROR;
}

}  // namespace

// tq address <form> [<name> [<name>]]: lists, tests, types and describes
// nodes of the address tree, creates plain named nodes, deletes what
// scripts made, and moves nodes; answers the form's text, or empty.
int tqCommandInterface::AddressCommand(Tcl_Interp* interp, int argc, const char* argv[]) {
    if (argc < 3)
        return addressUsage(interp);
    const AddressForm form = addressForm(argv[2]);
    // Three words list the root; the forms with two names need both.
    const bool needsTwoNames =
        form == CREATE || form == ADDCHILD || form == REMOVECHILD || form == REPARENT;
    const bool recognised = argc == 3   ? (form == LIST || form == MINLIST)
                            : argc == 4 ? (form != NO_FORM && !needsTwoNames)
                                        : form != NO_FORM;
    if (!recognised)
        return addressUsage(interp);

    DottedAddress* node = DottedAddress::root();
    const char* name = argc >= 4 ? argv[3] : "toplevel";
    if (argc >= 4) {
        node = resolve(name, form != DELETE && form != REPARENT && form != EXISTS);
        if (form == EXISTS) {
            setText(interp, node ? "1" : "0");
            return TCL_OK;
        }
        if (!node)
            return invalidAddress(interp, name);
    }
    DottedAddress* second = nullptr;
    const char* secondName = argc >= 5 ? argv[4] : "";
    if (argc >= 5 && form != CREATE) {
        second = resolve(secondName, form == REPARENT);
        if (!second)
            return invalidAddress(interp, secondName);
    }

    switch (form) {
    case CREATE: {
        if (std::strchr(secondName, '.')) {
            Tcl_AppendResult(interp, "Invalid name ", secondName,
                             ".  Name cannot contain dots.", (char*)nullptr);
            return TCL_ERROR;
        }
        if (!*secondName) {
            Tcl_AppendResult(interp, "Invalid name.  Name cannot be empty.", (char*)nullptr);
            return TCL_ERROR;
        }
        auto* item = new Addressable(std::string(secondName));
        node->addChild(item->getAddress());
        ScriptMadeItems::add(item);
        return TCL_OK;
    }
    case DELETE: {
        if (node->getNumChildren() > 0) {
            Tcl_AppendResult(interp, "Cannot delete ", name, ".  Delete its children first.",
                             (char*)nullptr);
            return TCL_ERROR;
        }
        Addressable* item = node->getItem();
        if (!ScriptMadeItems::contains(item)) {
            Tcl_AppendResult(interp, "Cannot delete ", name,
                             ".  Only what scripts created can be deleted.", (char*)nullptr);
            return TCL_ERROR;
        }
        auto* mediator = dynamic_cast<InputMediator*>(item);
        if (mediator && mediator->isDispatching()) {
            Tcl_AppendResult(interp, "Cannot delete ", name, " while it is handling an event.",
                             (char*)nullptr);
            return TCL_ERROR;
        }
        const std::string refusal = ScriptMadeItems::deletionRefusal(item, name);
        if (!refusal.empty()) {
            setText(interp, refusal);
            return TCL_ERROR;
        }
        ScriptMadeItems::remove(item);
        delete item;  // its node goes with it
        return TCL_OK;
    }
    case LIST:
    case MINLIST:
        return listAddressChildren(interp, node, form == LIST);
    case NUMCHILDREN:
        setText(interp, std::to_string(node->getNumChildren()));
        return TCL_OK;
    case TYPE: {
        Addressable* item = node->getItem();
        setText(interp, item ? item->className() : "");
        return TCL_OK;
    }
    case ADDCHILD: {
        if (reaches(second, node))
            return refuseCycle(interp, secondName, name);
        if (second->getParent() && second->getParent() != node) {
            Tcl_AppendResult(interp, "Cannot add ", secondName, " to ", name, ".  ", secondName,
                             " already has a parent.", (char*)nullptr);
            return TCL_ERROR;
        }
        node->addChild(second);
        return TCL_OK;
    }
    case REMOVECHILD:
        if (refuseProgramNode(interp, second, secondName, "remove") != TCL_OK)
            return TCL_ERROR;
        node->removeChild(second);  // may delete an empty parent without item
        return TCL_OK;
    case REPARENT:
        if (refuseProgramNode(interp, node, name, "move") != TCL_OK)
            return TCL_ERROR;
        if (reaches(node, second))
            return refuseCycle(interp, name, secondName);
        node->reparent(second);
        return TCL_OK;
    case HTMLINFO: {
        std::ostringstream page;
        if (Addressable* item = node->getItem())
            item->htmlInfo(page, 1);
        setText(interp, page.str());
        return TCL_OK;
    }
    default:
        return addressUsage(interp);
    }
}
