#include "engine/view/ToglWindow.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <vector>

#include "engine/events/CategoryNodes.h"
#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/base/GlutOnDemand.h"
#include "engine/view/QNV_Cursor.h"
#include "engine/events/InputMediator.h"
#include "engine/base/ProgramWide.h"
#include "engine/view/SessionRecorder.h"
#include "engine/view/ViewManager.h"
#include "engine/base/StartupScripts.h"
#include "engine/base/TclWordList.h"
#include "engine/view/WindowInput.h"
#include "kelp/Selection.h"
#include "relationships/RelationshipManager.h"
#include "utilities/DottedAddress.h"

// After the engine's headers: X11's macros (Button1 ...) would clash.
// GLEW before anything that includes gl.h.
#include <GL/glew.h>
#include <togl.h>
#include <GL/freeglut.h>
#include <GL/glx.h>

ToglWindow* ToglWindow::pendingWindow = nullptr;
bool ToglWindow::interpreterCreated = false;
ToglWindow::CommandProvider ToglWindow::commandProvider = nullptr;
Tcl_Interp* ToglWindow::commandInterp = nullptr;
Tcl_Interp* ToglWindow::mainInterp = nullptr;
bool ToglWindow::makeCurrentResult = false;
ToglWindow* ToglWindow::retrievedWindow = nullptr;
float ToglWindow::backgroundColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
const char* ToglWindow::startupScript = "";

