// One drum of the robot arm: a twelve-sided capped cylinder along +x.
#pragma once

struct ArmCylinder {
    ArmCylinder(float radius, float length);
    // The sides as a quad strip, then the caps as triangle fans.
    void draw() const;
    float normals[12][3];
    float vertices[24][3];
    float radius, length;
};
