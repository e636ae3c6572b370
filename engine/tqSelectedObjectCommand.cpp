// `tq tellSelectedObject`: the selected scene object's sub-commands.

#include <tcl.h>

#include "engine/Object.h"
#include "engine/tqCommandInterface.h"

// tq tellSelectedObject <words...>: the selected object's pose (and so the
// object) answers the words; with nothing selected the answer is empty.
int tqCommandInterface::TellSelectedObjectCommand(int argc, const char* argv[]) {
    return Object::tellSelectedObject(argc - 2, argv + 2, interp);
}
