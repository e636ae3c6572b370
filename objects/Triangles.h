// Surfaces given as triangle strips in a ".strip" file, drawn in yellow
// with computed vertex normals and a level-of-detail step over the strips'
// vertex pairs.
#pragma once

#include <array>
#include <vector>

#include "engine/scene/Object.h"

class Triangles : public Object {
public:
    struct Strip {
        std::vector<std::array<float, 3>> vertices;
        std::vector<std::array<short, 3>> normals;
    };

    Triangles();
    ~Triangles() override;

    const char* className() const override { return "Triangles"; }
    static Object* create();
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    int readFrom(FILE* in) override;
    void Draw(float detail, Window3D* window) override;
    int DrawHighRes(int eye, Window3D* window) override;
    void resetHighRes() override;

    // The pair step of a draw at that detail: the integer part of 4d + 1.
    static int stepFor(float detail);
    // The vertex indices one strip draws at the step, in order.
    static std::vector<int> drawnVertices(int vertexCount, int step);
    void computeNormals();
    int stripCount() const { return static_cast<int>(strips.size()); }
    const Strip& stripAt(int i) const { return strips[size_t(i)]; }

private:
    void drawStrip(int index, int step);

    std::vector<Strip> strips;
    int nextStrip = 0;
};
