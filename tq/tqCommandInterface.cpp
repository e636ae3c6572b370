#include "tq/tqCommandInterface.h"

#include <tcl.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/events/CategoryNodes.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/events/Interactor.h"
#include "engine/scene/Object.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/base/ProgramWide.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "main/MainWindow.h"
#include "objects/DynamicTides.h"
#include "textures/TextureMap.h"
#include "utilities/Addressable.h"
#include "utilities/DottedAddress.h"
#include "utilities/Mortal.h"

Tcl_Interp* interp = nullptr;
unsigned char exitRequested = 0;
DynamicTides* defaultTides = nullptr;
float zelkBaseColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
long clutEditorFont = 7;

namespace {

// The sub-commands that `tq` lists when it is called wrongly.
const char* const optionList =
    "  posable         animator        address       \n"
    "  newobject       loadobject      saveobject      saveEdited    \n"
    "  hideobject      showobject      deleteobject    reloadobject  \n"
    "  tellObject      tellSelectedObject              explainobject \n"
    "  buildscene      clearScene      getobjext     \n"
    "  projection      time            event           widgets       \n"
    "  defaultTides    getObjectTypes  getObjectExtensions           \n"
    "  setTransparentBlendThreshold    maxTransparencyLevel          \n"
    "  setGlobalWindowContext          zelkBaseColor \n"
    "  ping            defaultTides  \n";

using Handler = int (tqCommandInterface::*)(int, const char*[]);

struct SubCommand {
    const char* word;
    Handler handler;
};

// Sub-commands in the order in which the first word is compared with them.
const SubCommand subCommands[] = {
    {"posable", &tqCommandInterface::PosableCommand},
    {"explainobject", &tqCommandInterface::ObjectCommand},
    {"hideobject", &tqCommandInterface::ObjectCommand},
    {"showobject", &tqCommandInterface::ObjectCommand},
    {"loadobject", &tqCommandInterface::ObjectCommand},
    {"newobject", &tqCommandInterface::ObjectCommand},
    {"saveobject", &tqCommandInterface::ObjectCommand},
    {"saveEdited", &tqCommandInterface::ObjectCommand},
    {"deleteobject", &tqCommandInterface::ObjectCommand},
    {"reloadobject", &tqCommandInterface::ObjectCommand},
    {"buildscene", &tqCommandInterface::ObjectCommand},
    {"savescene", &tqCommandInterface::ObjectCommand},
    {"clearScene", &tqCommandInterface::ObjectCommand},
    {"ping", &tqCommandInterface::PingCommand},
    {"getObjectTypes", &tqCommandInterface::ObjectCommand},
    {"getObjectExtensions", &tqCommandInterface::ObjectCommand},
    {"getobjext", &tqCommandInterface::ObjectCommand},
    {"postobjectmenu", &tqCommandInterface::ObjectCommand},
    {"projection", &tqCommandInterface::ProjectionCommand},
    {"animator", &tqCommandInterface::AnimatorCommand},
    {"tellObject", &tqCommandInterface::TellObjectCommand},
    {"tellSelectedObject", &tqCommandInterface::TellSelectedObjectCommand},
    {"address", &tqCommandInterface::AddressCommand},
    {"event", &tqCommandInterface::EventCommand},
    {"widgets", &tqCommandInterface::ObjectCommand},
    {"setTransparentBlendThreshold",
     &tqCommandInterface::SetTransparentBlendThresholdCommand},
    {"time", &tqCommandInterface::TimeCommand},
    {"htmlInfo", &tqCommandInterface::ObjectCommand},
    {"maxTransparencyLevel", &tqCommandInterface::ObjectCommand},
    {"setGlobalWindowContext", &tqCommandInterface::SetGlobalWindowContextCommand},
    {"zelkBaseColor", &tqCommandInterface::ZelkBaseColorCommand},
    {"clutEditorFont", &tqCommandInterface::ClutEditorFontCommand},
    {"defaultTides", &tqCommandInterface::DefaultTidesCommand},
    {"exit", &tqCommandInterface::ExitCommand},
    {"log", &tqCommandInterface::LogCommand},
};

// Reads a number the way the command words always have been read: leading
// digits count, anything else reads as 0; out-of-range values saturate.
int leadingInt(const char* text) {
    long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

long leadingLong(const char* text) { return std::strtol(text, nullptr, 10); }

std::string printed(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(&text[0], text.size() + 1, format, again);
    va_end(again);
    return text;
}

void setResult(const std::string& text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.data(), static_cast<int>(text.size())));
}

