// Tides applied to terrain grids. The program may name one tide object as
// the default that scene objects consult at their position (tq defaultTides).
#pragma once

#include "engine/Object.h"

class DynamicTides : public Object {
public:
    DynamicTides();
    // Stops being the program-wide default tide object, so that nothing
    // is left pointing at a destroyed object.
    ~DynamicTides() override;

    const char* className() const override { return "DynamicTides"; }
};
