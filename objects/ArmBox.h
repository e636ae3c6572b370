// One straight piece of the robot arm: a box along +x from 0 to its length.
#pragma once

struct ArmBox {
    // Half-thickness a (z), half-width b (y), length along x.
    ArmBox(float a, float b, float length);
    // The four long faces as a quad strip and the two of normal +-z, flat
    // shaded (smooth shading comes back).
    void draw() const;
    float corners[8][3];
};
