// INSERT: a placed copy of a block, moved so that the block's base point
// lands on the insertion point, scaled, rotated about z and extruded.
#pragma once

#include "dxf/DXF_entity.h"

class DXF_BLOCK;

class DXF_INSERT : public DXF_entity {
public:
    // How deep inserts of blocks that insert blocks are drawn, and how many
    // block copies one top-level insert may draw in all: a block that
    // inserts itself ends there instead of drawing endlessly. The entities
    // of all copies in one frame of a drawing are bounded too (DXF).
    static constexpr int maxDepth = 8;
    static constexpr long maxCopiesPerInsert = 100000;

    const char* kindName() const override { return "INSERT"; }
    void Draw(float detail, Window3D* window) override;

    // Also boxes the copy: the block's box placed (its moved corners).
    void setBlock(DXF_BLOCK* target);
    DXF_BLOCK* getBlock() const { return block; }
    const double* getInsertionPoint() const { return point; }
    const double* getScale() const { return scale; }
    double getRotation() const { return rotation; }
    // The placement of the block's geometry (column by column, as GL takes
    // it): extrusion, insertion point, rotation (clockwise when the
    // drawing's angle direction is 1), scale, less the base point.
    void placement(double matrix[16], int angleDirection) const;

protected:
    void readOwnGroup() override;

private:
    double point[3] = {0.0, 0.0, 0.0};
    double scale[3] = {1.0, 1.0, 1.0};
    double rotation = 0.0;
    DXF_BLOCK* block = nullptr;
};
