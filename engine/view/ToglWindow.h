// The base of every window: an interactor bound to one Togl OpenGL widget
// that a Tcl script creates. The first window to initialise starts the Tcl
// interpreter and Tk's main loop with the application initialisation
// (appInit); Togl's create callback then binds each new widget to the
// window waiting for it (the pending window) and runs that window's second
// initialisation pass with the widget's context current.
//
// Also the Tcl glue the whole program uses (evaluation, variable linking)
// and the bitmap-font string drawing shared by all windows.
#pragma once

#include <string>
#include <vector>

#include "engine/events/Interactor.h"

struct Togl;
struct Tcl_Interp;
class InputMediator;

class ToglWindow : public Interactor {
public:
    // Makes the new window the pending window, builds its own mediator with
    // the same name and stacks the window on it; a named window's node goes
    // below the windows' "Window" node of the address tree.
    explicit ToglWindow(const std::string& name);
    // Detaches the widget (it keeps no pointer to a dead window) and
    // deletes the window's own mediator.
    ~ToglWindow() override;

    const char* className() const override { return "ToglWindow"; }

    // A key-down is taken; the key "s" first flips stereo and redraws.
    // User events and everything else are left to others.
    int HandleInput(int type, Event* event) override;

    // First call in the process: creates the interpreter and enters Tk's
    // main loop (does not return). Later calls (the second pass, from the
    // create callback): take the widget's interpreter as the main one.
    virtual void Init(int argc, char** argv);
    // Called before each pick attempt in this window (3-D windows react).
    virtual void pickedNothing(unsigned char code) {}
    // The widget is going, its context still there and current: the last
    // GL work of the window (a movie to finish) is done here. Nothing a
    // script can reach may run: the widget's command is already gone.
    virtual void toglClosing() {}
    // The widget is gone: the window deletes itself.
    virtual void toglDestroyed();
    // With a zero width or height the size comes from the widget.
    virtual void Reshape(int x, int y, int width, int height);
    virtual void Display() = 0;
    // The window sub-commands; derived windows answer their own names and
    // hand the rest to their base. argv[0] is the widget path.
    virtual int Command(int argc, const char** argv);
    // Called once, on the pending window, at the end of appInit.
    virtual void appInitialized(Tcl_Interp* interp) {}

    // Binds the widget: makes its context current, records it and runs the
    // second pass, Init(0, nullptr).
    void attachTogl(Togl* widget);
    Togl* getToglHandle() const { return togl; }
    // The widget's -ident text, or "" without a widget.
    const char* getIdent() const;
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    int getMinDimension() const { return width < height ? width : height; }
    InputMediator* getMediator() const { return mediator; }
    // A number unique to this window, used to tag mediator entries that
    // belong to it.
    int getTag() const { return tag; }
    // The interpreter of this window's widget, else the main interpreter.
    Tcl_Interp* getInterp() const;

    // Makes the widget's context current; false without a widget, outside
    // the main process, or when GL reports no current context.
    bool makeCurrent();
    // The calling process is the one that started (or GUI mode 2).
    static bool isMainProcess();

    // Stores the background colour (alpha unchanged) and sets the GL clear
    // colour to it with alpha 0.
    static void setBackgroundColor(double red, double green, double blue);
    static const float* getBackgroundColor();
    // The current value of the linked `appdir` ("" when unset).
    static const char* getAppdir();

    // Links a program variable to a Tcl global of this window's
    // interpreter (Tcl link type, e.g. TCL_LINK_INT). Non-zero on failure,
    // after printing Tcl's error information. With appendToGlobals the name
    // is appended to the Tcl list `globalVariables`.
    int linkVar(const char* name, void* address, int type, bool appendToGlobals);
    // Appends the name to the Tcl list `globalVariables` of the interpreter.
    static void addGlobalVariable(Tcl_Interp* interp, const char* name);
    // Tells Tcl that a linked variable changed in the program; 0.
    int updateLinkedVar(const char* name);
    // Moves the pointer to x, y of this window's widget (found through the
    // GUI's toglPath array); the Tcl code of the evaluation.
    int warpPointer(int x, int y);

    // Offers an event to the program-wide `internal` mediator.
    int postEvent(int type, Event* event);

    // Class-wide state.
    static ToglWindow* getPendingWindow() { return pendingWindow; }
    static Tcl_Interp* getMainInterp() { return mainInterp; }
    // The GUI's interpreter: the main one, else the one `tq` was made in;
    // null before either exists.
    static Tcl_Interp* getGuiInterp();
    static ToglWindow* getRetrievedWindow() { return retrievedWindow; }
    // Whether the last make-current request left a context current.
    static bool getMakeCurrentResult() { return makeCurrentResult; }
    // The window bound to a widget, or null.
    static ToglWindow* windowOf(Togl* widget);
    // Makes the widget's context current, records whether that worked and
    // sets the viewport of the widget's window.
    static void makeToglCurrent(Togl* widget);