// A lookup's message; nothing without an interpreter to take it.
void appendMessage(const char* message, const char* name) {
    if (interp) Tcl_AppendResult(interp, message, name, nullptr);
}

// While a `tq` command runs, its handlers and the lookups answer into the
// interpreter that called it.
class AnsweringInterp {
public:
    explicit AnsweringInterp(Tcl_Interp* caller) : saved(interp) { interp = caller; }
    ~AnsweringInterp() { interp = saved; }
    AnsweringInterp(const AnsweringInterp&) = delete;
    AnsweringInterp& operator=(const AnsweringInterp&) = delete;

private:
    Tcl_Interp* saved;
};

}  // namespace

tqCommandInterface::tqCommandInterface() : scene(nullptr) {}

int tqCommandInterface::addObject(Object* object) {
    if (!scene) return -1;
    return scene->AddObject(object, interp);
}

int tqCommandInterface::createCommand(Tcl_Interp* interpreter) {
    interp = interpreter;
    if (Tcl_PkgProvide(interpreter, "Tq", "1.0") != TCL_OK) return 1;
    Tcl_CreateCommand(interpreter, "tq", &tqCommandInterface::dispatch, this, nullptr);
    return 0;
}

// tq <sub-command> <arguments...>: runs the sub-command and answers its
// code and result; a missing or unknown sub-command lists the valid ones.
int tqCommandInterface::dispatch(void* clientData, Tcl_Interp* interpreter, int argc,
                                 const char* argv[]) {
    AnsweringInterp answering(interpreter);
    auto* self = static_cast<tqCommandInterface*>(clientData);
    if (argc < 2) {
        Tcl_AppendResult(interp, "valid options are as follows:\n", optionList, nullptr);
        return TCL_ERROR;
    }
    for (const SubCommand& sub : subCommands) {
        if (std::strcmp(argv[1], sub.word) == 0) return (self->*sub.handler)(argc, argv);
    }
    Tcl_AppendResult(interp, "tq: Unknown option: ", argv[1], ".\n",
                     "valid options are as follows:\n", optionList, nullptr);
    return TCL_ERROR;
}

int tqCommandInterface::notAvailable(const char* word) {
    Tcl_AppendResult(interp, "tq ", word, ": not available in this build", nullptr);
    return TCL_ERROR;
}

// tq ping: answers "pong".
int tqCommandInterface::PingCommand(int argc, const char* argv[]) {
    setResult("pong");
    return TCL_OK;
}

Scene3D* tqCommandInterface::objectScene() {
    if (mainWindow && mainWindow->getScene()) return mainWindow->getScene();
    return scene;
}

// tq tellObject <name or id> <words...>: tells the scene object with that
// id, or else the thing at that address, the remaining words; answers
// what it answers.
int tqCommandInterface::TellObjectCommand(int argc, const char* argv[]) {
    if (argc < 3) {
        Tcl_AppendResult(interp, "Invalid object: ", nullptr);
        return TCL_ERROR;
    }
    const char* name = argv[2];
    int id = leadingInt(name);
    Scene3D* objects = objectScene();
    // The words may run handlers that delete what they are told to (and
    // run the idle pass that frees it): it stays in memory until they
    // have returned.
    if (id != 0 && objects) {
        if (Object* object = objects->findObjectById(id)) {
            Mortal::KeepAlive keep(object);
            return object->perform(argc - 3, argv + 3, interp);
        }
    }
    Addressable* item = nullptr;
    int code = lookupAddress(name, CategoryNodes::posableObject(), item,
                             CategoryNodes::posable());
    if (code != TCL_OK) return code;
    Mortal::KeepAlive keep(item);
    return item->perform(argc - 3, argv + 3, interp);
}

