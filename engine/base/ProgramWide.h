// Process-wide values that the program entry sets once and everything else
// reads: the process id logged at start, the one main window, and the
// shared point handle and rubber band; the few settings that scripts
// change through `tq`.
// Also the viewer's configuration variables that the application
// initialisation links into Tcl, so that the start-up scripts and
// Tethyra.conf write straight into them.
#pragma once

class DynamicTides;
class PlanarPointHandle;
class RubberbandInteractor;
class Window3D;

extern int mainProcessId;
// The main window, as the rest of the program uses it: a 3-D window.
extern Window3D* mainWindow;
extern PlanarPointHandle* pointHandle;
extern RubberbandInteractor* rubberbandInteractor;

// Raised by `tq exit` (File > Exit) and by a signal that ends the viewer;
// the event loop's next idle moment ends the process through Tcl's exit,
// which finishes the movies being recorded: the frame loop's, or that of a
// script waiting in a dialog or `vwait` (the main window's next
// high-resolution pass ends it too).
extern unsigned char exitRequested;
void requestExit();
// The program-wide default tide object (not owned), or null.
extern DynamicTides* defaultTides;
DynamicTides* getDefaultTides();
void setDefaultTides(DynamicTides* tides);
// Base colour (red, green, blue, alpha) with which terrain grids are drawn.
extern float zelkBaseColor[4];
// GLUT bitmap-font number of the colour-table editors' labels.
extern long clutEditorFont;

// GUI mode chosen by the command line: 0 default and -wall, 1 -nav, 2 -cp.
int getGuiMode();
void setGuiMode(int mode);

// The Tcl-linked configuration globals, in their linking order. Strings
// start null (empty in Tcl) and are owned by Tcl once a script sets them.
extern int fishtankVRflag;
extern int headtrackingflag;
extern int stereoflag;
extern int ssstereoflag;
extern int dominantEye;
extern int oneEyedFlag;
extern char* datadir;
extern char* appdir;
extern int masterPort;
extern char* masterAddress;
extern int slavePort;
extern int ioPort;
extern int screenWidth_pix;
extern int screenHeight_pix;
extern double screenLeft;
extern double screenRight;
extern double screenTop;
extern double screenBottom;
extern double eyeX;
extern double eyeY;
extern double eyeZ;
extern int mainRight;
extern int disableRTVideo;
// Where the console listens ("ANY": every interface); where a slave
// listens and the one host it follows.
extern char* ioAddress;
extern char* slaveAddress;
extern char* slaveMaster;
// Samples a live-fed object (telemetry, AIS) keeps in its history.
extern int liveHistoryMax;
// The serial head tracker's device (e.g. /dev/ttyUSB0); empty: none. With
// `headtrackingflag` 1 the views open and start it once.
extern char* headTrackerDevice;
// The local address raster streams (image and distortion streams) bind
// before they connect to their sender ("ANY": every interface), and the
// rasters each stream keeps, its oldest dropped first.
extern char* streamAddress;
extern int streamHistoryMax;
