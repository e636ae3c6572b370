// A group of soundings of a chart: every sounding a point at its depth with
// the depth written beside it in the chart manner, whole metres with the
// tenths as a smaller digit.
#pragma once

#include <string>
#include <vector>

#include "s57/S57_object.h"

class S57_sounding : public S57_object {
public:
    S57_sounding();
    const char* className() const override { return "S57_sounding"; }
    static Object* create();
    ObjectTypeInfo* getTypeInfo() override;

    void Draw(float detail, Window3D* window) override;
    void readAttributes(OGRFeature& feature, const S57ObjectClass& row, int index) override;

    // The whole metres right-aligned in four characters (wider when they
    // need it) and the tenths digit of an S-57 depth (positive down); a
    // drying height keeps its minus sign ("  -0" and "8" for -0.8 m); both
    // empty for a depth that is not a finite number.
    static void depthLabel(double depth, std::string& metres, std::string& tenths);

    const std::vector<std::string>& getLabels() const { return labels; }
    const std::vector<std::string>& getTenths() const { return tenths; }

private:
    std::vector<std::string> labels;
    std::vector<std::string> tenths;
    // Pixel widths of the labels in font 7, measured at the first draw.
    std::vector<int> labelWidths;
};
