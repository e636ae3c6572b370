// An upright cylinder with a top cap: 30 pairs of bottom and top rim
// points. The radius also scales the height: it runs from -r h to r h.
#pragma once

#include "geodata/Glyph.h"

class Cylinder : public Glyph {
public:
    static constexpr int VERTICES = 60;

    // Radius 1.4, height factor 1.0, upright.
    Cylinder();
    explicit Cylinder(float radius);
    // A tilt (degrees) rotates about x before drawing.
    Cylinder(float radius, float heightFactor, float tilt);
    ~Cylinder() override;

    void Draw(float detail, int markerMode) override;

    const float* vertex(int i) const { return vertices[i]; }
    const short* normal(int i) const { return normals[i]; }

private:
    float (*vertices)[3];
    short (*normals)[3];
    float radius;
    float heightFactor;
    float tilt;
};
