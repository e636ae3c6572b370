// The ruler tool ("ruler", key r): the next button-1 press on a 3-D
// window's surface places a ruler post there. Ruler posts are not part of
// this build yet: the tool finds the point, says in the log that it placed
// nothing, and ends.
#pragma once

#include "interactors/Tool3D.h"

class RulerTool : public Tool3D {
public:
    RulerTool();

    const char* className() const override { return "RulerTool"; }
    const char* getLabel() const override { return "Ruler"; }
    int HandleInput(int type, Event* event) override;
};
