// A single building of a chart: a block of its height, with its function
// written above it.
#pragma once

#include <string>

#include "s57/S57_object.h"

extern const char* const s57FunctionNames[43];

class S57_building : public S57_object {
public:
    S57_building();
    const char* className() const override { return "S57_building"; }
    static Object* create();
    ObjectTypeInfo* getTypeInfo() override;

    void Draw(float detail, Window3D* window) override;
    void featureInfo(std::vector<std::string>& lines) override;
    void readAttributes(OGRFeature& feature, const S57ObjectClass& row, int index) override;

    int getFunction() const { return function; }

private:
    int function = 0;
    int labelOffset = 0;
    bool labelMeasured = false;
    // The function's name, drawn above the building every frame.
    std::string label;
};
