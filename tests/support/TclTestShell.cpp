// tethyra_tclsh: runs one tcltest file in an interpreter set up the way the
// program sets up its own: the program-wide objects built as the entry
// builds them, then the program's application initialisation (Tcl, Tk,
// Togl, Tktable, `tq`, the linked globals and the default start-up
// script). Exits non-zero when the file fails to run or a test fails.

#include <cstdio>

#include "engine/base/ProgramWide.h"
#include "engine/scene/Scene3D.h"
#include "engine/base/StartupScripts.h"
#include "engine/view/ToglWindow.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "main/TethyraStart.h"
#include "tests/support/DisplayCheck.h"

#include <tcl.h>

namespace {

// Remembers whether any test of the file failed (tcltest resets its
// counters when it prints its summary, and with Tk loaded it ends the
// process through `exit` right after): a failure turns exit 0 into exit 1.
const char* const failureWatch =
    "package require tcltest\n"
    "set ::tethyraTestFailed 0\n"
    "trace add variable ::tcltest::numTests(Failed) write {apply {{args} {\n"
    "    if {$::tcltest::numTests(Failed) > 0} {set ::tethyraTestFailed 1}\n"
    "}}}\n"
    "rename ::exit ::tethyraExit\n"
    "proc ::exit {{code 0}} {\n"
    "    if {$code == 0 && $::tethyraTestFailed} {set code 1}\n"
    "    ::tethyraExit $code\n"
    "}\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s file.test ?tcltest options?\n", argv[0]);
        return 2;
    }
    // GLUT and Tk need a display: without one the whole file is skipped,
    // or fails where the run demands a display.
    if (!tethyra_test::missingDisplay().empty()) {
        std::printf("needs a display: %s\n", tethyra_test::missingDisplay().c_str());
        return tethyra_test::displayRequired() ? 1 : 77;
    }
    int startArgc = 1;
    char* startArgv[] = {argv[0], nullptr};
    LogScope scope(&theLog(), "main", -1);
    TethyraStart::prepare(&startArgc, startArgv);
    // Lives until the process ends, as the entry's scene does.
    Scene3D* scene = new Scene3D(startArgc, startArgv);
    TethyraStart::assemble(scene);
    scope.end();
    ToglWindow::selectStartupScript(StartupScripts::defaultScript());

    Tcl_FindExecutable(argv[0]);
    Tcl_Interp* interp = Tcl_CreateInterp();
    if (ToglWindow::appInit(interp) != TCL_OK) {
        std::fprintf(stderr, "application initialisation failed: %s\n", Tcl_GetStringResult(interp));
        return 1;
    }

    // The test file sees the usual script variables; options after the
    // file name reach tcltest.
    Tcl_Obj* rest = Tcl_NewListObj(0, nullptr);
    for (int i = 2; i < argc; ++i)
        Tcl_ListObjAppendElement(interp, rest, Tcl_NewStringObj(argv[i], -1));
    Tcl_SetVar2Ex(interp, "argv", nullptr, rest, TCL_GLOBAL_ONLY);
    Tcl_SetVar2Ex(interp, "argc", nullptr, Tcl_NewIntObj(argc - 2), TCL_GLOBAL_ONLY);
    Tcl_SetVar2(interp, "argv0", nullptr, argv[1], TCL_GLOBAL_ONLY);

    int status = 0;
    if (Tcl_EvalEx(interp, failureWatch, -1, TCL_EVAL_GLOBAL) != TCL_OK ||
        Tcl_EvalFile(interp, argv[1]) != TCL_OK) {
        const char* info = Tcl_GetVar2(interp, "errorInfo", nullptr, TCL_GLOBAL_ONLY);
        std::fprintf(stderr, "%s\n", info ? info : Tcl_GetStringResult(interp));
        status = 1;
    }
    const char* failed = Tcl_GetVar2(interp, "tethyraTestFailed", nullptr, TCL_GLOBAL_ONLY);
    if (failed && failed[0] == '1')
        status = 1;
    std::fflush(stdout);
    Tcl_Exit(status);
    return status;
}
