#include "tq/tqCommandInterface.h"

#include <tcl.h>

#include <cctype>
#include <cerrno>
#include <cfloat>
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
#include "engine/base/ScriptNumber.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/ToglWindow.h"
#include "engine/scene/AddressLookup.h"
#include "engine/view/Window3D.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "objects/DynamicTides.h"
#include "textures/TextureMap.h"
#include "utilities/Addressable.h"
#include "utilities/DottedAddress.h"
#include "utilities/Mortal.h"

tqCommandInterface* commandInterface = nullptr;

namespace {

using Handler = int (tqCommandInterface::*)(Tcl_Interp*, int, const char*[]);

// One sub-command: its word, its handler and, for one that needs its
// arguments, the number of words it takes at least (the command and
// sub-command words included) with the usage text it answers with fewer.
struct SubCommand {
    const char* word;
    Handler handler;
    int minWords = 0;
    const char* usage = nullptr;
};

using T = tqCommandInterface;

// Sub-commands in the order in which the first word is compared with them;
// each is dispatched from here alone.
const SubCommand subCommands[] = {
    {"posable", &T::PosableCommand},
    {"explainobject", &T::ExplainObjectCommand, 3, "Usage: tq explainobject id"},
    {"hideobject", &T::HideObjectCommand, 3, "Usage: tq hideobject id"},
    {"showobject", &T::ShowObjectCommand, 3, "Usage: tq showobject id"},
    {"loadobject", &T::LoadObjectCommand, 3, "Usage: tq loadobject file"},
    {"newobject", &T::NewObjectCommand},
    {"saveobject", &T::SaveObjectCommand, 4, "Usage: tq saveobject id file"},
    {"saveEdited", &T::SaveEditedCommand},
    {"deleteobject", &T::DeleteObjectCommand, 3, "Usage: tq deleteobject id"},
    {"reloadobject", &T::ReloadObjectCommand, 3, "Usage: tq reloadobject id"},
    {"buildscene", &T::BuildSceneCommand, 3, "Usage: tq buildscene directory [file]"},
    {"savescene", &T::SaveSceneCommand, 3, "Usage: tq savescene file [directory]"},
    {"clearScene", &T::ClearSceneCommand},
    {"ping", &T::PingCommand},
    {"getObjectTypes", &T::GetObjectTypesCommand},
    {"getObjectExtensions", &T::GetObjectExtensionsCommand},
    {"getobjext", &T::GetObjExtCommand, 3, "Usage: tq getobjext id"},
    {"postobjectmenu", &T::PostObjectMenuCommand, 3, "Usage: tq postobjectmenu id"},
    {"projection", &T::ProjectionCommand},
    {"animator", &T::AnimatorCommand},
    {"tellObject", &T::TellObjectCommand},
    {"tellSelectedObject", &T::TellSelectedObjectCommand},
    {"address", &T::AddressCommand},
    {"event", &T::EventCommand},
    {"widgets", &T::WidgetsCommand},
    {"setTransparentBlendThreshold", &T::SetTransparentBlendThresholdCommand},
    {"time", &T::TimeCommand},
    {"htmlInfo", &T::HtmlInfoCommand},
    {"maxTransparencyLevel", &T::MaxTransparencyLevelCommand},
    {"setGlobalWindowContext", &T::SetGlobalWindowContextCommand},
    {"zelkBaseColor", &T::ZelkBaseColorCommand},
    {"clutEditorFont", &T::ClutEditorFontCommand},
    {"defaultTides", &T::DefaultTidesCommand},
    {"exit", &T::ExitCommand},
    {"log", &T::LogCommand},
};

// The sub-commands that `tq` lists when it is called wrongly: every word
// of the table once, in its order, in columns 16 wide (a longer word takes
// the columns it needs), four columns a line.
const std::string& optionList() {
    static const std::string list = [] {
        constexpr std::size_t column = 16, columns = 4;
        std::string text, line;
        std::size_t used = 0;
        auto endLine = [&] {
            line.erase(line.find_last_not_of(' ') + 1);
            text += "  " + line + "\n";
            line.clear();
            used = 0;
        };
        for (const SubCommand& sub : subCommands) {
            const std::size_t length = std::strlen(sub.word);
            const std::size_t span = (length + column) / column;
            if (used > 0 && used + span > columns)
                endLine();
            line += sub.word;
            line.append(span * column - length, ' ');
            used += span;
        }
        if (used > 0)
            endLine();
        return text;
    }();
    return list;
}

// Reads a number the way the command words always have been read: leading
// digits count, anything else reads as 0; out-of-range values saturate.
int leadingInt(const char* text) {
    long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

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

void setResult(Tcl_Interp* interp, const std::string& text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.data(), static_cast<int>(text.size())));
}

}  // namespace

