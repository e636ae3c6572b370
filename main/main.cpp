// The process entry: the viewer. SDL starts (without its crash handler)
// when the joystick is first polled.

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "engine/base/ProgramWide.h"
#include "engine/scene/Scene3D.h"
#include "ledgerline/EscapedStderr.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "main/ExitSignals.h"
#include "main/MainWindow.h"
#include "main/TethyraStart.h"

namespace {

// Builds the viewer and hands the command line to the main window, whose
// initialisation runs Tk's main loop and ends the process from there.
int tethyraMain(int argc, char** argv) {
    // What the readers write of a file's or a datagram's bytes reaches the
    // terminal and the log escaped.
    escapeStandardError();
    // Under a file size limit a write past it fails with an error (EFBIG)
    // that the save reports, rather than ending the viewer and the whole
    // unsaved session with it.
    std::signal(SIGXFSZ, SIG_IGN);
    // A stop, Control-C or a closed terminal ends the viewer as tq exit
    // does, with every movie finished.
    ExitSignals::install();
    LogScope scope(&theLog(), "main", -1);
    TethyraStart::prepare(&argc, argv);
    Scene3D scene(argc, argv);
    TethyraStart::assemble(&scene);
    scope.end();
    mainWindow->Init(argc, argv);
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return tethyraMain(argc, argv); }
