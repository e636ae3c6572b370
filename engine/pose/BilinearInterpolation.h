// The bilinear conversion method, "BILINEAR": each target cell takes the
// bilinear blend of the four grid values around its geographic position.
// The program keeps one for its whole run.
#pragma once

#include "engine/pose/ConversionMethod.h"

class BilinearInterpolation : public ConversionMethod {
public:
    BilinearInterpolation();

    const char* className() const override { return "BilinearInterpolation"; }

    // The program's one method, built by the start-up sequence and never
    // freed.
    static BilinearInterpolation* defaultMethod();

protected:
    int interpolate() override;
};
