// A sphere, drawn by GLUT's solid sphere through the program's one GLUT
// initialisation.
#pragma once

#include "geodata/Glyph.h"

class SphereGlyph : public Glyph {
public:
    // Radius 1.5.
    SphereGlyph();
    explicit SphereGlyph(float radius);

    void Draw(float detail, int markerMode) override;

    float getRadius() const { return radius; }

private:
    float radius;
};