// The C callbacks through which Togl and Tcl reach the window objects.
struct ToglGlue {
    static int createCallback(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
    static ToglWindow* callbackWindow(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[],
                                      Togl** widget);
    static int displayCallback(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
    static int reshapeCallback(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
    static int destroyCallback(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
    static int widgetCommand(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
    static int commandCallback(Togl* widget, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
    static int stereoVisualAvailable(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
    static int toglFromWord(Tcl_Interp* interp, Tcl_Obj* word, Togl** widget);
    static void takeOverWidgetCommand(Tcl_Interp* interp, const char* path);
    static void linkStartupGlobals(Tcl_Interp* interp);
};

namespace {

int nextWindowTag = 1;

// Togl's own widget procedure; every word that is not one of ours goes
// back to it.
Tcl_ObjCmdProc* toglWidgetProc = nullptr;

std::vector<std::string>& subcommandNames() {
    static auto* names = new std::vector<std::string>;
    return *names;
}

// Widget path -> Togl, for widgets whose command we took over (Togl no
// longer recognises them then).
std::map<std::string, Togl*>& knownWidgets() {
    static auto* widgets = new std::map<std::string, Togl*>;
    return *widgets;
}

// Tk path -> the window that waits for the widget of that path.
std::map<std::string, ToglWindow*>& awaitedWidgets() {
    static auto* waiting = new std::map<std::string, ToglWindow*>;
    return *waiting;
}

// A linked string starts as an empty text owned by Tcl's allocator, so
// that Tcl shows it as "" (Tcl shows a null pointer as "NULL") and can
// free it when a script assigns a new value.
void ensureTclString(char*& value) {
    if (!value) {
        value = static_cast<char*>(ckalloc(1));
        value[0] = '\0';
    }
}

int wrongArgs(Tcl_Interp* interp, const char* usage) {
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, "wrong # args: should be \"", usage, "\"", nullptr);
    return TCL_ERROR;
}

bool rasterPositionValid() {
    GLboolean valid = GL_FALSE;
    glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    return valid == GL_TRUE;
}

// Height in pixels of the box drawn behind a text of the given font.
int boxHeight(int font) {
    switch (font) {
    case 2: return 19;  // 9 by 15
    case 3: return 17;  // 8 by 13
    case 4:             // Times Roman 10
    case 6: return 14;  // Helvetica 10
    case 5: return 28;  // Times Roman 24
    case 7: return 16;  // Helvetica 12
    case 8: return 22;  // Helvetica 18
    default: return 17;
    }
}

// The all-ones pattern of the text boxes.
const GLubyte* boxPattern() {
    static GLubyte pattern[16384];
    static bool filled = false;
    if (!filled) {
        std::memset(pattern, 0xFF, sizeof pattern);
        filled = true;
    }
    return pattern;
}

void drawCharacters(const char* text, void* font) {
    GlutOnDemand::ensureStarted();
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
        glutBitmapCharacter(font, *c);
}

// The text's box or outline, drawn after the text at the raster point
// (x, y, z) so that under a depth test it lies behind the text.
void drawDecoration(float x, float y, float z, const char* text, unsigned char style,
                    int font, int dx, int dy) {
    if (style == 0)
        return;
    glPushAttrib(GL_CURRENT_BIT);
    if (style == 2) {
        glColor4f(0.0f, 0.0f, 0.0f, 0.5f);
        glRasterPos3f(x, y, z);
        const int rows = boxHeight(font);
        int columns = ToglWindow::getBitmapStringWidth(text, font) + 1;
        // The pattern is finite: a box never reads past it.
        const int maxColumns = static_cast<int>(16384 / rows) * 8;
        if (columns > maxColumns)
            columns = maxColumns;
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
        glBitmap(columns, rows, static_cast<GLfloat>(-dx), static_cast<GLfloat>(-dy),
                 0.0f, 0.0f, boxPattern());
        glPopClientAttrib();
    } else {
        glColor3f(0.0f, 0.0f, 0.0f);
        const int offsets[4][2] = {{dx, dy}, {dx, dy + 2}, {dx + 2, dy}, {dx + 2, dy + 2}};
        for (const auto& offset : offsets) {
            glRasterPos3f(x, y, z);
            glBitmap(0, 0, 0.0f, 0.0f, static_cast<GLfloat>(offset[0]),
                     static_cast<GLfloat>(offset[1]), nullptr);
            drawCharacters(text, ToglWindow::fontHandle(font));
        }
    }
    glPopAttrib();
}

}  // namespace

// ---------------------------------------------------------------------------
// The window object

ToglWindow::ToglWindow(const std::string& name)
    : Interactor(name, 1), mediator(new InputMediator(name, 1)), tag(nextWindowTag++) {
    pendingWindow = this;
    mediator->push(this, -1);
    if (!name.empty() && getAddress())
        getAddress()->reparent(CategoryNodes::interactorWindow());
}

ToglWindow::~ToglWindow() {
    if (togl) {
        Togl_SetClientData(togl, nullptr);
        togl = nullptr;
    }
    if (pendingWindow == this)
        pendingWindow = nullptr;
    for (auto it = awaitedWidgets().begin(); it != awaitedWidgets().end();)
        it = it->second == this ? awaitedWidgets().erase(it) : std::next(it);
    if (retrievedWindow == this)
        retrievedWindow = nullptr;
    // The mediator may be offering an event right now (the window was
    // destroyed by one of its handlers): it goes when that dispatch ends.
    mediator->release();
}

int ToglWindow::HandleInput(int type, Event* event) {
    if (type & EventCode::User)
        return 0;
    if (type & EventCode::KeyDown) {
        if (event && event->data.asInt() == 's') {
            stereoflag = -stereoflag;
            Display();
        }
        return 1;
    }
    return 0;
}

void ToglWindow::Init(int argc, char** argv) {
    if (!interpreterCreated) {
        interpreterCreated = true;
        static char programName[] = "Tethyra";
        static char* fallback[] = {programName, nullptr};
        char** words = (argc > 0 && argv && argv[0]) ? argv : fallback;
        Tcl_FindExecutable(words[0]);
        Tcl_Interp* interp = Tcl_CreateInterp();
        // Only the program name reaches Tk; the program read its own
        // switches already. Tk_MainEx does not return.
        Tk_MainEx(1, words, &ToglWindow::appInit, interp);
        return;
    }
    if (togl)
        mainInterp = Togl_Interp(togl);
}

// Released rather than deleted: a script may destroy the widget from inside
// one of this window's own commands or dispatches.
void ToglWindow::toglDestroyed() { release(); }

void ToglWindow::Reshape(int newX, int newY, int newWidth, int newHeight) {
    if ((newWidth == 0 || newHeight == 0) && togl) {
        makeToglCurrent(togl);
        newWidth = Togl_Width(togl);
        newHeight = Togl_Height(togl);
    }
    // An empty or negative size would make every projection and pixel size
    // divide by it: the window keeps its last size instead.
    if (newWidth > 0 && newHeight > 0) {
        x = newX;
        y = newY;
        width = newWidth;
        height = newHeight;
    }
    glViewport(x, y, width, height);
}

void ToglWindow::attachTogl(Togl* widget) {
    Togl_MakeCurrent(widget);
    makeCurrentResult = glXGetCurrentContext() != nullptr;
    // Extensions load once the first context exists.
    static bool extensionsLoaded = false;
    if (makeCurrentResult && !extensionsLoaded) {
        extensionsLoaded = true;
        const GLenum status = glewInit();
        if (status != GLEW_OK)
            std::fprintf(stderr, "GLEW: %s\n",
                         reinterpret_cast<const char*>(glewGetErrorString(status)));
    }
    togl = widget;
    Togl_SetClientData(widget, this);
    Init(0, nullptr);
}

void ToglWindow::awaitWidget(const std::string& path) {
    withdrawPending(this);
    if (!togl)
        awaitedWidgets()[path] = this;
}

ToglWindow* ToglWindow::windowAwaiting(const std::string& path) {
    const auto found = awaitedWidgets().find(path);
    return found == awaitedWidgets().end() ? nullptr : found->second;
}

const char* ToglWindow::getIdent() const { return togl ? Togl_Ident(togl) : ""; }

Tcl_Interp* ToglWindow::getInterp() const { return togl ? Togl_Interp(togl) : mainInterp; }

bool ToglWindow::makeCurrent() {
    if (!togl || !isMainProcess())
        return false;
    makeToglCurrent(togl);
    return makeCurrentResult;
}

bool ToglWindow::isMainProcess() {
    return static_cast<int>(getpid()) == mainProcessId || getGuiMode() == 2;
}

void ToglWindow::setBackgroundColor(double red, double green, double blue) {
    backgroundColor[0] = static_cast<float>(red);
    backgroundColor[1] = static_cast<float>(green);
    backgroundColor[2] = static_cast<float>(blue);
    glClearColor(backgroundColor[0], backgroundColor[1], backgroundColor[2], 0.0f);
}

const float* ToglWindow::getBackgroundColor() { return backgroundColor; }

const char* ToglWindow::getAppdir() { return appdir ? appdir : ""; }

int ToglWindow::linkVar(const char* name, void* address, int type, bool appendToGlobals) {
    Tcl_Interp* interp = getInterp();
    if (!interp || !name)
        return 1;
    if (Tcl_LinkVar(interp, name, static_cast<char*>(address), type) != TCL_OK) {
        // Tcl_LinkVar leaves only its result: make it the error information.
        Tcl_AddErrorInfo(interp, "\n    (linking a program variable)");
        Tcl_EvalEx(interp, "puts \"$errorInfo\"", -1, TCL_EVAL_GLOBAL);
        return 1;
    }
    if (appendToGlobals)
        addGlobalVariable(interp, name);
    return 0;
}

bool ToglWindow::flagWord(Tcl_Interp* interp, const char* command, const char* word,
                          bool& value) {
    int read = 0;
    if (Tcl_GetBoolean(nullptr, word, &read) == TCL_OK) {
        value = read != 0;
        return true;
    }
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("%s: expected a boolean but got \"%s\"", command, word));
    return false;
}

void ToglWindow::addGlobalVariable(Tcl_Interp* interp, const char* name) {
    evalWordList(interp, {"lappend", "globalVariables", name});
}

int ToglWindow::updateLinkedVar(const char* name) {
    if (Tcl_Interp* interp = getInterp())
        Tcl_UpdateLinkedVar(interp, name);
    return 0;
}

int ToglWindow::warpPointer(int pointerX, int pointerY) {
    Tcl_Interp* interp = getInterp();
    if (!interp)
        return TCL_ERROR;
    Tcl_Obj* path = Tcl_GetVar2Ex(interp, "toglPath", getIdent(), TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
    if (!path)
        return TCL_ERROR;
    int length = 0;
    const char* pathText = Tcl_GetStringFromObj(path, &length);
    return evalWordList(interp, {"event", "generate", std::string(pathText, length), "<Motion>", "-warp", "1",
                                 "-x", std::to_string(pointerX), "-y", std::to_string(pointerY)});
}

int ToglWindow::postEvent(int type, Event* event) {
    return InputMediator::getInternal()->HandleInput(type, event);
}

// Window sub-commands: the base set. Input becomes event records offered
// to the `internal` mediator; the recording sub-commands belong to the
// session recorder.
int ToglWindow::Command(int argc, const char** argv) {
    Tcl_Interp* interp = getInterp();
    const char* word = argc > 1 ? argv[1] : "";
    Tcl_ResetResult(interp);
    if (std::strcmp(word, "idleCallBack") == 0) {
        // One frame of idle processing: beginIdle, held pose changes, the
        // idle event, endIdle. A handler may destroy this window meanwhile
        // (its widget is then gone, so nothing is redrawn).
        KeepAlive keep(this);
        Event* idle = new Event(this, EventCode::Idle);
        InputMediator* internal = InputMediator::getInternal();
        internal->trigger(BEGIN_IDLE_EVENT);
        // Pose changes held while no context could be made current reach
        // their couplings before anything reacts to the idle event.
        RelationshipManager::instance()->flushChanges();
        postEvent(EventCode::Idle, idle);
        delete idle;
        internal->trigger(END_IDLE_EVENT | EVENT_DATA_POINTER,
                          EventValue(static_cast<const void*>(interp)), EventValue(0));
        // No redisplay here: the idle event refines the picture, and a
        // window that wants a new frame draws it from there.
        return TCL_OK;
    }
    if (WindowInput::isInputSubcommand(word)) {
        // keyboard, motion, mouse: one event record on the input chain.
        WindowInput input;
        std::string error;
        if (!input.parse(argc, argv, error)) {
            Tcl_AppendResult(interp, error.c_str(), nullptr);
            return TCL_ERROR;
        }
        if (togl)
            makeToglCurrent(togl);
        Event* event = new Event(this, input.type);
        if (input.hasData)
            event->data = EventValue(input.data);
        event->modifier = EventValue(input.state);
        event->x = input.x;
        event->y = input.y;
        postEvent(input.type, event);
        delete event;
        return TCL_OK;
    }
    if (std::strncmp(word, "record", 6) == 0 &&
        (std::strcmp(word, "recordCommand") == 0 || std::strcmp(word, "recordTimestamp") == 0 ||
         std::strcmp(word, "recordBookmark") == 0 || std::strcmp(word, "recorder") == 0))
        return sessionRecorder->windowSubcommand(interp, argc, argv);
    if (std::strcmp(word, "bgcolor") == 0) {
        // bgcolor #rrggbb: the window's clear colour.
        if (argc < 3)
            return wrongArgs(interp, (std::string(argv[0]) + " bgcolor #rrggbb").c_str());
        const char* digits = argv[2][0] ? argv[2] + 1 : argv[2];
        char* end = nullptr;
        const unsigned long rgb = std::strtoul(digits, &end, 16);
        if (!*digits || *end || rgb > 0xFFFFFFul) {
            Tcl_AppendResult(interp, "bad colour \"", argv[2],
                             "\": should be # and six hexadecimal digits", nullptr);
            return TCL_ERROR;
        }
        makeCurrent();
        setBackgroundColor(((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                           (rgb & 0xFF) / 255.0);
        return TCL_OK;
    }
    if (std::strcmp(word, "setPointerForRetrieval") == 0) {
        retrievedWindow = this;
        return TCL_OK;
    }
    Tcl_AppendResult(interp, "Togl: Unknown option: ", word, "\n", argv[0],
                     " (an instance of class ", className(), ") does not support this option.",
                     nullptr);
    return TCL_ERROR;
}

// ---------------------------------------------------------------------------
// Class-wide operations

ToglWindow* ToglWindow::windowOf(Togl* widget) {
    return widget ? static_cast<ToglWindow*>(Togl_GetClientData(widget)) : nullptr;
}

void ToglWindow::makeToglCurrent(Togl* widget) {
    Togl_MakeCurrent(widget);
    makeCurrentResult = glXGetCurrentContext() != nullptr;
    // The pass that finds the place under a press, and a pick, hold their
    // own viewport until they end, whatever their drawing asks of the
    // window meanwhile (a buoy asks where the pointer is).
    if (ViewManager::inPixelPass() || kelp::Selection::drawing())
        return;
    if (ToglWindow* window = windowOf(widget))
        glViewport(window->x, window->y, window->width, window->height);
}

void ToglWindow::selectStartupScript(const char* script) { startupScript = script ? script : ""; }

void ToglWindow::registerSubcommand(const char* name) {
    if (!name || isSubcommand(name))
        return;
    subcommandNames().emplace_back(name);
}

bool ToglWindow::isSubcommand(const char* name) {
    for (const std::string& known : subcommandNames())
        if (known == name)
            return true;
    return false;
}

int ToglWindow::appInit(Tcl_Interp* interp) {
    interpreterCreated = true;
    mainInterp = interp;
    if (Tcl_Init(interp) == TCL_ERROR)
        return TCL_ERROR;
    if (Tk_Init(interp) == TCL_ERROR)
        return TCL_ERROR;
    if (Togl_Init(interp) == TCL_ERROR)
        return TCL_ERROR;
    if (!Tcl_PkgRequire(interp, "Tktable", nullptr, 0))
        return TCL_ERROR;

    if (!commandProvider || commandProvider(interp) != 0)
        return TCL_ERROR;
    if (!EventType::getNotifyInterpreter())
        EventType::setNotifyInterpreter(interp);

    // Togl's default callbacks: Tcl commands made the defaults of every
    // Togl widget through the option database.
    Tcl_CreateObjCommand(interp, "::ToglWindow::create", &ToglGlue::createCallback, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "::ToglWindow::display", &ToglGlue::displayCallback, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "::ToglWindow::reshape", &ToglGlue::reshapeCallback, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "::ToglWindow::destroy", &ToglGlue::destroyCallback, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "stereoVisualAvailable", &ToglGlue::stereoVisualAvailable, nullptr, nullptr);
    Tk_Window mainTkWindow = Tk_MainWindow(interp);
    Tk_AddOption(mainTkWindow, "*Togl.createCommand", "::ToglWindow::create", TK_WIDGET_DEFAULT_PRIO);
    Tk_AddOption(mainTkWindow, "*Togl.destroyCommand", "::ToglWindow::destroy", TK_WIDGET_DEFAULT_PRIO);
    Tk_AddOption(mainTkWindow, "*Togl.displayCommand", "::ToglWindow::display", TK_WIDGET_DEFAULT_PRIO);
    Tk_AddOption(mainTkWindow, "*Togl.reshapeCommand", "::ToglWindow::reshape", TK_WIDGET_DEFAULT_PRIO);

    for (const char* name : {"keyboard", "mouse", "motion", "idleCallBack", "bgcolor",
                             "setPointerForRetrieval", "recordCommand", "recordTimestamp",
                             "recorder", "recordBookmark", "caption"})
        registerSubcommand(name);

    ToglGlue::linkStartupGlobals(interp);

    Tcl_SetVar2(interp, "tcl_rcFileName", nullptr, "./visualizer.tcl", TCL_GLOBAL_ONLY);
    // The start-up script reports its own configuration errors; anything
    // else that fails in it is shown here and start-up goes on.
    if (Tcl_EvalEx(interp, startupScript, -1, TCL_EVAL_GLOBAL) == TCL_ERROR)
        Tcl_EvalEx(interp, "puts stderr $errorInfo", -1, TCL_EVAL_GLOBAL);
    Tcl_ResetResult(interp);

    if (pendingWindow)
        pendingWindow->appInitialized(interp);
    return TCL_OK;
}

void ToglGlue::linkStartupGlobals(Tcl_Interp* interp) {
    ensureTclString(datadir);
    ensureTclString(appdir);
    ensureTclString(masterAddress);
    ensureTclString(headTrackerDevice);
    // Network services listen on the loopback interface and follow only
    // a master on this machine unless the configuration says otherwise.
    for (char** address : {&ioAddress, &slaveAddress, &slaveMaster, &streamAddress})
        if (!*address) {
            static const char loopback[] = "127.0.0.1";
            *address = static_cast<char*>(ckalloc(sizeof loopback));
            std::memcpy(*address, loopback, sizeof loopback);
        }
    struct Link {
        const char* name;
        void* address;
        int type;
    };
    const Link links[] = {
        {"fishtankVRflag", &fishtankVRflag, TCL_LINK_INT},
        {"headtrackingflag", &headtrackingflag, TCL_LINK_INT},
        {"stereoflag", &stereoflag, TCL_LINK_INT},
        {"ssstereoflag", &ssstereoflag, TCL_LINK_INT},
        {"dominantEye", &dominantEye, TCL_LINK_INT},
        {"oneEyedFlag", &oneEyedFlag, TCL_LINK_INT},
        {"datadir", &datadir, TCL_LINK_STRING},
        {"appdir", &appdir, TCL_LINK_STRING},
        {"masterPort", &masterPort, TCL_LINK_INT},
        {"masterAddress", &masterAddress, TCL_LINK_STRING},
        {"slavePort", &slavePort, TCL_LINK_INT},
        {"ioPort", &ioPort, TCL_LINK_INT},
        {"screenWidth_pix", &screenWidth_pix, TCL_LINK_INT},
        {"screenHeight_pix", &screenHeight_pix, TCL_LINK_INT},
        {"screenLeft", &screenLeft, TCL_LINK_DOUBLE},
        {"screenRight", &screenRight, TCL_LINK_DOUBLE},
        {"screenTop", &screenTop, TCL_LINK_DOUBLE},
        {"screenBottom", &screenBottom, TCL_LINK_DOUBLE},
        {"eyeX", &eyeX, TCL_LINK_DOUBLE},
        {"eyeY", &eyeY, TCL_LINK_DOUBLE},
        {"eyeZ", &eyeZ, TCL_LINK_DOUBLE},
        {"mainRight", &mainRight, TCL_LINK_INT},
        {"disableRTVideo", &disableRTVideo, TCL_LINK_INT},
        {"ioAddress", &ioAddress, TCL_LINK_STRING},
        {"slaveAddress", &slaveAddress, TCL_LINK_STRING},
        {"slaveMaster", &slaveMaster, TCL_LINK_STRING},
        {"liveHistoryMax", &liveHistoryMax, TCL_LINK_INT},
        {"headTrackerDevice", &headTrackerDevice, TCL_LINK_STRING},
        {"streamAddress", &streamAddress, TCL_LINK_STRING},
        {"streamHistoryMax", &streamHistoryMax, TCL_LINK_INT},
    };
    // Failures are ignored: a variable that cannot be linked keeps its
    // program value.
    for (const Link& link : links)
        Tcl_LinkVar(interp, link.name, static_cast<char*>(link.address), link.type);
}

// ---------------------------------------------------------------------------
// Togl callbacks

int ToglGlue::toglFromWord(Tcl_Interp* interp, Tcl_Obj* word, Togl** widget) {
    const auto known = knownWidgets().find(Tcl_GetString(word));
    Tcl_CmdInfo info;
    if (known != knownWidgets().end() &&
        Tcl_GetCommandInfo(interp, Tcl_GetString(word), &info) && info.objProc == &widgetCommand &&
        info.objClientData == known->second) {
        *widget = known->second;
        return TCL_OK;
    }
    return Togl_GetToglFromObj(interp, word, widget);
}

// Routes our window sub-commands to the window and everything else to
// Togl, keeping the Togl pointer as the command's client data.
void ToglGlue::takeOverWidgetCommand(Tcl_Interp* interp, const char* path) {
    Tcl_CmdInfo info;
    if (!Tcl_GetCommandInfo(interp, path, &info) || info.objProc == &widgetCommand)
        return;
    if (!toglWidgetProc)
        toglWidgetProc = info.objProc;
    if (info.objProc != toglWidgetProc)
        return;
    info.objProc = &widgetCommand;
    Tcl_SetCommandInfo(interp, path, &info);
}

int ToglGlue::createCallback(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2)
        return wrongArgs(interp, "::ToglWindow::create togl");
    Togl* widget = nullptr;
    if (toglFromWord(interp, objv[1], &widget) != TCL_OK)
        return TCL_ERROR;
    const char* path = Tcl_GetString(objv[1]);
    takeOverWidgetCommand(interp, path);
    knownWidgets()[path] = widget;
    // A window waiting for this very path takes it; otherwise the pending
    // window does. Either is cleared before its second pass, which may
    // itself construct further windows that wait for their widgets.
    const auto awaited = awaitedWidgets().find(path);
    if (awaited != awaitedWidgets().end()) {
        ToglWindow* window = awaited->second;
        awaitedWidgets().erase(awaited);
        if (!ToglWindow::windowOf(widget) && !window->togl)
            window->attachTogl(widget);
    } else if (ToglWindow* window = ToglWindow::pendingWindow) {
        if (!ToglWindow::windowOf(widget)) {
            ToglWindow::pendingWindow = nullptr;
            window->attachTogl(widget);
        }
    }
    return TCL_OK;
}

// The window object behind the widget that a callback names, or null for a
// widget without one (callbacks then do nothing).
ToglWindow* ToglGlue::callbackWindow(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[],
                                     Togl** widget) {
    if (objc != 2 || toglFromWord(interp, objv[1], widget) != TCL_OK)
        return nullptr;
    return ToglWindow::windowOf(*widget);
}

int ToglGlue::displayCallback(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    Togl* widget = nullptr;
    if (ToglWindow* window = callbackWindow(interp, objc, objv, &widget)) {
        Mortal::KeepAlive keep(window);
        window->Display();
    }
    return TCL_OK;
}

int ToglGlue::reshapeCallback(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    Togl* widget = nullptr;
    if (ToglWindow* window = callbackWindow(interp, objc, objv, &widget)) {
        Mortal::KeepAlive keep(window);
        window->Reshape(0, 0, 0, 0);
    }
    return TCL_OK;
}

int ToglGlue::destroyCallback(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    Togl* widget = nullptr;
    ToglWindow* window = callbackWindow(interp, objc, objv, &widget);
    if (widget)
        knownWidgets().erase(Tcl_GetString(objv[1]));
    if (window) {
        // Togl destroys the widget's context after this callback. What the
        // window still has to do in it is done now, and the context is
        // left current nowhere: a context destroyed while current lives on
        // half-gone, and the next window made current after it (or a GL
        // call meanwhile) meets an X error that ends the program. The
        // context current before comes back when it was another's.
        Display* display = glXGetCurrentDisplay();
        const GLXContext before = glXGetCurrentContext();
        const GLXDrawable drawBefore = glXGetCurrentDrawable();
        const GLXDrawable readBefore = glXGetCurrentReadDrawable();
        ToglWindow::makeToglCurrent(widget);
        const GLXContext own = glXGetCurrentContext();
        {
            Mortal::KeepAlive keep(window);
            window->toglClosing();
        }
        Togl_SetClientData(widget, nullptr);
        window->togl = nullptr;
        if (before && before != own)
            glXMakeContextCurrent(display, drawBefore, readBefore, before);
        else if (own)
            glXMakeCurrent(glXGetCurrentDisplay(), None, nullptr);
        ToglWindow::makeCurrentResult = glXGetCurrentContext() != nullptr;
        window->toglDestroyed();
    }
    return TCL_OK;
}

int ToglGlue::widgetCommand(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc >= 2 && ToglWindow::isSubcommand(Tcl_GetString(objv[1])))
        return commandCallback(static_cast<Togl*>(data), interp, objc, objv);
    // Togl's photo reads the front buffer of whatever context is current
    // (another window's, after it drew): this widget's is made current.
    if (objc >= 2 && std::strcmp(Tcl_GetString(objv[1]), "takephoto") == 0)
        ToglWindow::makeToglCurrent(static_cast<Togl*>(data));
    return toglWidgetProc(data, interp, objc, objv);
}

// A window sub-command: the widget's window answers it.
int ToglGlue::commandCallback(Togl* widget, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    ToglWindow* window = ToglWindow::windowOf(widget);
    if (!window) {
        Tcl_ResetResult(interp);
        Tcl_AppendResult(interp, "Togl: Non-C++ widget ", Tcl_GetString(objv[0]), " used with\n",
                         "a C++-only subcommand", nullptr);
        return TCL_ERROR;
    }
    std::vector<const char*> argv(static_cast<size_t>(objc) + 1, nullptr);
    for (int i = 0; i < objc; ++i)
        argv[static_cast<size_t>(i)] = Tcl_GetString(objv[i]);
    // While a session records, the line is logged before it runs.
    sessionRecorder->recordWindowCommand(objc, argv.data());
    // Any sub-command may run scripts that destroy the widget and so the
    // window: it stays in memory until the sub-command has returned.
    Mortal::KeepAlive keep(window);
    return window->Command(objc, argv.data());
}

// Answers 1 when the display offers a double-buffered stereo visual, so
// that the GUI asks Togl for stereo only where it can be had.
int ToglGlue::stereoVisualAvailable(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 1)
        return wrongArgs(interp, "stereoVisualAvailable");
    Tk_Window main = Tk_MainWindow(interp);
    int available = 0;
    if (main) {
        int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 1, GLX_STEREO, 0};
        if (XVisualInfo* visual = glXChooseVisual(Tk_Display(main), Tk_ScreenNumber(main), attributes)) {
            available = 1;
            XFree(visual);
        }
    }
    Tcl_SetObjResult(interp, Tcl_NewBooleanObj(available));
    return TCL_OK;
}

// ---------------------------------------------------------------------------
// Tcl evaluation

int evalTclWithResult(const char* command, std::string& result) {
    Tcl_Interp* interp = ToglWindow::getMainInterp();
    if (!interp) {
        result = "no Tcl interpreter";
        return 1;
    }
    const int code = Tcl_EvalEx(interp, command, -1, 0);
    result = Tcl_GetStringResult(interp);
    if (code != TCL_OK) {
        Tcl_EvalEx(interp, "bgerror", -1, TCL_EVAL_GLOBAL);
        return 1;
    }
    return 0;
}

int evalTcl(const char* command) {
    std::string ignored;
    return evalTclWithResult(command, ignored);
}

int evalTclWords(const std::vector<std::string>& words) {
    Tcl_Interp* interp = ToglWindow::getMainInterp();
    if (!interp)
        return 1;
    if (evalWordList(interp, words) != TCL_OK) {
        Tcl_EvalEx(interp, "bgerror", -1, TCL_EVAL_GLOBAL);
        return 1;
    }
    return 0;
}

void toggleCursorMode() {
    if (QNV_Cursor* cursor = QNV_Cursor::instance())
        cursor->toggleCursorMode();
}

bool isCursorMode() {
    QNV_Cursor* cursor = QNV_Cursor::instance();
    return cursor && cursor->isCursorMode();
}

// ---------------------------------------------------------------------------
// String drawing

void* ToglWindow::fontHandle(int font) {
    switch (font) {
    case 2: return GLUT_BITMAP_9_BY_15;
    case 3: return GLUT_BITMAP_8_BY_13;
    case 4: return GLUT_BITMAP_TIMES_ROMAN_10;
    case 5: return GLUT_BITMAP_TIMES_ROMAN_24;
    case 6: return GLUT_BITMAP_HELVETICA_10;
    case 7: return GLUT_BITMAP_HELVETICA_12;
    case 8: return GLUT_BITMAP_HELVETICA_18;
    default: return GLUT_BITMAP_8_BY_13;  // the stroke numbers and unknown ones
    }
}

void* ToglWindow::strokeFontHandle(int font) {
    return font == 1 ? GLUT_STROKE_MONO_ROMAN : GLUT_STROKE_ROMAN;
}

int ToglWindow::getBitmapStringWidth(const char* text, int font) {
    if (!text)
        return 0;
    void* handle = fontHandle(font);
    GlutOnDemand::ensureStarted();
    int total = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
        total += glutBitmapWidth(handle, *c);
    return total;
}

namespace {
// Overlay text is placed in normalised device coordinates: both matrices
// become identities until endOverlayRaster pops them.
void pushIdentityMatrices() {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}
}  // namespace

bool ToglWindow::beginOverlayRaster(float& px, float& py, float& pz) {
    glRasterPos3f(px, py, pz);
    if (!rasterPositionValid())
        return false;
    GLfloat window[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, window);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    pushIdentityMatrices();
    const float viewportWidth = viewport[2] > 0 ? static_cast<float>(viewport[2]) : 1.0f;
    const float viewportHeight = viewport[3] > 0 ? static_cast<float>(viewport[3]) : 1.0f;
    px = 2.0f * (window[0] - static_cast<float>(viewport[0])) / viewportWidth - 1.0f;
    py = 2.0f * (window[1] - static_cast<float>(viewport[1])) / viewportHeight - 1.0f;
    pz = -1.0f;
    glRasterPos3f(px, py, pz);
    // The front of the view is no place of the scene: the pass that finds
    // the place under a press notes the point the overlay marks.
    if (ViewManager::inPixelPass())
        beginPixelOverlay(window[2]);
    return true;
}

bool ToglWindow::beginScreenRaster(float px, float py) {
    pushIdentityMatrices();
    glRasterPos3f(px, py, -1.0f);
    return rasterPositionValid();
}

void ToglWindow::endOverlayRaster() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    if (overlayQueryOpen) {
        glEndQuery(GL_SAMPLES_PASSED);
        overlayQueryOpen = false;
    }
}

namespace {

// The overlays of the pass that finds the place under a press, in the
// order drawn: each one's query of the pixels it drew, and the depth of
// the point it marks.
std::vector<std::pair<GLuint, double>>& pixelOverlays() {
    static std::vector<std::pair<GLuint, double>> overlays;
    return overlays;
}

}  // namespace

bool ToglWindow::overlayQueryOpen = false;

void ToglWindow::beginPixelOverlay(double markedDepth) {
    if (overlayQueryOpen || !glGenQueries || !glBeginQuery || !glEndQuery)
        return;
    GLuint query = 0;
    glGenQueries(1, &query);
    if (!query)
        return;
    pixelOverlays().emplace_back(query, markedDepth);
    glBeginQuery(GL_SAMPLES_PASSED, query);
    overlayQueryOpen = true;
}

double ToglWindow::endPixelOverlays(double depth) {
    if (overlayQueryOpen) {
        glEndQuery(GL_SAMPLES_PASSED);
        overlayQueryOpen = false;
    }
    std::vector<std::pair<GLuint, double>>& overlays = pixelOverlays();
    // An overlay lies at the front: the first to reach the pixel holds it
    // against the rest, as in the frame.
    bool found = !(depth <= 0.0);
    if (!glGetQueryObjectuiv || !glDeleteQueries)
        overlays.clear();
    for (const auto& [query, marked] : overlays) {
        if (!found) {
            GLuint samples = 0;
            glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
            if (samples > 0) {
                depth = marked;
                found = true;
            }
        }
        glDeleteQueries(1, &query);
    }
    overlays.clear();
    return depth;
}

bool ToglWindow::drawString(float px, float py, float pz, const char* text, unsigned char style,
                            int font, int dx, int dy, bool overlay) {
    if (!text || !*text)
        return false;
    // A text names a place and is none: a press reads through it.
    if (ViewManager::inPixelPass())
        return true;
    if (overlay) {
        if (!beginOverlayRaster(px, py, pz))
            return false;
    } else {
        glRasterPos3f(px, py, pz);
        if (!rasterPositionValid())
            return false;
    }
    if (style != 0)
        glBitmap(0, 0, 0.0f, 0.0f, static_cast<GLfloat>(dx + 1), static_cast<GLfloat>(dy + 1), nullptr);
    else if (dx != 0 || dy != 0)
        glBitmap(0, 0, 0.0f, 0.0f, static_cast<GLfloat>(dx), static_cast<GLfloat>(dy), nullptr);
    drawCharacters(text, fontHandle(font));
    drawDecoration(px, py, pz, text, style, font, dx, dy);
    if (overlay)
        endOverlayRaster();
    return true;
}

bool ToglWindow::drawScreenString(float px, float py, const char* text, unsigned char style, int font) {
    if (!text || !*text)
        return false;
    if (ViewManager::inPixelPass())
        return true;
    if (!beginScreenRaster(px, py)) {
        endOverlayRaster();
        return false;
    }
    if (style != 0)
        glBitmap(0, 0, 0.0f, 0.0f, 1.0f, 1.0f, nullptr);
    drawCharacters(text, fontHandle(font));
    drawDecoration(px, py, -1.0f, text, style, font, 0, 0);
    endOverlayRaster();
    return true;
}

void ToglWindow::drawStrokeString(float px, float py, float pz, const char* text, int, float angle) {
    if (!text)
        return;
    glPushMatrix();
    glScalef(0.15f, 0.15f, -0.15f);
    glDisable(GL_LINE_SMOOTH);
    glLineWidth(1.0f);
    glTranslatef(px / 0.15f, py / 0.15f, pz / 0.15f);
    glRotatef(-angle, 1.0f, 0.0f, 0.0f);
    GlutOnDemand::ensureStarted();
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
        glutStrokeCharacter(GLUT_STROKE_ROMAN, *c);
    glPopMatrix();
}

Tcl_Interp* ToglWindow::getGuiInterp() {
    return mainInterp ? mainInterp : commandInterp;
}
