/*
 * Draws a landmark as the base feature plus a vertical line, with a label at its top built from
 * the function and category codes. The label is composed when attributes are read and measured at
 * the first draw that needs it, while the information lines look the two names up separately.
 */
#include "s57/S57_landmark.h"

#include <GL/gl.h>

#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/view/ToglWindow.h"
#include "s57/S57_building.h"
#include "s57/S57Types.h"

namespace {
const bool landmarkProvided = (S57Types::landmark.provide(&S57_landmark::create), true);
}

const char* const s57LandmarkCategoryNames[22] = {
    "",         "cairn",           "cemetery",     "chimney",      "dish Aerial",
    "flagstaff (flagpole)", "flare Stack", "mast",    "windsock",     "monument",
    "column (pillar)", "memorial plaque", "obelisk", "statue", "cross", "dome",
    "radar scanner", "tower", "windmill", "windmotor", "spire/minaret", "large rock/boulder"};

S57_landmark::S57_landmark() { pointSize = 5.0; }

Object* S57_landmark::create() { return new S57_landmark(); }

ObjectTypeInfo* S57_landmark::getTypeInfo() { return S57Types::landmark.getTypeInfo(); }

void S57_landmark::readAttributes(OGRFeature& feature, const S57ObjectClass& row, int index) {
    S57_object::readAttributes(feature, row, index);
    function = fieldInt(feature, "FUNCTN");
    category = fieldInt(feature, "CATLMK");
    if (function > 0 || category > 0) {
        // Once one code is positive, a negative other becomes 0, whose table entry is empty, so
        // the label gets no "Unknown (-1)" text. Category 3 alone gives " chimney".
        if (function < 0)
            function = 0;
        if (category < 0)
            category = 0;
        label = s57TableName(s57FunctionNames, 43, function) + " " +
                s57TableName(s57LandmarkCategoryNames, 22, category);
    }
}

void S57_landmark::Draw(float detail, Window3D* window) {
    S57_object::Draw(detail, window);
    glBegin(GL_LINES);
    glVertex3d(0.0, 0.0, 0.0);
    // A height of 20 puts the top at 95, where the label is also placed.
    glVertex3d(0.0, 0.0, 75.0 + height);
    glEnd();
    // Without a positive code the label stays empty and drawing ends with the line.
    if (label.empty())
        return;
    if (!labelMeasured) {
        labelOffset = -ToglWindow::getBitmapStringWidth(label.c_str(), 6) / 2;
        labelMeasured = true;
    }
    ToglWindow::drawString(0.0f, 0.0f, static_cast<float>(75.0 + height), label.c_str(), 1, 6,
                           labelOffset, 0, false);
}

void S57_landmark::featureInfo(std::vector<std::string>& lines) {
    if (function > 0)
        lines.push_back("Function:\t" + s57TableName(s57FunctionNames, 43, function) + "\n");
    if (category > 0)
        lines.push_back("Category:\t" + s57TableName(s57LandmarkCategoryNames, 22, category) +
                        "\n");
}
