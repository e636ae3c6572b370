// POLYLINE with its VERTEX records. Polygon meshes (flag 16, M x N
// vertices) and polyface meshes (flag 64: positions, then face records)
// are drawn, lit on both sides, from a display list made at the first
// draw; plain 2-D and 3-D polylines are read but not drawn (reported once
// per run).
#pragma once

#include "dxf/DXF_entity.h"

class DXF_POLYLINE : public DXF_entity {
public:
    enum Flag { CLOSED_M = 1, MESH = 16, CLOSED_N = 32, POLYFACE = 64 };

    ~DXF_POLYLINE() override;
    const char* kindName() const override { return "POLYLINE"; }
    int read(int unused) override;
    void Draw(float detail, Window3D* window) override;
    // The mesh's triangle strips or the polyface's polygons, with their
    // normals; nothing for a plain polyline or a mesh whose counts do not
    // fit the vertices read (reported once per run).
    void geometry(DXF_geometry& out) override;

    int getFlags() const { return flags; }
    int getMeshM() const { return meshM; }
    int getMeshN() const { return meshN; }
    bool isDrawn() const { return (flags & (MESH | POLYFACE)) != 0; }
    // The GL display list, 0 before the first draw.
    unsigned getListName() const { return listName; }

private:
    void meshGeometry(DXF_geometry& out);
    void polyfaceGeometry(DXF_geometry& out);
    const float* positionOf(int index) const;

    int flags = 0;
    int meshM = 0;
    int meshN = 0;
    unsigned listName = 0;
};
