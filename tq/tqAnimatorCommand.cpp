// tq animator: the animator family of the `tq` command.
#include "engine/scene/AddressLookup.h"
#include "tq/tqCommandInterface.h"

#include <cstring>
#include <string>

#include <tcl.h>

#include "engine/events/CategoryNodes.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PosableStateBase.h"
#include "interactors/Animator.h"
#include "utilities/Addressable.h"
#include "utilities/DottedAddress.h"

namespace {

const char* const animatorUsageText =
    "Incorrect use of animator subcommand.  Usage options:\n"
    "tq animator types\n"
    "tq animator create <parent> <newname> <type> [<target> <operand>*]\n"
    "tq animator delete <name>\n"
    "tq animator list [<name>]\n";

int animatorUsage(Tcl_Interp* interp) {
    Tcl_AppendResult(interp, animatorUsageText, (char*)nullptr);
    return TCL_ERROR;
}

enum AnimatorForm { NO_FORM, TYPES, LIST, CREATE, DELETE };

// types and list stand alone; every form takes further words.
AnimatorForm animatorForm(int argc, const char* word) {
    static const struct {
        const char* word;
        AnimatorForm form;
        bool alone;
    } forms[] = {
        {"types", TYPES, true},
        {"list", LIST, true},
        {"create", CREATE, false},
        {"delete", DELETE, false},
    };
    for (const auto& entry : forms)
        if (std::strcmp(word, entry.word) == 0 && (argc >= 4 || entry.alone))
            return entry.form;
    return NO_FORM;
}

int answerTypes(Tcl_Interp* interp) {
    std::string names;
    AnimatorTypeRecord* const* types = getAnimatorTypes();
    for (int i = 0; i < getAnimatorTypeCount(); ++i) {
        if (i > 0)
            names += ' ';
        names += types[i]->name;
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj(names.data(), static_cast<int>(names.size())));
    return TCL_OK;
}

// create <parent> <newname> <type> [<target> <operand>*]: argv[3] is the
// parent, already found.
int createAnimatorCommand(Tcl_Interp* interp, int argc, const char* argv[], Addressable* parent) {
    if (argc < 6)
        return animatorUsage(interp);
    AnimatorTypeRecord* type = findAnimatorType(argv[5]);
    if (!type || !type->create) {
        Tcl_AppendResult(interp, "Invalid animator type ", argv[5],
                         ".  Use \"tq animator types\" to list valid types.\n", (char*)nullptr);
        return TCL_ERROR;
    }
    Animator* animator = type->create();
    animator->setName(argv[4]);
    if (DottedAddress* parentNode = parent->getAddress())
        parentNode->addChild(animator->getAddress());
    // A posable that cannot be found leaves the animator set up so far in
    // the tree, but off the mediator.
    for (int i = 6; i < argc; ++i) {
        Addressable* item = nullptr;
        PosableStateBase* posable = nullptr;
        if (lookupPosable(interp, argv[i], item, posable, true, CategoryNodes::posable()) != TCL_OK)
            return TCL_ERROR;
        if (i == 6)
            animator->setTarget(posable);
        else
            animator->addOperand(posable);
    }
    InputMediator::getInternal()->push(animator, -1);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

}  // namespace

// tq animator types | list [<name>] | create <parent> <newname> <type>
// [<target> <operand>*] | delete <name>: lists the registered kinds or the
// animators, makes an animator and puts it on `internal`, or deletes one;
// answers the names, or empty.
int tqCommandInterface::AnimatorCommand(Tcl_Interp* interp, int argc, const char* argv[]) {
    if (argc < 3)
        return animatorUsage(interp);
    const AnimatorForm form = animatorForm(argc, argv[2]);
    if (form == NO_FORM)
        return animatorUsage(interp);

    Addressable* item = nullptr;
    if (argc >= 4) {
        if (lookupAddress(interp, argv[3], CategoryNodes::animator(), item) != TCL_OK)
            return TCL_ERROR;
        if ((form == DELETE || form == TYPES) && !dynamic_cast<Animator*>(item)) {
            Tcl_AppendResult(interp, "Invalid animator: ", argv[3], (char*)nullptr);
            return TCL_ERROR;
        }
    }

    switch (form) {
    case CREATE:
        return createAnimatorCommand(interp, argc, argv, item);
    case LIST:
        return listAddressChildren(interp, item ? item->getAddress() : CategoryNodes::animator(), true);
    case TYPES:
        return answerTypes(interp);
    case DELETE:
        if (argc != 4)
            return animatorUsage(interp);
        // Leaves every mediator and the tree; waits for a step that runs
        // inside it to end.
        dynamic_cast<Animator*>(item)->release();
        Tcl_ResetResult(interp);
        return TCL_OK;
    case NO_FORM:
        break;
    }
    return animatorUsage(interp);
}