tqCommandInterface::tqCommandInterface() = default;

int tqCommandInterface::addObject(Object* object) {
    Scene3D* scene = Scene3D::instance();
    if (!scene) return -1;
    return scene->AddObject(object, ToglWindow::getMainInterp());
}

void tqCommandInterface::install() {
    if (!commandInterface)
        commandInterface = new tqCommandInterface();
    ToglWindow::setCommandProvider(
        [](Tcl_Interp* interp) { return commandInterface->createCommand(interp); });
}

int tqCommandInterface::createCommand(Tcl_Interp* interpreter) {
    ToglWindow::setCommandInterp(interpreter);
    if (Tcl_PkgProvide(interpreter, "Tq", "1.0") != TCL_OK) return 1;
    Tcl_CreateCommand(interpreter, "tq", &tqCommandInterface::dispatch, this, nullptr);
    return 0;
}

// tq <sub-command> <arguments...>: runs the sub-command and answers its
// code and result; a missing or unknown sub-command lists the valid ones.
int tqCommandInterface::dispatch(void* clientData, Tcl_Interp* interp, int argc,
                                 const char* argv[]) {
    auto* self = static_cast<tqCommandInterface*>(clientData);
    if (argc < 2) {
        Tcl_AppendResult(interp, "valid options are as follows:\n", optionList().c_str(), nullptr);
        return TCL_ERROR;
    }
    for (const SubCommand& sub : subCommands) {
        if (std::strcmp(argv[1], sub.word) != 0) continue;
        if (argc < sub.minWords) {
            Tcl_SetObjResult(interp, Tcl_NewStringObj(sub.usage, -1));
            return TCL_ERROR;
        }
        return (self->*sub.handler)(interp, argc, argv);
    }
    Tcl_AppendResult(interp, "tq: Unknown option: ", argv[1], ".\n",
                     "valid options are as follows:\n", optionList().c_str(), nullptr);
    return TCL_ERROR;
}

bool tqCommandInterface::objectId(Tcl_Interp* interp, const char* word, int& id) {
    // Decimal digits alone, as ids are written: read by their leading
    // digits, "stations" or "" was id 0, the scene's root.
    if (word && std::isdigit(static_cast<unsigned char>(word[0]))) {
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(word, &end, 10);
        if (*end == '\0' && errno == 0 && value <= INT_MAX) {
            id = static_cast<int>(value);
            return true;
        }
    }
    if (interp)
        Tcl_AppendResult(interp, "Invalid object: ", word ? word : "", nullptr);
    return false;
}

int tqCommandInterface::notAvailable(Tcl_Interp* interp, const char* word) {
    Tcl_AppendResult(interp, "tq ", word, ": not available in this build", nullptr);
    return TCL_ERROR;
}

// tq ping: answers "pong".
int tqCommandInterface::PingCommand(Tcl_Interp* interp, int argc, const char* argv[]) {
    setResult(interp, "pong");
    return TCL_OK;
}

