// The program set up as it starts (main window, `tq`, the start-up script)
// with the main window made on the display, so that the relationship
// manager delivers pose changes at once as it does while the viewer runs.
// Benchmarks that move poses run on it under xvfb-run where there is no
// display.
#pragma once

#include <cstdio>
#include <cstdlib>

#include <tcl.h>

#include "engine/base/StartupScripts.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/ToglWindow.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "main/TethyraStart.h"

// The program's interpreter, made once under the given program name; null
// without a display.
inline Tcl_Interp* mainWindowProgram(const char* programName) {
    static Tcl_Interp* interp = [programName]() -> Tcl_Interp* {
        if (!std::getenv("DISPLAY"))
            return nullptr;
        static char name[64];
        std::snprintf(name, sizeof name, "%s", programName);
        int argc = 1;
        char* argv[] = {name, nullptr};
        {
            LogScope scope(&theLog(), "main", -1);
            TethyraStart::prepare(&argc, argv);
            TethyraStart::assemble(new Scene3D(argc, argv));
        }
        ToglWindow::selectStartupScript(StartupScripts::defaultScript());
        Tcl_FindExecutable(name);
        Tcl_Interp* made = Tcl_CreateInterp();
        if (ToglWindow::appInit(made) != TCL_OK)
            return nullptr;
        const char* window =
            "togl .main -ident main -rgba true -double true -depth true -width 160 -height 120\n"
            "pack .main\nupdate\nset mainWindow .main\n";
        if (Tcl_Eval(made, window) != TCL_OK)
            return nullptr;
        return made;
    }();
    return interp;
}
