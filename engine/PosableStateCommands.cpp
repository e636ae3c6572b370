// Tcl sub-commands, information page and recorder echo of posable states.
// Until they are written, a pose answers the sub-commands of any
// addressable thing and records nothing.
#include "engine/PosableStateBase.h"

int PosableStateBase::perform(int argc, const char** argv, Tcl_Interp* interp) {
    return Addressable::perform(argc, argv, interp);
}

int PosableStateBase::listCommands(Tcl_Interp* interp) { return Addressable::listCommands(interp); }

void PosableStateBase::htmlInfo(std::ostream& out, short level) { Addressable::htmlInfo(out, level); }

void PosableStateBase::recordChange(PosableStateBase*, std::uint32_t) {}
