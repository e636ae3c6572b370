// The program's point handle ("pointHandle"): a point handle whose drags
// keep the point in a plane.
#pragma once

#include "interactors/PointHandle.h"

class PlanarPointHandle : public PointHandle {
public:
    PlanarPointHandle() = default;

    const char* className() const override { return "PlanarPointHandle"; }
};
