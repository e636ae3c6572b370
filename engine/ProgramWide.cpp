/*
 * Defines the process-wide pointers and numbers, null or zero until set, and keeps the GUI mode
 * behind two functions.
 */
#include "engine/ProgramWide.h"

int mainProcessId = 0;
MainWindow* mainWindow = nullptr;
tqCommandInterface* commandInterface = nullptr;
PlanarPointHandle* pointHandle = nullptr;
RubberbandInteractor* rubberbandInteractor = nullptr;

namespace {
int guiMode = 0;
}

int getGuiMode() { return guiMode; }
void setGuiMode(int mode) { guiMode = mode; }
