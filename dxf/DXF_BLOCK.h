// A block definition of a DXF drawing: the entities that INSERTs place.
// Blocks are not children of the drawing and draw only through INSERTs.
#pragma once

#include "dxf/DXF_thing.h"
#include "engine/scene/SimpleObjectCollection.h"

class DXF;

class DXF_BLOCK : public DXF_thing, public SimpleObjectCollection {
public:
    DXF_BLOCK();
    ~DXF_BLOCK() override;

    static Object* create();
    // Registers the type (once); called from the program's list of types.
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;
    const char* className() const override { return "DXF_BLOCK"; }

    // Reads the block from the pair after (0, "BLOCK"): its header, its
    // entities up to "ENDBLK", and ENDBLK's groups; the pair after them is
    // current on return. A block that reaches (0, "ENDSEC") without ENDBLK
    // ends there (logged), with ENDSEC current: the sections after it stay
    // the drawing's. The stream is the pair reader's. 0.
    int readFrom(FILE* unused) override;

    void setOwner(DXF* drawing) { owner = drawing; }
    DXF* getOwner() const { return owner; }
    // The base point (groups 10, 20, 30): the point of the block that an
    // INSERT places at its insertion point.
    const double* getBasePoint() const { return basePoint; }
    int countOf(const char* kind) const;
    // Entities of the block (its nested INSERTs count one each).
    long entityCount() const { return entities; }
    // Vertices one copy of the block draws of its own (its nested INSERTs
    // count one each and charge their own copies).
    long drawnVertices() const { return vertices; }

private:
    DXF* owner = nullptr;
    long entities = 0;
    long vertices = 0;
    double basePoint[3] = {0.0, 0.0, 0.0};
};
