#include "engine/base/ProgramWide.h"

#include <tcl.h>

int mainProcessId = 0;
Window3D* mainWindow = nullptr;
PlanarPointHandle* pointHandle = nullptr;
RubberbandInteractor* rubberbandInteractor = nullptr;

unsigned char exitRequested = 0;
DynamicTides* defaultTides = nullptr;
float zelkBaseColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
long clutEditorFont = 7;

namespace {

bool exitScheduled = false;

// The way out, from whichever event loop runs next: the frame loop's, or
// one a script waits in (a dialog, `vwait`, `update`), which keeps the
// frame loop from its next pass as long as it waits. A request taken back
// meanwhile (exitRequested cleared) ends nothing.
void exitWhenIdle(ClientData) {
    exitScheduled = false;
    if (exitRequested)
        Tcl_Exit(0);
}

}  // namespace

void requestExit() {
    exitRequested = 1;
    if (!exitScheduled) {
        exitScheduled = true;
        Tcl_DoWhenIdle(exitWhenIdle, nullptr);
    }
}
DynamicTides* getDefaultTides() { return defaultTides; }
void setDefaultTides(DynamicTides* tides) { defaultTides = tides; }

namespace {
int guiMode = 0;
}

int getGuiMode() { return guiMode; }
void setGuiMode(int mode) { guiMode = mode; }

int fishtankVRflag = -1;
int headtrackingflag = 0;
int stereoflag = -1;
int ssstereoflag = -1;
int dominantEye = 0;
int oneEyedFlag = 0;
char* datadir = nullptr;
char* appdir = nullptr;
int masterPort = 0;
char* masterAddress = nullptr;
int slavePort = 0;
int ioPort = 1974;
int screenWidth_pix = 1600;
int screenHeight_pix = 1200;
double screenLeft = -0.2;
double screenRight = 0.2;
double screenTop = 0.15;
double screenBottom = -0.15;
double eyeX = 0.0;
double eyeY = 0.0;
double eyeZ = 0.5;
int mainRight = 0;
int disableRTVideo = 1;
// Null here: the linking gives them their ckalloc'd defaults.
char* ioAddress = nullptr;
char* slaveAddress = nullptr;
char* slaveMaster = nullptr;
int liveHistoryMax = 10000;
char* headTrackerDevice = nullptr;
char* streamAddress = nullptr;
int streamHistoryMax = 10000;
