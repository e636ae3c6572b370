// The fixture the `tq` command tests build on: a fresh interpreter with the
// command, the category tree in place, and each script's answer kept as text.
#pragma once

#include <gtest/gtest.h>
#include <tcl.h>

#include <string>

#include "engine/CategoryNodes.h"
#include "engine/tqCommandInterface.h"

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
