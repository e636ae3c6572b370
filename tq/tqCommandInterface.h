// The program's main Tcl command `tq` (package Tq 1.0): the object it is
// registered with, its dispatcher, the name lookups that every sub-command
// shares, and the few process-wide settings that scripts change through it.
#pragma once

struct Tcl_Interp;
class Addressable;
class DottedAddress;
class DynamicTides;
class Interactor;
class Object;
class PosableStateBase;
class Scene3D;
class Window3D;

// The interpreter `tq` was created in; handlers write their results here.
extern Tcl_Interp* interp;
// Raised by `tq exit`; the main window's next high-resolution pass ends
// the process.
extern unsigned char exitRequested;
// The program-wide default tide object (not owned), or null.
extern DynamicTides* defaultTides;
// Base colour (red, green, blue, alpha) with which terrain grids are drawn.
extern float zelkBaseColor[4];
// GLUT bitmap-font number of the colour-table editors' labels.
extern long clutEditorFont;

class tqCommandInterface {
public:
    tqCommandInterface();

    void setScene(Scene3D* newScene) { scene = newScene; }
    Scene3D* getScene() { return scene; }
    // Adds an object to the scene; -1 for a null object or without a scene.
    int addObject(Object* object);

    // Provides package Tq 1.0 and creates the command `tq` in the
    // interpreter; 0 on success, 1 when the package could not be provided.
    int createCommand(Tcl_Interp* interpreter);

    // The `tq` command procedure: selects the sub-command handler by the
    // first argument.
    static int dispatch(void* clientData, Tcl_Interp* interpreter, int argc,
                        const char* argv[]);

    // Sub-command handlers: each takes the whole command (argv[0] "tq",
    // argv[1] the sub-command word) and answers a Tcl code through `interp`.
    int PosableCommand(int argc, const char* argv[]);
    int ObjectCommand(int argc, const char* argv[]);
    int ProjectionCommand(int argc, const char* argv[]);
    int AnimatorCommand(int argc, const char* argv[]);
    int AddressCommand(int argc, const char* argv[]);
    int EventCommand(int argc, const char* argv[]);
    int TimeCommand(int argc, const char* argv[]);

    int PingCommand(int argc, const char* argv[]);
    int TellObjectCommand(int argc, const char* argv[]);
    int TellSelectedObjectCommand(int argc, const char* argv[]);
    int SetTransparentBlendThresholdCommand(int argc, const char* argv[]);
    int SetGlobalWindowContextCommand(int argc, const char* argv[]);
    int ZelkBaseColorCommand(int argc, const char* argv[]);
    int ClutEditorFontCommand(int argc, const char* argv[]);
    int DefaultTidesCommand(int argc, const char* argv[]);
    int ExitCommand(int argc, const char* argv[]);
    int LogCommand(int argc, const char* argv[]);

private:
    // Answers an error for a sub-command whose family is not part of this
    // build.
    int notAvailable(const char* word);
    // The scene whose objects `tq tellObject` finds by id: the main
    // window's scene, or this interface's own before the main window exists.
    Scene3D* objectScene();

    Scene3D* scene;
};

// Name lookups shared by every handler. Names are dotted addresses: a
// leading "." looks up from the root, anything else relative to the given
// category node. Each answers 0 when the name was resolved and otherwise
// 1 with its message appended to `interp`'s result.

// Resolves the name relative to `relative`, then to `second` when given.
// An empty name fails without a message; with `report` clear (or without
// an interpreter) every failure is silent.
int lookupAddress(const char* name, DottedAddress* relative, Addressable*& item,
                  DottedAddress* second = nullptr, bool report = true);
// The item must be a posable state; with `report` clear, any other item
// answers 0 with a null posable.
int lookupPosable(const char* name, Addressable*& item, PosableStateBase*& posable,
                  bool report, DottedAddress* relative);
// A window named by its view pose below "Posable.Window".
int lookupWindow(const char* name, Addressable*& item, Window3D*& window, bool report);
// A scene object named by its pose below "Posable.Object", then "Posable".
int lookupObject(const char* name, Addressable*& item, Object*& object, bool report);
// The event code of a built-in event name (through `parser`, or the main
// window without one) or of a user event type below "Event"; 7 names no
// event.
int lookupEvent(const char* name, Interactor* parser = nullptr);

// Sets `interp`'s result to the list of the node's children's names, in
// child order: full dotted addresses, or addresses relative to the node.
int listAddressChildren(DottedAddress* node, bool fullNames);

void requestExit();
DynamicTides* getDefaultTides();
void setDefaultTides(DynamicTides* tides);