// tq tellObject <name or id> <words...>: tells the scene object with that
// id, or else the thing at that address, the remaining words; answers
// what it answers.
int tqCommandInterface::TellObjectCommand(Tcl_Interp* interp, int argc, const char* argv[]) {
    if (argc < 3) {
        Tcl_AppendResult(interp, "Invalid object: ", nullptr);
        return TCL_ERROR;
    }
    const char* name = argv[2];
    int id = 0;
    Scene3D* objects = Scene3D::instance();
    // The words may run handlers that delete what they are told to (and
    // run the idle pass that frees it): it stays in memory until they
    // have returned. A name that only begins with digits is a name.
    if (objectId(nullptr, name, id) && id != 0 && objects) {
        if (Object* object = objects->findObjectById(id)) {
            // Told as its address tells it: its posable state's words
            // (attribute, objectType ...) first, then the object's own.
            Mortal::KeepAlive keep(object);
            if (PosableStateBase* pose = object->getPosableState()) {
                Mortal::KeepAlive keepPose(pose);
                return pose->perform(argc - 3, argv + 3, interp);
            }
            return object->perform(argc - 3, argv + 3, interp);
        }
    }
    Addressable* item = nullptr;
    int code = lookupAddress(interp, name, CategoryNodes::posableObject(), item,
                             CategoryNodes::posable());
    if (code != TCL_OK) return code;
    Mortal::KeepAlive keep(item);
    return item->perform(argc - 3, argv + 3, interp);
}

// tq setTransparentBlendThreshold <value>: sets the textures' transparent
// blend threshold, 0.0 to 1.0; empty result.
int tqCommandInterface::SetTransparentBlendThresholdCommand(Tcl_Interp* interp, int argc, const char* argv[]) {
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
int tqCommandInterface::SetGlobalWindowContextCommand(Tcl_Interp* interp, int argc, const char* argv[]) {
    Window3D* window = nullptr;
    if (argc >= 3) {
        Addressable* item = nullptr;
        int code = lookupWindow(interp, argv[2], item, window, true);
        if (code != TCL_OK) return code;
    }
    // Without a scene there is no context to clear; a window named then
    // could not be kept, and saying so beats a silent success.
    Scene3D* scene = Scene3D::instance();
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
int tqCommandInterface::ZelkBaseColorCommand(Tcl_Interp* interp, int argc, const char* argv[]) {
    const int given = argc < 6 ? argc - 2 : 4;
    if (!leadingFloats(interp, argv[1], argv + 2, given, -FLT_MAX, FLT_MAX, zelkBaseColor))
        return TCL_ERROR;
    if (InputMediator* internal = InputMediator::getInternal())
        internal->trigger(objectChangedEvent(), nullptr, nullptr);
    setResult(interp, printed("%f %f %f %f", zelkBaseColor[0], zelkBaseColor[1],
                      zelkBaseColor[2], zelkBaseColor[3]));
    return TCL_OK;
}

// tq clutEditorFont [number]: sets the colour-table editors' label font;
// answers the current one.
int tqCommandInterface::ClutEditorFontCommand(Tcl_Interp* interp, int argc, const char* argv[]) {
    // The editors draw with it as an int.
    if (argc >= 3) {
        int font = 0;
        if (!leadingInt(interp, argv[1], argv[2], INT_MIN, INT_MAX, font)) return TCL_ERROR;
        clutEditorFont = font;
    }
    setResult(interp, printed("%li", clutEditorFont));
    return TCL_OK;
}

// tq defaultTides [object]: names the program-wide default tide object
// ("" or {} for none); answers its address, or {} when there is none.
int tqCommandInterface::DefaultTidesCommand(Tcl_Interp* interp, int argc, const char* argv[]) {
    if (argc >= 3) {
        const char* name = argv[2];
        if (name[0] == '\0' || std::strcmp(name, "{}") == 0) {
            setDefaultTides(nullptr);
        } else {
            Addressable* item = nullptr;
            Object* object = nullptr;
            int code = lookupObject(interp, name, item, object, true);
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
        setResult(interp, defaultTides->addressText());
    else
        setResult(interp, "{}");
    return TCL_OK;
}

// tq exit: asks the program to end at the event loop's next idle moment
// (also inside a script waiting in a dialog or `vwait`); empty result.
int tqCommandInterface::ExitCommand(Tcl_Interp* interp, int argc, const char* argv[]) {
    requestExit();
    return TCL_OK;
}

// tq log [scope [level]] message: writes the message to the program's log
// in a scope opened for it ("tcl" and level 2 by default).
int tqCommandInterface::LogCommand(Tcl_Interp* interp, int argc, const char* argv[]) {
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
        setResult(interp, printed("Usage: tq log [scope [level]] message\n"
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
