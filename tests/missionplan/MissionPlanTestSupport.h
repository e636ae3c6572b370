// Shared pieces of the route and mission-plan tests: a Tcl interpreter
// with `tq` over a scene of its own that is also the program's interpreter
// (the GUI's procedures the route calls are recorded), and the objects a
// script named.
#pragma once

#include <gtest/gtest.h>
#include <tcl.h>

#include <string>

#include "engine/events/CategoryNodes.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/ToglWindow.h"
#include "tq/tqCommandInterface.h"

namespace missionplan_test {

// The interpreter outlives the scene: objects that go with the scene (a
// route remembers the interpreter of its table) still find it.
struct MissionPlanInterp {
    MissionPlanInterp() {
        CategoryNodes::attachToRoot();
        tcl = Tcl_CreateInterp();
    }
    ~MissionPlanInterp() { Tcl_DeleteInterp(tcl); }
    Tcl_Interp* tcl = nullptr;
};

class TclScene {
public:
    TclScene() {
        commands.createCommand(tcl);
        ToglWindow::setMainInterp(tcl);
        Tcl_Eval(tcl,
                 "proc appendObjectInfo {args} {}\n"
                 "set ::guiCalls {}\n"
                 "proc newNavPath {args} {lappend ::guiCalls [list newNavPath {*}$args]}\n"
                 "proc closeNavPath {args} {lappend ::guiCalls [list closeNavPath {*}$args]}\n"
                 "proc .pathPlanning.table {args} {lappend ::guiCalls $args}\n"
                 "proc paneForget {args} {}\n"
                 "proc panePack {args} {}\n");
    }
    ~TclScene() { ToglWindow::setMainInterp(nullptr); }
    int eval(const std::string& script) {
        code = Tcl_Eval(tcl, script.c_str());
        result = Tcl_GetStringResult(tcl);
        return code;
    }
    // The script's result, or its error with a mark.
    std::string answer(const std::string& script) {
        return eval(script) == TCL_OK ? result : "error: " + result;
    }
    template <class T>
    T* find(const std::string& name) {
        return dynamic_cast<T*>(scene.findObjectByName(name));
    }
    MissionPlanInterp holder;
    Tcl_Interp* tcl = holder.tcl;
    Scene3D scene{0, nullptr};
    tqCommandInterface commands;
    int code = 0;
    std::string result;
};

}  // namespace missionplan_test
