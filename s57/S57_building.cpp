/*
 * Gives a building feature its look: a default colour, a default height for outlines and its
 * function's name above it. Attribute reading relies on the base class for the common fields and
 * on the geometry being set before it, because the height default depends on the geometry type.
 * Drawing and the information lines then use the function code and label kept from that read.
 */
#include "s57/S57_building.h"

#include <GL/gl.h>
#include <ogr_core.h>

#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/view/ToglWindow.h"
#include "s57/S57Types.h"

namespace {
const bool buildingProvided = (S57Types::building.provide(&S57_building::create), true);
}

const char* const s57FunctionNames[43] = {
    "", "", "harbour-master's office", "custom office", "health office", "hospital",
    "post office", "hotel", "railway station", "police station", "water-police station",
    "pilot office", "pilot lookout", "bank office", "headquarters for district control",
    "transit shed/warehouse", "factory", "power station", "administrative",
    "educational facility", "church", "chapel", "temple", "pagoda", "shinto shrine",
    "buddhist temple", "mosque", "marabout", "lookout", "communication", "television", "radio",
    "radar", "light support", "microwave", "cooling", "observation", "timeball", "clock",
    "control", "airship mooring", "stadium", "bus station"};

S57_building::S57_building() {
    height = 0.0;
    pointSize = 3.0;
}

Object* S57_building::create() { return new S57_building(); }

ObjectTypeInfo* S57_building::getTypeInfo() { return S57Types::building.getTypeInfo(); }

void S57_building::readAttributes(OGRFeature& feature, const S57ObjectClass& row, int index) {
    // Set before the base call, so that a COLOUR in the feature replaces this default.
    setColor(0.4f, 0.3f, 0.2f);
    S57_object::readAttributes(feature, row, index);
    const int flat = wkbFlatten(static_cast<OGRwkbGeometryType>(geometryType));
    // Checked after the base call, which overwrites height from HEIGHT; a point without one stays
    // at 0.
    if ((flat == wkbLineString || flat == wkbPolygon) && height <= 0.0)
        height = 3.0;
    function = fieldInt(feature, "FUNCTN");
    if (function > 0)
        label = s57TableName(s57FunctionNames, 43, function);
}

void S57_building::Draw(float detail, Window3D* window) {
    S57_object::Draw(detail, window);
    if (height > 0.0) {
        glPushMatrix();
        glTranslated(0.0, 0.0, height);
        S57_object::Draw(detail, window);
        glPopMatrix();
    }
    if (function > 0) {
        if (!labelMeasured) {
            // Half the width to the left centres the text: 41 gives -20. The flag keeps this to
            // the first labelled draw.
            labelOffset = -ToglWindow::getBitmapStringWidth(label.c_str(), 6) / 2;
            labelMeasured = true;
        }
        ToglWindow::drawString(0.0f, 0.0f, static_cast<float>(height + 10.0), label.c_str(), 1, 6,
                               labelOffset, 0, false);
    }
}

void S57_building::featureInfo(std::vector<std::string>& lines) {
    if (function > 0)
        lines.push_back("Function:\t" + label + "\n");
}