// tq setTransparentBlendThreshold <value>: sets the textures' transparent
// blend threshold, 0.0 to 1.0; empty result.
int tqCommandInterface::SetTransparentBlendThresholdCommand(int argc, const char* argv[]) {
    if (argc >= 3) {
        float value = static_cast<float>(std::atof(argv[2]));
        if (value >= 0.0f && value <= 1.0f) {
            TextureMap::setTransparentBlendThreshold(value);
            return TCL_OK;
        }
    }
    Tcl_AppendResult(interp, "Argument expected between 0.0 and 1.0", nullptr);
    return TCL_ERROR;
}

// tq setGlobalWindowContext [window]: makes the scene draw as if for that
// window whatever window asks; no name clears it. Empty result.
int tqCommandInterface::SetGlobalWindowContextCommand(int argc, const char* argv[]) {
    Window3D* window = nullptr;
    if (argc >= 3) {
        Addressable* item = nullptr;
        int code = lookupWindow(argv[2], item, window, true);
        if (code != TCL_OK) return code;
    }
    // Without a scene there is no context to clear; a window named then
    // could not be kept, and saying so beats a silent success.
    if (!scene) {
        if (!window)
            return TCL_OK;
        Tcl_AppendResult(interp, "tq ", argv[1], ": no scene", nullptr);
        return TCL_ERROR;
    }
    scene->setGlobalWindowContext(window);
    return TCL_OK;
}

// tq zelkBaseColor [r [g [b [a]]]]: replaces the given components of the
// terrain base colour; answers all four.
int tqCommandInterface::ZelkBaseColorCommand(int argc, const char* argv[]) {
    for (int i = 2; i < argc && i < 6; ++i)
        zelkBaseColor[i - 2] = static_cast<float>(std::atof(argv[i]));
    if (InputMediator* internal = InputMediator::getInternal())
        internal->trigger(objectChangedEvent(), nullptr, nullptr);
    setResult(printed("%f %f %f %f", zelkBaseColor[0], zelkBaseColor[1],
                      zelkBaseColor[2], zelkBaseColor[3]));
    return TCL_OK;
}

// tq clutEditorFont [number]: sets the colour-table editors' label font;
// answers the current one.
int tqCommandInterface::ClutEditorFontCommand(int argc, const char* argv[]) {
    if (argc >= 3) clutEditorFont = leadingLong(argv[2]);
    setResult(printed("%li", clutEditorFont));
    return TCL_OK;
}

// tq defaultTides [object]: names the program-wide default tide object
// ("" or {} for none); answers its address, or {} when there is none.
int tqCommandInterface::DefaultTidesCommand(int argc, const char* argv[]) {
    if (argc >= 3) {
        const char* name = argv[2];
        if (name[0] == '\0' || std::strcmp(name, "{}") == 0) {
            setDefaultTides(nullptr);
        } else {
            Addressable* item = nullptr;
            Object* object = nullptr;
            int code = lookupObject(name, item, object, true);
            if (code != TCL_OK) return code;
            auto* tides = dynamic_cast<DynamicTides*>(object);
            if (!tides) {
                Tcl_AppendResult(interp, name, " is not of type DynamicTides.  Discarding.",
                                 nullptr);
                return TCL_ERROR;
            }
            setDefaultTides(tides);
        }
    }
    if (defaultTides)
        setResult(defaultTides->addressText());
    else
        setResult("{}");
    return TCL_OK;
}

// tq exit: asks the program to end at the main window's next
// high-resolution pass; empty result.
int tqCommandInterface::ExitCommand(int argc, const char* argv[]) {
    requestExit();
    return TCL_OK;
}

