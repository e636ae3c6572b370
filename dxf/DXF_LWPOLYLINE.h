// LWPOLYLINE: a 2-D polyline at an elevation in the plane of its extrusion
// direction, open or closed (flag 1).
#pragma once

#include "dxf/DXF_entity.h"

class DXF_LWPOLYLINE : public DXF_entity {
public:
    // The vertex count of group 90 reserves at most this many vertices;
    // vertices grow as they come whatever it says.
    static constexpr int maxReserved = 65536;

    const char* kindName() const override { return "LWPOLYLINE"; }
    void Draw(float detail, Window3D* window) override;
    void geometry(DXF_geometry& out) override;

    int getPointCount() const { return static_cast<int>(xy.size() / 2); }
    int getDeclaredCount() const { return declaredCount; }
    bool isClosed() const { return (flags & 1) != 0; }
    float getElevation() const { return elevation; }

protected:
    void readOwnGroup() override;
    void finishRead() override { xy.shrink_to_fit(); }

private:
    std::vector<float> xy;
    int declaredCount = 0;
    int flags = 0;
    float elevation = 0.0f;
};
