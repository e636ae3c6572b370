// LINE: a segment between two points in world coordinates.
#pragma once

#include "dxf/DXF_entity.h"

class DXF_LINE : public DXF_entity {
public:
    const char* kindName() const override { return "LINE"; }
    void Draw(float detail, Window3D* window) override;
    void geometry(DXF_geometry& out) override;

protected:
    void readOwnGroup() override;
    void finishRead() override;

private:
    float start[3] = {0.0f, 0.0f, 0.0f};
    float end[3] = {0.0f, 0.0f, 0.0f};
};
