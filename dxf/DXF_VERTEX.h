// One VERTEX record of a POLYLINE: a position (mesh and polyface vertices)
// or, in a polyface mesh, a face record of up to four 1-based vertex
// indices (a negative index marks an invisible edge).
#pragma once

#include "dxf/DXF_entity.h"

class DXF_VERTEX : public DXF_entity {
public:
    const char* kindName() const override { return "VERTEX"; }
    // Vertices are drawn by their polyline.
    void Draw(float detail, Window3D* window) override {}

    // A vertex's layer is its polyline's: group 8 is taken but not kept
    // (a copy per vertex would cost a heap block each).
    bool readGroup() override;

    const float* getPosition() const { return position; }
    int getFlags() const { return flags; }
    // |face index k + 1| for k in 0..3, else 0.
    int getFaceIndex(int k) const;
    bool isPolyface() const { return (flags & 128) != 0; }
    bool isMeshVertex() const { return (flags & 64) != 0; }

protected:
    void readOwnGroup() override;

private:
    float position[3] = {0.0f, 0.0f, 0.0f};
    int flags = 0;
    int faces[4] = {0, 0, 0, 0};
};
