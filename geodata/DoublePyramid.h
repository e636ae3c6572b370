// A diamond: two four-sided pyramids base to base.
#pragma once

#include "geodata/Glyph.h"

class DoublePyramid : public Glyph {
public:
    DoublePyramid();

    void Draw(float detail, int markerMode) override;

    const float* vertex(int i) const { return vertices[i]; }

private:
    float vertices[6][3];
};
