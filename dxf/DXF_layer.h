// A layer of a DXF drawing: a child object of the drawing that holds the
// entities of one DXF layer and draws them in the layer's colour, in the
// drawing's placement. A layer switched off in the file (negative colour
// number) starts hidden.
#pragma once

#include "dxf/DXF_thing.h"
#include "engine/scene/SimpleObjectCollection.h"

class DXF_layer : public DXF_thing, public SimpleObjectCollection {
public:
    DXF_layer();
    ~DXF_layer() override;

    static Object* create();
    // Registers the type (once); called from the program's list of types.
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;
    const char* className() const override { return "DXF_layer"; }

    // Reads the LAYER record from the pair after (0, "LAYER") up to the
    // next pair with group code 0; the stream is the pair reader's. 0.
    int readFrom(FILE* unused) override;

    void setColor(float red, float green, float blue);
    const float* getColor() const { return color; }

    void Draw(float detail, Window3D* window) override;
    // The entities alone, in the current frame and colour.
    void drawEntities(float detail, Window3D* window) { SimpleObjectCollection::Draw(detail, window); }
    int DrawHighRes(int eye, Window3D* window) override;

    // Entities counted per kind, as plain data (no GL).
    int countOf(const char* kind) const;
    int entityCount() const;

private:
    float color[3] = {1.0f, 1.0f, 1.0f};
};
