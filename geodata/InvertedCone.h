// A cone, point down (radius 2.0): the rim at z = 1, the apex at z = -1,
// drawn as one fan without a top.
#pragma once

#include "geodata/Glyph.h"

class InvertedCone : public Glyph {
public:
    static constexpr int RIM = 30;

    InvertedCone();
    ~InvertedCone() override;

    void Draw(float detail, int markerMode) override;

    const double* vertex(int i) const { return vertices[i]; }
    const short* normal(int i) const { return normals[i]; }

private:
    double (*vertices)[3];
    short (*normals)[3];
};
