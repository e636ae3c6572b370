/*
 * Gives whatever a posable state places its base behaviour: it deletes that state with itself,
 * borrows its address from it, and answers attribute lookups from a name table that it points at
 * but does not copy.
 */
#include "engine/pose/PosableStateUser.h"

#include <cstring>
#include <string>

#include <tcl.h>

#include "engine/pose/PosableStateBase.h"

PosableStateUser::PosableStateUser(PosableStateBase* posable) : posableState(posable) {}

// Derived parts are already gone here, so virtual calls from the dying state reach only this
// class's versions.
PosableStateUser::~PosableStateUser() { delete posableState; }

// listAttributes: the attribute names, one per line.
int PosableStateUser::perform(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc > 0 && std::strcmp(argv[0], "listAttributes") == 0) {
        std::string names;
        const int count = getAttributeCount();
        for (int i = 0; i < count; ++i) {
            // A nameless entry still gets its empty line, so line positions keep matching indices.
            if (i > 0)
                names += '\n';
            names += getAttributeName(i);
        }
        Tcl_SetObjResult(interp, Tcl_NewStringObj(names.c_str(), static_cast<int>(names.size())));
        return TCL_OK;
    }
    return TellableInterface::perform(argc, argv, interp);
}

int PosableStateUser::listCommands(Tcl_Interp* interp) {
    Tcl_AppendResult(interp, "listAttributes ", nullptr);
    return TellableInterface::listCommands(interp);
}

DottedAddress* PosableStateUser::getAddress() {
    return posableState ? posableState->getAddress() : nullptr;
}

// The new state's own user pointer is not touched here.
PosableStateUser* PosableStateUser::setPosableState(PosableStateBase* posable) {
    posableState = posable;
    return this;
}

int PosableStateUser::getAttributeIndex(const char* name) {
    if (!name)
        return -1;
    // Searches only the published table; with duplicate names the lowest index wins.
    for (int i = 0; i < attributeCount; ++i)
        if (attributeNames[i] && std::strcmp(attributeNames[i], name) == 0)
            return i;
    return -1;
}

const char* PosableStateUser::getAttributeName(int index) {
    if (index < 0 || index >= attributeCount || !attributeNames[index])
        return "";
    return attributeNames[index];
}

void PosableStateUser::htmlInfo(std::ostream& out, short level) {
    out << "<h" << level << ">PosableStateUser:</h" << level << ">";
}

void PosableStateUser::setAttributeNames(int count, const char* const* names) {
    // A null table forces the count to 0, which keeps both lookups from dereferencing it.
    attributeCount = names ? count : 0;
    attributeNames = names;
}
