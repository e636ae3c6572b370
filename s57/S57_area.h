// Regulated and charted areas of a chart (anchorage, cable, caution,
// dredged, inshore traffic, pipeline and restricted areas): a colour per
// class, and a dredged area's depth on its page.
#pragma once

#include "s57/S57_object.h"

class S57_area : public S57_object {
public:
    enum Kind { OTHER = 0, CAUTION = 1, RESTRICTED = 2, DREDGED = 3, INSHORE_TRAFFIC = 4 };

    S57_area();
    const char* className() const override { return "S57_area"; }
    static Object* create();
    ObjectTypeInfo* getTypeInfo() override;

    void featureInfo(std::vector<std::string>& lines) override;
    void setObjectClass(const std::string& acronym) override;
    void readAttributes(OGRFeature& feature, const S57ObjectClass& row, int index) override;

    int getKind() const { return kind; }
    double getDepth() const { return depth; }

private:
    int kind = OTHER;
    double depth = 0.0;
};
