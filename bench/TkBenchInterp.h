// The start of a benchmark that shows real 3-D windows: GLUT, the main
// process id, the `tq` command object and an interpreter with Tk and Togl
// loaded. Needs an X display with GLX (run under xvfb-run).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "engine/base/ProgramWide.h"
#include "engine/events/CategoryNodes.h"
#include "engine/view/ToglWindow.h"
#include "engine/view/Window3D.h"
#include "tq/tqCommandInterface.h"

#include <tcl.h>
#include <GL/freeglut.h>

// The interpreter, or null without a display or when Tk or Togl cannot
// start. Call it once per run: the program name must outlive the run.
inline Tcl_Interp* startTkInterpreter(char* programName) {
    if (!std::getenv("DISPLAY"))
        return nullptr;
    static int argc = 1;
    static char* argv[] = {programName, nullptr};
    glutInit(&argc, argv);
    mainProcessId = static_cast<int>(getpid());
    Tcl_FindExecutable(argv[0]);
    tqCommandInterface::install();
    Tcl_Interp* interp = Tcl_CreateInterp();
    if (ToglWindow::appInit(interp) != TCL_OK)
        return nullptr;
    return interp;
}

// startTkInterpreter for a benchmark of scene objects in 3-D windows
// without the GUI's scripts: the GUI procedures that picks, windows and
// objects call, and `moreProcedures` (a list of names), do nothing, and the
// event category nodes are filed as the program's start files them.
inline Tcl_Interp* startSceneBenchInterpreter(char* programName,
                                              const std::string& moreProcedures = "") {
    Tcl_Interp* interp = startTkInterpreter(programName);
    if (!interp)
        return nullptr;
    const std::string stubs =
        "foreach p {addOption appendObjectInfo clearObjectInfo addobj removeobj bgerror " +
        moreProcedures + "} { proc $p {args} {} }";
    if (Tcl_EvalEx(interp, stubs.c_str(), -1, TCL_EVAL_GLOBAL) != TCL_OK)
        return nullptr;
    CategoryNodes::attachToRoot();
    return interp;
}

// A 3-D window shown in a new Togl widget .bench of the given size (RGBA,
// double-buffered, with depth), packed and mapped. The window is made
// first, so that the widget finds it by its ident; answers false when the
// widget cannot be made.
inline bool showBenchWindow(Tcl_Interp* interp, Window3D*& window, const char* ident, int width,
                            int height) {
    window = new Window3D(ident);
    const std::string create = std::string("togl .bench -ident ") + ident + " -width " +
                               std::to_string(width) + " -height " + std::to_string(height) +
                               " -rgba true -double true -depth true; pack .bench; update";
    return Tcl_EvalEx(interp, create.c_str(), -1, TCL_EVAL_GLOBAL) == TCL_OK;
}
