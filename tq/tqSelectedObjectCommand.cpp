// `tq tellSelectedObject`: the selected scene object's sub-commands.

#include <tcl.h>

#include "engine/scene/Object.h"
#include "tq/tqCommandInterface.h"

// tq tellSelectedObject <words...>: the selected object's pose (and so the
// object) answers the words; with nothing selected the answer is empty.
int tqCommandInterface::TellSelectedObjectCommand(Tcl_Interp* interp, int argc, const char* argv[]) {
    return Object::tellSelectedObject(argc - 2, argv + 2, interp);
}