    // The start-up script that appInit evaluates (one of StartupScripts).
    static void selectStartupScript(const char* script);
    // What provides the program's own commands (package Tq and `tq`) to
    // the interpreter that appInit sets up; 0 on success. The program entry
    // names it: the windows know nothing of the command interface.
    using CommandProvider = int (*)(Tcl_Interp* interp);
    static void setCommandProvider(CommandProvider provider) { commandProvider = provider; }
    // The interpreter the program's commands were last created in: the GUI's
    // interpreter until appInit has set up the main one.
    static void setCommandInterp(Tcl_Interp* interp) { commandInterp = interp; }
    // The interpreter windows answer through when Tk never started (the
    // fuzz harnesses drive windows without widgets).
    static void setMainInterp(Tcl_Interp* interp) { mainInterp = interp; }
    static const char* getStartupScript() { return startupScript; }

    // The application initialisation (Tk's main entry runs it, tests call
    // it on their own interpreter): Tcl, Tk, Togl, Tktable, the `tq`
    // command, the Togl callbacks, the window sub-commands, the 23 linked
    // globals, tcl_rcFileName, the start-up script, appInitialized.
    static int appInit(Tcl_Interp* interp);
    // Adds a window sub-command name that the widgets route to Command
    // (each name once per process; the order of first registration kept).
    static void registerSubcommand(const char* name);
    static bool isSubcommand(const char* name);

    // String drawing with GLUT's bitmap fonts. A font is a GLUT font
    // number (fontHandle maps it to freeglut's). Style: 0 plain, 2 a
    // half-transparent black box behind the text, other non-zero values a
    // black outline. All answer whether anything was drawn. The pass that
    // finds the place under a press draws no text (it is no place), and
    // they answer true there.
    static bool drawString(float x, float y, float z, const char* text,
                           unsigned char style, int font, int dx, int dy,
                           bool overlay = true);
    // x, y in normalised device coordinates (-1 to 1).
    static bool drawScreenString(float x, float y, const char* text,
                                 unsigned char style, int font);
    // GLUT's stroke Roman font at a 3-D point, turned by angle about x.
    static void drawStrokeString(float x, float y, float z, const char* text,
                                 int unused, float angle);
    static int getBitmapStringWidth(const char* text, int font);
    // Moves the point onto the near plane in window-aligned coordinates
    // (identity matrices pushed); false, with nothing changed, when the
    // point's raster position is not valid. In the pass that finds the
    // place under a press, the overlay is noted until endOverlayRaster.
    static bool beginOverlayRaster(float& x, float& y, float& z);
    // Pushes identity matrices and sets the raster position at x, y, -1;
    // answers its validity (the matrices stay pushed either way).
    static bool beginScreenRaster(float x, float y);
    // Pops what the two begin operations pushed; modelview stays current.
    static void endOverlayRaster();
    // The depth the pass that finds the place under a press read at its
    // pixel, or, where an overlay drawn in it (over everything, at the
    // front of the view) shows there, the depth of the point that overlay
    // marks; the overlays noted are given back.
    static double endPixelOverlays(double depth);
    // freeglut's handle for a GLUT bitmap (or stroke) font number.
    static void* fontHandle(int font);
    static void* strokeFontHandle(int font);

    // The window waits for the widget of that Tk path, which the GUI may
    // build much later (a dialog made on first show), instead of the next
    // widget made: it leaves the pending slot, and the create callback
    // binds the widget of that path to it whenever it comes.
    void awaitWidget(const std::string& path);
    // The window waiting for the widget of that path, or null.
    static ToglWindow* windowAwaiting(const std::string& path);

protected:
    // A boolean word of a window sub-command (their numbers go through
    // engine/base/ScriptNumber): else false with an error naming the
    // sub-command and the word, so that the caller changes nothing.
    static bool flagWord(Tcl_Interp* interp, const char* command, const char* word, bool& value);

    // A window that will make no widget stops waiting for one.
    static void withdrawPending(ToglWindow* window) {
        if (pendingWindow == window)
            pendingWindow = nullptr;
    }

    InputMediator* mediator;
    int width = 400;
    int height = 300;
    int x = 0;
    int y = 0;
    Togl* togl = nullptr;

private:
    friend struct ToglGlue;

    int tag;

    static ToglWindow* pendingWindow;
    static bool interpreterCreated;
    static Tcl_Interp* mainInterp;
    static bool makeCurrentResult;
    static ToglWindow* retrievedWindow;
    // An overlay of the pass that finds the place under a press, marking
    // a point at that window depth, begins; its query of the pixels it
    // draws is open until endOverlayRaster.
    static void beginPixelOverlay(double markedDepth);
    static bool overlayQueryOpen;
    static float backgroundColor[4];
    static const char* startupScript;
    static CommandProvider commandProvider;
    static Tcl_Interp* commandInterp;
};

// Evaluates a script in the program's interpreter and sets `result` to its
// string result (the error text on failure). On failure the GUI's
// "bgerror" runs after the result was taken and the answer is 1;
// otherwise 0.
int evalTclWithResult(const char* command, std::string& result);
// The same without the result text.
int evalTcl(const char* command);
// Flip and read the cursor mode of the program-wide screen cursor (off
// while there is none).
void toggleCursorMode();
bool isCursorMode();
// evalTcl for a command made of words, each one list element (no word is
// substituted or split, blanks and tabs stay as they are).
int evalTclWords(const std::vector<std::string>& words);
