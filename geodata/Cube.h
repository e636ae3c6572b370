// A box of half-width a and half-height c, drawn without its bottom face.
#pragma once

#include "geodata/Glyph.h"

class Cube : public Glyph {
public:
    // Size 0 gives a = c = 1.3 (the height is then ignored); otherwise
    // height 0 gives a = c = size, else a = size and c = height / 2.
    Cube(float size, float height);

    void Draw(float detail, int markerMode) override;

    const float* corner(int i) const { return corners[i]; }

private:
    float corners[8][3];
};
