// Shared set-up of the fuzz harnesses that drive scene objects: a Tcl
// interpreter over the category tree, the same with a scene and its `tq`
// command, and the telling of input lines to an object as sub-command words.
#pragma once

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <cpl_error.h>
#include <tcl.h>

#include "engine/events/CategoryNodes.h"
#include "engine/base/ProgramWide.h"
#include "engine/pose/ProjectionSpec.h"
#include "engine/scene/Scene3D.h"
#include "main/AnimatorTypes.h"
#include "main/ObjectTypes.h"
#include "tq/tqCommandInterface.h"

namespace fuzz {

// An interpreter for objects' sub-commands, with the category tree in place
// and the program's object types and animator kinds registered.
struct Interpreter {
    Interpreter() {
        Tcl_FindExecutable(nullptr);
        CategoryNodes::attachToRoot();
        ObjectTypes::registerAll();
        AnimatorTypes::registerAll();
        interp = Tcl_CreateInterp();
    }
    Tcl_Interp* interp = nullptr;
};

// An interpreter with a scene behind its `tq` command; the information
// panel's procedure discards what it is given and GDAL stays quiet.
struct SceneInterpreter : Interpreter {
    SceneInterpreter() {
        commands.createCommand(interp);
        commandInterface = &commands;
        Tcl_Eval(interp, "proc appendObjectInfo {text} {}");
        CPLPushErrorHandler(CPLQuietErrorHandler);
    }
    Scene3D scene{0, nullptr};
    tqCommandInterface commands;
};

// The set-up of harnesses that make objects without an interpreter: the
// category tree, the projections and a live-history cap; the objects'
// messages to std::cerr are dropped.
inline void setUpQuietObjects(int historyMax) {
    std::cerr.rdbuf(nullptr);
    CategoryNodes::attachToRoot();
    ProjectionSpec::init();
    liveHistoryMax = historyMax;
}

// Evaluates the words as one command, each word a list element, never as
// script text; the command's code, its result left in the interpreter.
inline int evalWords(Tcl_Interp* interp, const std::vector<std::string>& words) {
    std::vector<Tcl_Obj*> objects;
    for (const std::string& word : words) {
        objects.push_back(Tcl_NewStringObj(word.data(), static_cast<int>(word.size())));
        Tcl_IncrRefCount(objects.back());
    }
    const int code = Tcl_EvalObjv(interp, static_cast<int>(objects.size()), objects.data(),
                                  TCL_EVAL_GLOBAL);
    for (Tcl_Obj* object : objects)
        Tcl_DecrRefCount(object);
    return code;
}

// Tells the object each line's words (split at blanks, at most 16) as
// words, never as script text, and calls afterEach() after each; a line
// "idle <t>" runs the idle step at t instead. "connect" and "reload" are
// skipped: they reach the network and the scene. Stops before line
// lineLimit.
template <class Told, class AfterEach>
void tellLines(Told& object, Tcl_Interp* interp, const std::string& text, int lineLimit,
               AfterEach afterEach) {
    std::istringstream lines(text);
    std::string line;
    int count = 0;
    while (std::getline(lines, line) && ++count < lineLimit) {
        std::istringstream split(line);
        std::vector<std::string> words;
        std::string word;
        while (split >> word && words.size() < 16)
            words.push_back(word);
        if (words.empty() || words[0] == "connect" || words[0] == "reload")
            continue;
        if (words[0] == "idle") {
            object.Idle(words.size() > 1 ? std::atof(words[1].c_str()) : 0.0);
            continue;
        }
        std::vector<const char*> argv;
        for (const std::string& w : words)
            argv.push_back(w.c_str());
        object.perform(static_cast<int>(argv.size()), argv.data(), interp);
        Tcl_ResetResult(interp);
        afterEach();
    }
}

}  // namespace fuzz
