// The 3-D window's sub-commands, compared in their order; every other word
// is the window base's.
#include <tcl.h>

#include <cstring>
#include <string>

#include "engine/view/Window3D.h"

int Window3D::Command(int argc, const char** argv) {
    Tcl_Interp* interp = getInterp();
    const char* word = argc > 1 ? argv[1] : "";
    // (restoreSubwindows and overview come first once sub-windows exist.)
    if (std::strcmp(word, "videoRecorder") == 0) {
        Tcl_ResetResult(interp);
        return videoRecorderCommand(argc - 2, argv + 2);
    }
    if (std::strcmp(word, "screenShot") == 0) {
        // screenShot width height filename: renders the window off screen
        // at that size and saves it by the file's extension; empty result.
        Tcl_ResetResult(interp);
        if (argc != 5) {
            Tcl_AppendResult(interp, "usage: <window> screenShot width height filename", nullptr);
            return TCL_ERROR;
        }
        int shotWidth = 0, shotHeight = 0;
        if (Tcl_GetInt(interp, argv[2], &shotWidth) != TCL_OK ||
            Tcl_GetInt(interp, argv[3], &shotHeight) != TCL_OK)
            return TCL_ERROR;
        std::string why;
        if (!screenShot(shotWidth, shotHeight, argv[4], why)) {
            Tcl_AppendResult(interp, why.c_str(), nullptr);
            return TCL_ERROR;
        }
        return TCL_OK;
    }
    return ToglWindow::Command(argc, argv);
}
