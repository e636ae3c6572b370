// A beacon of a chart, the base of buoys: a shape, special purposes, and
// the supplemental features (lights, fog signals, daymarks, topmarks) that
// its LNAM_REFS attach to it, shown on its page.
#pragma once

#include <vector>

#include "s57/S57_object.h"

class S57_supplemental;

extern const char* const s57BeaconShapeNames[8];

class S57_beacon : public S57_object {
public:
    S57_beacon();
    // Its supplements lose their parent.
    ~S57_beacon() override;

    const char* className() const override { return "S57_beacon"; }
    static Object* create();
    ObjectTypeInfo* getTypeInfo() override;

    void featureInfo(std::vector<std::string>& lines) override;
    void readAttributes(OGRFeature& feature, const S57ObjectClass& row, int index) override;
    // Also attaches the supplements named by LNAM_REFS.
    void resolveReferences(const S57LnamMap& lnams, const std::string& cellDirectory) override;
    // Purpose and shape lines.
    virtual void shapeInfo(std::vector<std::string>& lines);

    int getShape() const { return shape; }
    // The live supplements, in the order of the references.
    std::vector<S57_supplemental*> getSupplements() const;
    void forgetSupplement(const S57_supplemental* supplement);

protected:
    int shape = 0;
    std::vector<Watch<S57_supplemental>> supplements;
};
