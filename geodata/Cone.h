// A cone, point up: 30 rim points around the base and the apex, drawn as
// one fan without a base.
#pragma once

#include "geodata/Glyph.h"

class Cone : public Glyph {
public:
    static constexpr int RIM = 30;

    // Radius 2.0, height factor 0.5, flat shading.
    Cone();
    // The rim lies at z = -h r, the apex at z = h r.
    Cone(float radius, float heightFactor, bool flat);
    ~Cone() override;

    void Draw(float detail, int markerMode) override;

    const double* vertex(int i) const { return vertices[i]; }
    const short* normal(int i) const { return normals[i]; }

private:
    void build();

    double (*vertices)[3];
    short (*normals)[3];
    bool flat;
    float radius;
    float heightFactor;
};
