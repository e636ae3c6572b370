// The program's main Tcl command `tq` (package Tq 1.0): the object it is
// registered with and its dispatcher. The name lookups its sub-commands
// share are in engine/scene/AddressLookup.h, the settings they change in
// engine/base/ProgramWide.h.
#pragma once

struct Tcl_Interp;
class Object;
class Scene3D;
class Window3D;

class tqCommandInterface {
public:
    tqCommandInterface();

    // Adds an object to the scene; -1 for a null object or without a scene.
    int addObject(Object* object);

    // Provides package Tq 1.0 and creates the command `tq` in the
    // interpreter; 0 on success, 1 when the package could not be provided.
    int createCommand(Tcl_Interp* interpreter);

    // Makes the program's one command interface (once) and has the
    // windows' application initialisation create `tq` through it.
    static void install();

    // The `tq` command procedure: selects the sub-command handler by the
    // first argument.
    static int dispatch(void* clientData, Tcl_Interp* interpreter, int argc,
                        const char* argv[]);

    // The object id a word gives: a whole number of at least 0 in decimal
    // digits. Any other word (a label, an empty variable, a negative
    // number) names no object: false, with "Invalid object: " and the word
    // set when an interpreter is given.
    static bool objectId(Tcl_Interp* interp, const char* word, int& id);

    // Sub-command handlers: each takes the calling interpreter and the whole
    // command (argv[0] "tq", argv[1] the sub-command word) and answers a Tcl
    // code and its result through the interpreter.
    int PosableCommand(Tcl_Interp* interp, int argc, const char* argv[]);
    // The object and scene sub-commands (tqObjectCommand.cpp).
    int LoadObjectCommand(Tcl_Interp* interp, int argc, const char* argv[]);
    int NewObjectCommand(Tcl_Interp* interp, int argc, const char* argv[]);
    int SaveObjectCommand(Tcl_Interp* interp, int argc, const char* argv[]);
    int SaveEditedCommand(Tcl_Interp* interp, int argc, const char* argv[]);
    int HideObjectCommand(Tcl_Interp* interp, int argc, const char* argv[]);
    int ShowObjectCommand(Tcl_Interp* interp, int argc, const char* argv[]);
    int DeleteObjectCommand(Tcl_Interp* interp, int argc, const char* argv[]);
    int ExplainObjectCommand(Tcl_Interp* interp, int argc, const char* argv[]);
    int ReloadObjectCommand(Tcl_Interp* interp, int argc, const char* argv[]);
    int BuildSceneCommand(Tcl_Interp* interp, int argc, const char* argv[]);
    int SaveSceneCommand(Tcl_Interp* interp, int argc, const char* argv[]);
    int ClearSceneCommand(Tcl_Interp* interp, int argc, const char* argv[]);
    int GetObjectTypesCommand(Tcl_Interp* interp, int argc, const char* argv[]);
    int GetObjectExtensionsCommand(Tcl_Interp* interp, int argc, const char* argv[]);
    int GetObjExtCommand(Tcl_Interp* interp, int argc, const char* argv[]);
    int PostObjectMenuCommand(Tcl_Interp* interp, int argc, const char* argv[]);
    int HtmlInfoCommand(Tcl_Interp* interp, int argc, const char* argv[]);
    int WidgetsCommand(Tcl_Interp* interp, int argc, const char* argv[]);
    int MaxTransparencyLevelCommand(Tcl_Interp* interp, int argc, const char* argv[]);
    int ProjectionCommand(Tcl_Interp* interp, int argc, const char* argv[]);
    int AnimatorCommand(Tcl_Interp* interp, int argc, const char* argv[]);
    int AddressCommand(Tcl_Interp* interp, int argc, const char* argv[]);
    int EventCommand(Tcl_Interp* interp, int argc, const char* argv[]);
    int TimeCommand(Tcl_Interp* interp, int argc, const char* argv[]);

    int PingCommand(Tcl_Interp* interp, int argc, const char* argv[]);
    int TellObjectCommand(Tcl_Interp* interp, int argc, const char* argv[]);
    int TellSelectedObjectCommand(Tcl_Interp* interp, int argc, const char* argv[]);
    int SetTransparentBlendThresholdCommand(Tcl_Interp* interp, int argc, const char* argv[]);
    int SetGlobalWindowContextCommand(Tcl_Interp* interp, int argc, const char* argv[]);
    int ZelkBaseColorCommand(Tcl_Interp* interp, int argc, const char* argv[]);
    int ClutEditorFontCommand(Tcl_Interp* interp, int argc, const char* argv[]);
    int DefaultTidesCommand(Tcl_Interp* interp, int argc, const char* argv[]);
    int ExitCommand(Tcl_Interp* interp, int argc, const char* argv[]);
    int LogCommand(Tcl_Interp* interp, int argc, const char* argv[]);

private:
    // Answers an error for a sub-command whose family is not part of this
    // build.
    int notAvailable(Tcl_Interp* interp, const char* word);
};

// The one command interface, made by the program entry.
extern tqCommandInterface* commandInterface;
