// Coloured tetrahedron markers at listed positions, the colours taken from
// a 64-colour palette the ".tetra" file itself supplies.
#pragma once

#include <array>
#include <vector>

#include "engine/scene/Object.h"

class Tetras : public Object {
public:
    static constexpr int PALETTE_SIZE = 64;

    Tetras();
    ~Tetras() override;

    const char* className() const override { return "Tetras"; }
    static Object* create();
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    int readFrom(FILE* in) override;
    void Draw(float detail, Window3D* window) override;
    int DrawHighRes(int eye, Window3D* window) override;
    void resetHighRes() override;

    int markerCount() const { return static_cast<int>(positions.size()); }
    const std::array<float, 3>& positionAt(int i) const { return positions[size_t(i)]; }
    int colourOf(int i) const { return colours[size_t(i)]; }
    const float* paletteEntry(int i) const { return palette[i]; }
    const float (*corners() const)[3] { return corner; }

private:
    void buildMarker();
    void drawMarker();
    void drawOne(int i);

    std::vector<std::array<float, 3>> positions;
    std::vector<int> colours;  // clamped to the palette
    float palette[PALETTE_SIZE][3] = {};
    float corner[4][3];  // three base corners, then the apex
    short faceNormals[3][3];
    int nextMarker = 0;
    // Depth testing is switched on at the first draw, where a context is
    // current (never in the constructor, which may run without one).
    bool depthEnabled = false;
};
