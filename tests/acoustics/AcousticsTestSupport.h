// Shared pieces of the acoustics tests: a Tcl interpreter with `tq` over a
// scene of its own, and the object a script named.
#pragma once

#include <gtest/gtest.h>
#include <tcl.h>

#include <string>

#include "engine/events/CategoryNodes.h"
#include "engine/scene/Scene3D.h"
#include "tq/tqCommandInterface.h"

namespace acoustics_test {

class TclScene {
public:
    TclScene() {
        CategoryNodes::attachToRoot();
        tcl = Tcl_CreateInterp();
        commands.createCommand(tcl);
        Tcl_Eval(tcl, "proc appendObjectInfo {args} {}");
    }
    ~TclScene() { Tcl_DeleteInterp(tcl); }
    int eval(const std::string& script) {
        code = Tcl_Eval(tcl, script.c_str());
        result = Tcl_GetStringResult(tcl);
        return code;
    }
    template <class T>
    T* find(const std::string& name) {
        return dynamic_cast<T*>(scene.findObjectByName(name));
    }
    Scene3D scene{0, nullptr};
    tqCommandInterface commands;
    Tcl_Interp* tcl = nullptr;
    int code = 0;
    std::string result;
};

}  // namespace acoustics_test
