// A buoy of a chart: a solid symbol of its shape riding the tide, growing
// less than linearly as the view zooms out, a bitmap marker when far, and
// its name when the pointer comes near.
#pragma once

#include "s57/S57_beacon.h"

class Glyph;

extern const char* const s57BuoyShapeNames[9];

class S57_buoy : public S57_beacon {
public:
    S57_buoy();
    const char* className() const override { return "S57_buoy"; }
    static Object* create();
    ObjectTypeInfo* getTypeInfo() override;

    // Without a window: the base point.
    void Draw(float detail, Window3D* window) override;
    void readAttributes(OGRFeature& feature, const S57ObjectClass& row, int index) override;
    void shapeInfo(std::vector<std::string>& lines) override;

    // The symbol of a BOYSHP code; the shape-0 cube for codes without one.
    static Glyph* glyphFor(int shape);
};