// tq log [scope [level]] message: writes the message to the program's log
// in a scope opened for it ("tcl" and level 2 by default).
int tqCommandInterface::LogCommand(int argc, const char* argv[]) {
    std::string scopeName = "tcl";
    int level = Logger::TRACE;
    const char* message = nullptr;
    bool valid = true;
    switch (argc) {
    case 3:
        message = argv[2];
        break;
    case 4:
        scopeName = argv[2];
        message = argv[3];
        break;
    case 5:
        scopeName = argv[2];
        level = leadingInt(argv[3]);
        message = argv[4];
        // -1 keeps the log's level; anything lower is no level at all.
        valid = level >= -1;
        break;
    default:
        valid = false;
    }
    if (!valid) {
        setResult(printed("Usage: tq log [scope [level]] message\n"
                          "  Default scope: tcl\n"
                          "  Default level: %d (TRACE)\n"
                          "  Levels:\n"
                          "    TERSE: %d\n"
                          "    TRACE: %d\n"
                          "    VERBOSE: %d\n"
                          "    BOMBASTIC: %d\n",
                          Logger::TRACE, Logger::TERSE, Logger::TRACE, Logger::VERBOSE,
                          Logger::BOMBASTIC));
        return TCL_ERROR;
    }
    Logger& log = theLog();
    LogScope scope(&log, scopeName, level);
    log << message << complete;
    scope.end();
    return TCL_OK;
}

int lookupAddress(const char* name, DottedAddress* relative, Addressable*& item,
                  DottedAddress* second, bool report) {
    item = nullptr;
    if (!name || name[0] == '\0') return TCL_ERROR;
    if (name[0] == '.') {
        item = DottedAddress::root()->findItem(name);
    } else {
        if (relative) item = relative->findItem(name);
        if (!item && second) item = second->findItem(name);
    }
    if (!item) {
        if (report) appendMessage("Invalid address: ", name);
        return TCL_ERROR;
    }
    return TCL_OK;
}

int lookupPosable(const char* name, Addressable*& item, PosableStateBase*& posable,
                  bool report, DottedAddress* relative) {
    posable = nullptr;
    if (lookupAddress(name, relative, item, nullptr) != TCL_OK) return TCL_ERROR;
    posable = dynamic_cast<PosableStateBase*>(item);
    if (!posable && report) {
        appendMessage("Invalid posable: ", name);
        return TCL_ERROR;
    }
    return TCL_OK;
}

int lookupWindow(const char* name, Addressable*& item, Window3D*& window, bool report) {
    window = nullptr;
    if (lookupAddress(name, CategoryNodes::posableWindow(), item, nullptr) != TCL_OK)
        return TCL_ERROR;
    if (auto* posable = dynamic_cast<PosableStateBase*>(item)) {
        if (auto* view = dynamic_cast<ViewManager*>(posable->getUser()))
            window = view->getWindow();
    }
    if (!window && report) {
        appendMessage("Invalid window: ", name);
        return TCL_ERROR;
    }
    return TCL_OK;
}

int lookupObject(const char* name, Addressable*& item, Object*& object, bool report) {
    object = nullptr;
    if (lookupAddress(name, CategoryNodes::posableObject(), item, CategoryNodes::posable()) !=
        TCL_OK)
        return TCL_ERROR;
    if (auto* posable = dynamic_cast<PosableStateBase*>(item))
        object = dynamic_cast<Object*>(posable->getUser());
    if (!object && report) {
        appendMessage("Invalid object: ", name);
        return TCL_ERROR;
    }
    return TCL_OK;
}

int lookupEvent(const char* name, Interactor* parser) {
    if (!parser) parser = mainWindow;
    return EventType::lookupCode(name, parser, interp);
}

int listAddressChildren(DottedAddress* node, bool fullNames) {
    Tcl_Obj* names = Tcl_NewListObj(0, nullptr);
    std::string prefix = node->getFullName() + ".";
    for (int i = 0; DottedAddress* child = node->getChild(i); ++i) {
        std::string name = child->getFullName();
        if (!fullNames && name.compare(0, prefix.size(), prefix) == 0)
            name.erase(0, prefix.size());
        Tcl_ListObjAppendElement(nullptr, names,
                                 Tcl_NewStringObj(name.data(), static_cast<int>(name.size())));
    }
    Tcl_SetObjResult(interp, names);
    return TCL_OK;
}

void requestExit() { exitRequested = 1; }

DynamicTides* getDefaultTides() { return defaultTides; }

void setDefaultTides(DynamicTides* tides) { defaultTides = tides; }
