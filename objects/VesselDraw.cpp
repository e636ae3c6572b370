// The own ship's overlays on top of the basic vessel: the depth marker and
// its label, the rudder with the predictor, and the cross-track line.

#include <GL/gl.h>

#include <cstdio>

#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"
#include "engine/view/ToglWindow.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "objects/Vessel.h"
#include "objects/VesselPredictor.h"

namespace {

constexpr std::uint32_t CURRENT_POSITION = PoseMask::CURRENT | PoseMask::POSITION;
constexpr std::uint32_t CURRENT_SCALE = PoseMask::CURRENT | PoseMask::SCALE;
constexpr std::uint32_t CURRENT_ORIENTATION = PoseMask::CURRENT | PoseMask::ORIENTATION;
// The depth label shows between these view scales, below this pitch.
constexpr double LABEL_MIN_SCALE = 0.002;
constexpr double LABEL_MAX_SCALE = 0.1;
constexpr double LABEL_MAX_PITCH = 30.0;
constexpr int LABEL_FONT = 8;

}  // namespace

std::string Vessel::depthLabel() const {
    // The depth itself; the marker's diagonals reach twice as deep.
    char text[64];
    // One decimal is shown: a depth of 12.34 reads "Depth: 12.3m".
    std::snprintf(text, sizeof text, "Depth: %.1fm", depth);
    return text;
}

bool Vessel::showsDepthLabel(double viewScale, double viewPitch) const {
    return depth != 0.0f && viewScale > LABEL_MIN_SCALE && viewScale < LABEL_MAX_SCALE &&
           viewPitch < LABEL_MAX_PITCH;
}

void Vessel::Draw(float detail, Window3D* window) {
    BasicVessel::Draw(detail, window);
    // The overlays use plain colours, so lighting stays off until the last line turns it on again.
    // An early return in between would leave it off for whatever is drawn next.
    glDisable(GL_LIGHTING);

    if (feeds[SOUNDER_FEED].source) {
        const float d = depth;
        const float* o = sounderOffset;
        const float third = widths[HULL] / 3.0f;
        // The half width is a third of the hull's width, but no more than the depth, which keeps
        // the diagonals at 45 degrees or steeper. For a hull 12 wide, a depth of 3 gives 3 and a
        // depth of 20 gives 4.
        const float w = third < d ? third : d;
        glColor3f(0.9f, 0.8f, 0.3f);
        glBegin(GL_LINES);
        // A plumb line with two crossed diagonals in the vertical planes
        // through it.
        glVertex3f(o[0], o[1], o[2]);
        glVertex3f(o[0], o[1], o[2] - 10.0f * d);
        // Each pair of diagonals runs from the sounder's level down to twice the depth, so they
        // cross on the plumb line at the depth itself: for 5 metres they end at 10 and cross at 5.
        glVertex3f(o[0] - w, o[1], o[2]);
        glVertex3f(o[0] + w, o[1], o[2] - 2.0f * d);
        glVertex3f(o[0] + w, o[1], o[2]);
        glVertex3f(o[0] - w, o[1], o[2] - 2.0f * d);
        glVertex3f(o[0], o[1] - w, o[2]);
        glVertex3f(o[0], o[1] + w, o[2] - 2.0f * d);
        glVertex3f(o[0], o[1] + w, o[2]);
        glVertex3f(o[0], o[1] - w, o[2] - 2.0f * d);
        glEnd();
        glPointSize(4.0f);

        ViewManager* view = window ? window->getViewManager() : nullptr;
        PosableStateBase* viewPose = view ? view->getPosableState() : nullptr;
        if (viewPose) {
            const double* angles = viewPose->getAngles(CURRENT_ORIENTATION);
            // Missing angles count as pitch 0, which passes the pitch limit.
            if (showsDepthLabel(viewPose->getScale(CURRENT_SCALE), angles ? angles[0] : 0.0)) {
                ToglWindow::drawString(o[0], o[1], o[2] - 3.0f, depthLabel().c_str(), 1,
                                       LABEL_FONT, 25, -20, true);
            }
        }
    }

    if (feeds[RUDDER_FEED].source) {
        if (predictorShown && predictor)
            predictor->Draw(detail, window);
        // Hiding the model hides the rudder but not the predictor above.
        if (hideModel == 0) {
            const float half = lengths[HULL] / 2.0f;
            const struct {
                float width;
                float rgb[3];
            } strokes[2] = {{2.0f, {1.0f, 1.0f, 0.0f}}, {8.0f, {0.0f, 0.0f, 0.0f}}};
            // Both strokes follow the same line, so their order and the depth test decide which
            // colour stays where they overlap.
            for (const auto& stroke : strokes) {
                glLineWidth(stroke.width);
                glColor3fv(stroke.rgb);
                glPushMatrix();
                // Moving before turning makes the blade swing about its own mounting point and not
                // about the ship's origin.
                glTranslatef(rudderOffset[0], rudderOffset[1], rudderOffset[2]);
                // Degrees, counter-clockwise seen from above. With a hull 20 long the blade is 10
                // long, and at 10 degrees its end lies near x 1.7, y -9.8 from the mounting point.
                glRotatef(rudderAngle, 0.0f, 0.0f, 1.0f);
                glBegin(GL_LINE_STRIP);
                glVertex3f(0.0f, 0.0f, 0.0f);
                glVertex3f(0.0f, -half, 0.0f);
                glEnd();
                glPopMatrix();
            }
            glLineWidth(1.0f);
        }
    }

    if (crossTrackShown != 0 && crossTrackPath) {
        PosableStateBase* pose = getPosableState();
        const double* at = pose ? pose->getPosition(CURRENT_POSITION) : nullptr;
        if (at) {
            glPushMatrix();
            // The identity drops the current transform until the pop, so the line is placed by the
            // position alone and does not turn with the ship.
            glLoadIdentity();
            glTranslatef(static_cast<float>(at[0]), static_cast<float>(at[1]),
                         static_cast<float>(at[2]));
            glLineWidth(2.0f);
            glColor3f(0.6f, 0.8f, 0.9f);
            glBegin(GL_LINE_STRIP);
            glVertex3f(0.0f, 0.0f, 0.0f);
            // The offset is subtracted: from position (100, 50), an offset of (3, -4) draws to
            // (97, 54).
            glVertex3f(-crossTrackX, -crossTrackY, 0.0f);
            glEnd();
            glPopMatrix();
        }
    }
    glEnable(GL_LIGHTING);
}
