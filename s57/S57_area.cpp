/*
 * Gives an area a colour and a kind from its class acronym, then lets the kind decide whether a
 * depth is read and shown. setObjectClass must therefore run before readAttributes.
 */
#include "s57/S57_area.h"

#include <cstdio>

#include "engine/scene/ObjectTypeRegistry.h"
#include "s57/S57Types.h"

namespace {
const bool areaProvided = (S57Types::area.provide(&S57_area::create), true);
}

S57_area::S57_area() { setColor(0.8f, 0.2f, 0.9f); }

Object* S57_area::create() { return new S57_area(); }

ObjectTypeInfo* S57_area::getTypeInfo() { return S57Types::area.getTypeInfo(); }

// Anchorage, cable and pipeline areas match no branch and keep the constructor's colour and the
// kind OTHER.
void S57_area::setObjectClass(const std::string& acronym) {
    if (acronym == "CTNARE") {
        setColor(0.8f, 0.8f, 0.4f);
        kind = CAUTION;
    } else if (acronym == "RESARE") {
        setColor(0.9f, 0.6f, 0.3f);
        kind = RESTRICTED;
    } else if (acronym == "DRGARE") {
        setColor(0.1f, 0.1f, 0.1f);
        kind = DREDGED;
        lineWidth = 2.0;
    } else if (acronym == "ISTZNE") {
        setColor(0.7f, 0.9f, 0.7f);
        kind = INSHORE_TRAFFIC;
    }
}

void S57_area::readAttributes(OGRFeature& feature, const S57ObjectClass& row, int index) {
    S57_object::readAttributes(feature, row, index);
    if (kind == DREDGED)
        depth = fieldDouble(feature, "DRVAL1");
}

void S57_area::featureInfo(std::vector<std::string>& lines) {
    if (kind == DREDGED) {
        char line[128];
        // A DRVAL1 of 10 prints as 10.0 m and 32.8 ft.
        std::snprintf(line, sizeof line, "Depth:\t%.1f m shoalest depth (%.1f ft)\n", depth,
                      depth * 3.2808399);
        lines.push_back(line);
    }
    S57_object::featureInfo(lines);
}
