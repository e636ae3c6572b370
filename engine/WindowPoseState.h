// The pose of a window's view: named after the window and found below
// "Window" under "Posable", so that "Window.main" names the main view.
#pragma once

#include <string>

#include "engine/PosableStateBase.h"

class WindowPoseState : public PosableStateBase {
public:
    // A non-empty name places the state's node below Posable.Window.
    WindowPoseState(PosableStateUser* user, const std::string& name);

    const char* className() const override { return "WindowPoseState"; }
};
