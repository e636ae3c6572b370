// A landmark of a chart: a point with a tall marker line, its function and
// category written at the top.
#pragma once

#include <string>

#include "s57/S57_object.h"

extern const char* const s57LandmarkCategoryNames[22];

class S57_landmark : public S57_object {
public:
    S57_landmark();
    const char* className() const override { return "S57_landmark"; }
    static Object* create();
    ObjectTypeInfo* getTypeInfo() override;

    void Draw(float detail, Window3D* window) override;
    void featureInfo(std::vector<std::string>& lines) override;
    void readAttributes(OGRFeature& feature, const S57ObjectClass& row, int index) override;

    const std::string& getLabel() const { return label; }

private:
    int function = 0;
    int category = 0;
    int labelOffset = 0;
    bool labelMeasured = false;
    std::string label;
};
