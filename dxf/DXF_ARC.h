// ARC: a circular arc about a centre, counter-clockwise from the start to
// the end angle (degrees) in the plane of its extrusion direction.
#pragma once

#include "dxf/DXF_entity.h"

class DXF_ARC : public DXF_entity {
public:
    // An arc spans at most a full turn: a wider span draws one turn.
    static constexpr float maxSpan = 360.0f;

    const char* kindName() const override { return "ARC"; }
    void Draw(float detail, Window3D* window) override;
    // One line strip, centred at the origin of the arc's plane moved to
    // the centre: a vertex at every whole degree from the start, then the
    // end itself.
    void geometry(DXF_geometry& out) override;

    float getStartAngle() const { return startAngle; }
    float getEndAngle() const { return endAngle; }

protected:
    void readOwnGroup() override;

private:
    // Raises an end below the start by a turn (kept); false when nothing
    // is to be drawn (no radius, angles not numbers).
    bool prepare();
    // Fills xy with the strip's points relative to the centre.
    void points(std::vector<float>& xy) const;

    float centre[3] = {0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
    float startAngle = 0.0f;
    float endAngle = 0.0f;
};
