// What the program does before its Tk application starts (GLUT, its process
// id, the command interface), shared by the tests that run real Togl widgets.
#pragma once

#include <unistd.h>

#include <tcl.h>

#include "engine/base/ProgramWide.h"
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
