// The program set up as it starts (the entry's program-wide objects, the
// application initialisation with `tq` and the start-up script) with the
// main window made on the display, so that pose changes reach their
// couplings at once as they do while the viewer runs. Needs an X display
// with GLX (run under xvfb-run).
#pragma once

#include <cstdlib>

#include <tcl.h>

#include "engine/base/StartupScripts.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/ToglWindow.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "main/TethyraStart.h"

// The interpreter, built at the first call; null without a display or
// when the start fails. The program name must outlive the run.
inline Tcl_Interp* programWithMainWindow(char* programName) {
    static Tcl_Interp* interp = [programName]() -> Tcl_Interp* {
        if (!std::getenv("DISPLAY"))
            return nullptr;
        int argc = 1;
        char* argv[] = {programName, nullptr};
        {
            LogScope scope(&theLog(), "main", -1);
            TethyraStart::prepare(&argc, argv);
            TethyraStart::assemble(new Scene3D(argc, argv));
        }
        ToglWindow::selectStartupScript(StartupScripts::defaultScript());
        Tcl_FindExecutable(programName);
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
