// The process entry: SDL without its crash handler, then the viewer.

#include <cstdio>
#include <cstdlib>

#include "engine/ProgramWide.h"
#include "engine/Scene3D.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "main/MainWindow.h"
#include "main/TethyraStart.h"

#include <SDL.h>

namespace {

// Builds the viewer and hands the command line to the main window, whose
// initialisation runs Tk's main loop and ends the process from there.
int tethyraMain(int argc, char** argv) {
    LogScope scope(&theLog(), "main", -1);
    TethyraStart::prepare(&argc, argv);
    Scene3D scene(argc, argv);
    TethyraStart::assemble(&scene);
    scope.end();
    mainWindow->Init(argc, argv);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Subsystems start when first used (the joystick opens itself).
    if (SDL_Init(SDL_INIT_NOPARACHUTE) < 0) {
        std::fprintf(stderr, "WinMain() error: %s\n", SDL_GetError());
        return 1;
    }
    std::atexit(SDL_Quit);
    return tethyraMain(argc, argv);
}
