#include "utilities/TellableInterface.h"

#include <cstring>

#include <tcl.h>

#include "utilities/DottedAddress.h"

// Root handling of a sub-command: "list", "getName", ":" chains of commands
// separated by "&", and the errors for an empty or unknown command.
int TellableInterface::perform(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc < 1) {
        Tcl_AppendResult(interp, "Empty command sent to ", addressText(), (char*)nullptr);
        return TCL_ERROR;
    }
    const char* cmd = argv[0];
    if (std::strcmp(cmd, "list") == 0) {
        Tcl_ResetResult(interp);
        return listCommands(interp);
    }
    if (std::strcmp(cmd, "getName") == 0) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(addressText(), -1));
        return TCL_OK;
    }
    if (std::strcmp(cmd, ":") == 0) {
        // Each group between "&" words is a command of its own on this object;
        // the first failing group ends the chain.
        int code = TCL_OK;
        int start = 1;
        for (int i = 1; i <= argc; ++i) {
            if (i < argc && std::strcmp(argv[i], "&") != 0)
                continue;
            code = perform(i - start, argv + start, interp);
            if (code != TCL_OK)
                return code;
            start = i + 1;
        }
        return code;
    }
    Tcl_AppendResult(interp, "Unrecognized command sent to ", addressText(), ": ", cmd,
                     "\nUse 'list' to list valid commands.", (char*)nullptr);
    return TCL_ERROR;
}

int TellableInterface::listCommands(Tcl_Interp* interp) {
    Tcl_AppendResult(interp, "getName list :<cmd>&<cmd>...", (char*)nullptr);
    return TCL_OK;
}

const char* TellableInterface::addressText() {
    DottedAddress* node = getAddress();
    return node ? node->getFullName().c_str() : "";
}
