/*
 * Reads a bridge's clearances and draws its outline up to three times: at water level, raised to
 * the closed clearance, and as a wire frame from the closed to the open clearance. The category
 * decides which clearance fields are read, and a bridge that does not open gets the same value for
 * both.
 */
#include "s57/S57_bridge.h"

#include <GL/gl.h>

#include <cstdio>

#include "engine/scene/ObjectTypeRegistry.h"
#include "s57/S57Types.h"

namespace {
const bool bridgeProvided = (S57Types::bridge.provide(&S57_bridge::create), true);
}

const char* const s57BridgeCategoryNames[13] = {
    "Unknown",   "Fixed",       "Opening",     "Swing",       "Lifting",  "Bascule",   "Pontoon",
    "Draw bridge", "Transporter", "Foot bridge", "Viaduct", "Aqueduct", "Suspension"};

Object* S57_bridge::create() { return new S57_bridge(); }

ObjectTypeInfo* S57_bridge::getTypeInfo() { return S57Types::bridge.getTypeInfo(); }

void S57_bridge::readAttributes(OGRFeature& feature, const S57ObjectClass& row, int index) {
    S57_object::readAttributes(feature, row, index);
    category = fieldInt(feature, "CATBRG");
    // isOpening tests the category, which therefore has to be read first.
    if (isOpening()) {
        closedClearance = static_cast<float>(fieldDouble(feature, "VERCCL"));
        openClearance = static_cast<float>(fieldDouble(feature, "VERCOP"));
    } else {
        openClearance = static_cast<float>(fieldDouble(feature, "VERCLR"));
        closedClearance = openClearance;
    }
}

void S57_bridge::Draw(float detail, Window3D* window) {
    // Without a positive closed clearance there is no height to raise the deck to, so the base
    // class draws the outline once.
    if (closedClearance <= 0.0f) {
        S57_object::Draw(detail, window);
        return;
    }
    useOwnColor = false;
    height = 0.0;
    glColor3f(0.5f, 0.6f, 0.7f);
    S57_object::Draw(detail, window);
    useOwnColor = true;
    glPushMatrix();
    glTranslated(0.0, 0.0, closedClearance);
    lineWidth = 2.0;
    S57_object::Draw(detail, window);
    lineWidth = 1.0;
    if (openClearance != closedClearance) {
        useOwnColor = false;
        glColor3f(0.8f, 0.7f, 0.5f);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        // The matrix is still raised by the closed clearance, so the height is only the
        // difference: closed at 5 and open at 20 gives 15, and the frame ends at 20.
        height = openClearance - closedClearance;
        S57_object::Draw(detail, window);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        useOwnColor = true;
    }
    glPopMatrix();
    height = 0.0;
}

void S57_bridge::featureInfo(std::vector<std::string>& lines) {
    lines.push_back("Category:\t" + s57TableName(s57BridgeCategoryNames, 13, category) + "\n");
    char line[160];
    if (isOpening())
        std::snprintf(line, sizeof line, "Clearance:\t%.2fm(closed) - %.2fm(open)\n",
                      closedClearance, openClearance);
    else
        std::snprintf(line, sizeof line, "Clearance:\t%.2fm\n", closedClearance);
    lines.push_back(line);
}
