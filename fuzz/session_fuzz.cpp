// Session playback of any file, in an interpreter stripped to a few
// harmless commands: variables, conditions and loops, `update`, a
// `vwait` that resumes a paused playback at once (as a user would), the GUI procedures the recorder calls (as no-ops) and a window
// command `win` (the $mainWindow of the playback) that takes idle passes and
// the recorder sub-commands, with every file name it is given sent into a
// scratch folder. A command count limit ends runaway loops, and a clock
// that leaps ahead keeps the playback pacing from waiting.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include <tcl.h>

#include "engine/view/SessionRecorder.h"
#include "fuzz/FuzzSupport.h"
#include "utilities/Timer.h"

namespace {

// Fully qualified commands the playback may use; every other one goes. No
// loop: a compiled `for {} 1 {} {}` runs no command, so no command limit
// stops it, and a session file that loops for ever is its author's.
const std::unordered_set<std::string> kept = {
    "::set", "::unset", "::incr", "::if", "::list", "::lindex", "::llength",
    "::catch", "::update", "::global", "::tcl::Bgerror"};
bool keptNamespace(const std::string& name) {
    return name.rfind("::tcl::mathop::", 0) == 0 || name.rfind("::tcl::mathfunc::", 0) == 0;
}

// Every command of every namespace, fully qualified.
const char* const listCommands =
    "set todo [list ::]; set all {}\n"
    "while {[llength $todo]} {\n"
    "  set ns [lindex $todo 0]; set todo [lrange $todo 1 end]\n"
    "  lappend todo {*}[namespace children $ns]\n"
    "  set prefix [expr {$ns eq {::} ? {::} : \"${ns}::\"}]\n"
    "  foreach c [info commands ${prefix}*] {\n"
    "    lappend all [expr {[string match ::* $c] ? $c : \"::$c\"}]\n"
    "  }\n"
    "}\n"
    "unset todo ns prefix c\n"
    "set all";

Timer::Mark clockNow{1000, 0};
// Every reading is ten days after the last one.
Timer::Mark leapingClock() {
    clockNow.seconds += 10 * 24 * 3600;
    return clockNow;
}

int ignore(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]) { return TCL_OK; }

// vwait varName: a paused playback waits here for the user, who resumes it
// at once; Tcl's own vwait would wait for ever without a GUI.
int resumeAtOnce(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2)
        return TCL_ERROR;
    return Tcl_SetVar2Ex(interp, Tcl_GetString(objv[1]), nullptr, Tcl_NewIntObj(SessionRecorder::PLAYING),
                         TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG)
               ? TCL_OK
               : TCL_ERROR;
}

// A file name as a name inside the scratch folder: its last part, with
// anything but letters, digits, '.', '_' and '-' replaced.
std::string scratchName(const char* name) {
    std::string base = name;
    const size_t slash = base.find_last_of('/');
    if (slash != std::string::npos)
        base = base.substr(slash + 1);
    for (char& c : base)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
            c = '_';
    if (base.empty() || base == "." || base == "..")
        base = "x";
    return fuzz::ScratchFolder::get().path() + "/" + base;
}

// win idleCallBack | win <recorder sub-command ...>
int windowCommand(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    auto* recorder = static_cast<SessionRecorder*>(data);
    std::vector<std::string> words;
    for (int i = 0; i < objc; ++i)
        words.push_back(Tcl_GetString(objv[i]));
    if (objc < 2)
        return TCL_ERROR;
    if (words[1] == "idleCallBack")
        return TCL_OK;
    if (words[1] == "recorder" && objc > 3 &&
        (words[2] == "file" || words[2] == "record" || words[2] == "play"))
        words[3] = scratchName(words[3].c_str());
    std::vector<const char*> argv;
    for (const std::string& word : words)
        argv.push_back(word.c_str());
    recorder->recordWindowCommand(objc, argv.data());
    return recorder->windowSubcommand(interp, objc, argv.data());
}

void strip(Tcl_Interp* interp) {
    if (Tcl_Eval(interp, listCommands) != TCL_OK)
        std::abort();
    Tcl_Obj* all = Tcl_GetObjResult(interp);
    Tcl_IncrRefCount(all);
    int count = 0;
    Tcl_Obj** names = nullptr;
    Tcl_ListObjGetElements(nullptr, all, &count, &names);
    for (int i = 0; i < count; ++i) {
        const std::string name = Tcl_GetString(names[i]);
        if (!kept.count(name) && !keptNamespace(name))
            Tcl_DeleteCommand(interp, name.c_str());
    }
    Tcl_DecrRefCount(all);
    Tcl_UnsetVar(interp, "all", TCL_GLOBAL_ONLY);
    Tcl_ResetResult(interp);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Tcl_FindExecutable(nullptr);
    Timer::setClock(&leapingClock);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ScratchFolder& scratch = fuzz::ScratchFolder::get();
    scratch.empty();
    const std::string path = scratch.write("session.tcl", data, size);

    SessionRecorder recorder;
    Tcl_Interp* interp = Tcl_CreateInterp();
    recorder.InitTcl(interp);
    Tcl_SetVar(interp, "mainWindow", "win", TCL_GLOBAL_ONLY);
    strip(interp);
    Tcl_CreateObjCommand(interp, "win", &windowCommand, &recorder, nullptr);
    for (const char* name : {"beginRecord", "endRecord", "beginPlayback", "endPlayback",
                             "updatePlaybackTime", "bgerror"})
        Tcl_CreateObjCommand(interp, name, &ignore, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "vwait", &resumeAtOnce, nullptr, nullptr);
    Tcl_LimitSetCommands(interp, 20000);
    Tcl_LimitTypeSet(interp, TCL_LIMIT_COMMANDS);

    recorder.play(path.c_str());
    // A recording that the session started is ended here.
    Tcl_LimitTypeReset(interp, TCL_LIMIT_COMMANDS);
    recorder.stop();
    // The interpreter goes first: it links the recorder's fields.
    Tcl_DeleteInterp(interp);
    return 0;
}
