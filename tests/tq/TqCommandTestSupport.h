// The fixtures the `tq` command tests build on: a fresh interpreter with the
// command, and each script's answer kept as text.
#pragma once

#include <gtest/gtest.h>
#include <tcl.h>

#include <string>

#include "engine/events/CategoryNodes.h"
#include "engine/scene/Scene3D.h"
#include "tq/tqCommandInterface.h"

// With the category tree in place.
class TqInterpTest : public ::testing::Test {
protected:
    void SetUp() override {
        CategoryNodes::attachToRoot();
        tcl = Tcl_CreateInterp();
        ASSERT_EQ(0, command.createCommand(tcl));
    }
    void TearDown() override { Tcl_DeleteInterp(tcl); }
    // Runs the script; its result text is left in `result`.
    int eval(const std::string& script) {
        const int code = Tcl_Eval(tcl, script.c_str());
        result = Tcl_GetStringResult(tcl);
        return code;
    }

    tqCommandInterface command;
    Tcl_Interp* tcl = nullptr;
    std::string result;
};

// With a scene of its own behind the command; the code of the last script is
// kept too. The command leaves its interpreter in the global `interp`.
class TqSceneInterpTest : public ::testing::Test {
protected:
    void SetUp() override {
        tcl = Tcl_CreateInterp();
        ASSERT_EQ(0, commands.createCommand(tcl));
    }
    void TearDown() override {
        Tcl_DeleteInterp(tcl);
    }
    // Runs the script; its code is left in `code`, its result text in `result`.
    int eval(const std::string& script) {
        code = Tcl_Eval(tcl, script.c_str());
        result = Tcl_GetStringResult(tcl);
        return code;
    }

    Scene3D scene{0, nullptr};
    tqCommandInterface commands;
    Tcl_Interp* tcl = nullptr;
    int code = -1;
    std::string result;
};
