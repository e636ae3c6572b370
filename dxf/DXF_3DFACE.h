// 3DFACE: a flat face of three or four corners (a triangle repeats its
// third corner as the fourth), lit on both sides.
#pragma once

#include "dxf/DXF_entity.h"

class DXF_3DFACE : public DXF_entity {
public:
    const char* kindName() const override { return "3DFACE"; }
    void Draw(float detail, Window3D* window) override;
    void geometry(DXF_geometry& out) override;
    const float* getNormal() const { return normal; }

protected:
    void readOwnGroup() override;
    void finishRead() override;

private:
    float corners[4][3] = {};
    float normal[3] = {0.0f, 0.0f, 1.0f};
    int hasFourthCorner = 0;
};
