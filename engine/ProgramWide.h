// Process-wide values that the program entry sets once and everything else
// reads: the process id logged at start, the one main window, the command
// interface that owns `tq`, and the shared point handle and rubber band.
#pragma once

class MainWindow;
class tqCommandInterface;
class PlanarPointHandle;
class RubberbandInteractor;

extern int mainProcessId;
extern MainWindow* mainWindow;
extern tqCommandInterface* commandInterface;
extern PlanarPointHandle* pointHandle;
extern RubberbandInteractor* rubberbandInteractor;

// GUI mode chosen by the command line: 0 default and -wall, 1 -nav, 2 -cp.
int getGuiMode();
void setGuiMode(int mode);
