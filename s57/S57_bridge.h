// A bridge of a chart: its outline at water level, its deck at the
// vertical clearance, and for an opening bridge the range up to the open
// clearance as a wire frame.
#pragma once

#include "s57/S57_object.h"

extern const char* const s57BridgeCategoryNames[13];

class S57_bridge : public S57_object {
public:
    const char* className() const override { return "S57_bridge"; }
    static Object* create();
    ObjectTypeInfo* getTypeInfo() override;

    void Draw(float detail, Window3D* window) override;
    void featureInfo(std::vector<std::string>& lines) override;
    void readAttributes(OGRFeature& feature, const S57ObjectClass& row, int index) override;

    // Opening, swing, lifting and bascule bridges.
    bool isOpening() const { return category >= 2 && category <= 5; }
    float getClosedClearance() const { return closedClearance; }
    float getOpenClearance() const { return openClearance; }

private:
    int category = 0;
    float closedClearance = 0.0f;
    float openClearance = 0.0f;
};
