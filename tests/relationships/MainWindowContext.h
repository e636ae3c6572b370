// The program's own assembly with a real main window whose Togl widget is
// mapped (under Xvfb), so that the relationship manager can make its
// context current and deliver pose changes at once. Tests that need the
// context missing take the main window away for a moment (HeldChanges).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include <tcl.h>

#include "engine/base/ProgramWide.h"
#include "engine/scene/Scene3D.h"
#include "engine/base/StartupScripts.h"
#include "engine/view/ToglWindow.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "main/MainWindow.h"
#include "main/TethyraStart.h"

class MainWindowContext : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (interp)
            return;
        static int argc = 1;
        static char name[] = "test_relationships";
        static char* argv[] = {name, nullptr};
        LogScope scope(&theLog(), "main", -1);
        TethyraStart::prepare(&argc, argv);
        TethyraStart::assemble(new Scene3D(argc, argv));
        scope.end();
        ToglWindow::selectStartupScript(StartupScripts::defaultScript());
        Tcl_FindExecutable(argv[0]);
        interp = Tcl_CreateInterp();
        ASSERT_EQ(ToglWindow::appInit(interp), TCL_OK) << Tcl_GetStringResult(interp);
        ASSERT_EQ(eval("togl .main -ident main -rgba true -double true -depth true "
                       "-width 64 -height 48; pack .main; update"),
                  TCL_OK)
            << Tcl_GetStringResult(interp);
        ASSERT_TRUE(mainWindow && mainWindow->makeCurrent());
    }

    static int eval(const std::string& script) {
        return Tcl_EvalEx(interp, script.c_str(), -1, TCL_EVAL_GLOBAL);
    }

    // One idle tick of the main window, as the GUI's idle loop runs it.
    static void idleTick() { ASSERT_EQ(eval(".main idleCallBack"), TCL_OK); }

    static inline Tcl_Interp* interp = nullptr;
};

// While it lives the program has no main window, so no context can be
// made current and pose changes are held.
class HeldChanges {
public:
    HeldChanges() : saved(mainWindow) { mainWindow = nullptr; }
    ~HeldChanges() { mainWindow = saved; }
    HeldChanges(const HeldChanges&) = delete;
    HeldChanges& operator=(const HeldChanges&) = delete;

private:
    Window3D* saved;
};
