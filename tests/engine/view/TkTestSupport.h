// What the program does before its Tk application starts (GLUT, its process
// id, the command interface), shared by the tests that run real Togl widgets.
#pragma once

#include <unistd.h>

#include <tcl.h>

#include "engine/base/ProgramWide.h"
#include "engine/view/ToglWindow.h"
#include "tq/tqCommandInterface.h"

// After the engine's headers: X11's macros would clash with them.
#include <GL/freeglut.h>

// A new interpreter, ready for ToglWindow::appInit.
inline Tcl_Interp* createTkTestInterp() {
    static int argc = 1;
    static char name[] = "test_engine";
    static char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    mainProcessId = static_cast<int>(getpid());
    Tcl_FindExecutable(argv[0]);
    tqCommandInterface::install();
    return Tcl_CreateInterp();
}

// The process's interpreter with the application initialised: the one a
// suite before made, else a new one; null when the initialisation failed.
inline Tcl_Interp* sharedTkTestInterp() {
    if (Tcl_Interp* existing = ToglWindow::getMainInterp())
        return existing;
    Tcl_Interp* made = createTkTestInterp();
    return ToglWindow::appInit(made) == TCL_OK ? made : nullptr;
}
