// A scene object's idle step (following its pose history to the scene
// time), its visibility per window and the extras its collection draws
// after it.

#include <GL/gl.h>
#include <GL/freeglut.h>

#include <cmath>
#include <string>

#include "engine/base/GlutOnDemand.h"
#include "engine/scene/Object.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/base/ProgramWide.h"
#include "engine/scene/Scene3D.h"
#include "engine/scene/SceneTextureNames.h"
#include "engine/view/TimeControl.h"
#include "engine/view/ViewManager.h"
#include "engine/scene/ViewRanges.h"
#include "engine/view/Window3D.h"
#include "relationships/ObjectHistory.h"
#include "utilities/AcousticSignature.h"

namespace {

constexpr std::uint32_t CURRENT_ORIENTATION = 0xBF0000;
constexpr std::uint32_t CURRENT_SCALE = 0x80003F;
constexpr double DEGREES_PER_RADIAN = 180.0 / M_PI;

}  // namespace

TextureMap* Object::findSceneTexture(const std::string& nameOrId) {
    Scene3D* scene = Scene3D::instance();
    return scene ? scene->FindTexture(nameOrId) : nullptr;
}

double Object::sceneSurfaceHeight(double x, double y) {
    Scene3D* scene = Scene3D::instance();
    return scene ? scene->getRoot()->getHeight(x, y) : NO_VALUE;
}

std::string Object::pendingTextureListedName() const {
    return pendingTextureNames ? pendingTextureNames->listed(pendingTextureName) : pendingTextureName;
}

void Object::Idle(double time) {
    if (!pendingTextureName.empty()) {
        const std::string name = pendingTextureListedName();
        pendingTextureName.clear();
        pendingTextureNames.reset();
        setTexture(findSceneTexture(name));
    }
    // Colours copied from a colour table follow its edits by the next frame.
    followTextureEdits();
    // Updated only once the scene time moved by a thousandth of the rate.
    const float rate = timeControl ? static_cast<float>(timeControl->getRate()) : 1.0f;
    const double threshold = rate / 1000.0f;
    if (time - threshold < lastIdleTime && time + threshold > lastIdleTime)
        return;
    lastIdleTime = time;
    if (!history)
        return;
    history->pathIdle(time);

    if (limitToHistoryTime) {
        const double first = history->getStartTime();
        const double last = history->getEndTime();
        if (std::isnan(first) || std::isnan(last))
            outsideTimeWindow = 0;
        else if (time + preShowTime < first)
            outsideTimeWindow = 1;
        else
            outsideTimeWindow = time - postShowTime > last ? 1 : 0;
    }

    double position[3] = {0, 0, 0};
    Orientation orientation;
    bool found = false;
    bool hasOrientation = false;
    if (followHistory) {
        double value = -1.0;
        if (history->getPoseAtTime(time, position, orientation, value)) {
            found = hasOrientation = true;
            // A value is a height above the surface (a towed body's depth
            // below a ship, say) once the recorded depth lies beyond it.
            if (value >= 0.0 && std::fabs(position[2]) > value) {
                const double surface = sceneSurfaceHeight(position[0], position[1]);
                if (surface != NO_VALUE)
                    position[2] = surface + value;
            }
        }
    } else if (history->moveCursorTo(time)) {
        ObjectHistory::Sample sample;
        if (history->getCurrentSample(sample)) {
            position[0] = sample.x;
            position[1] = sample.y;
            position[2] = sample.z;
            orientation = sample.orientation;
            found = hasOrientation = true;
        }
    }
    if (!found)
        return;
    PosableStateBase* posable = getPosableState();
    if (!posable)
        return;
    posable->beginChange();
    posable->setPosition(position, CURRENT_POSITION);
    if (turnAlongPath) {
        ObjectHistory::Sample next;
        if (history->nextSample(next)) {
            const double dx = next.x - position[0];
            const double dy = next.y - position[1];
            pathHeading = static_cast<float>(90.0 - std::atan2(dy, dx) * DEGREES_PER_RADIAN);
            posable->setPitchHeading(0.0, pathHeading, CURRENT_ORIENTATION);
        }
    } else if (hasOrientation) {
        posable->setOrientation(orientation, CURRENT_ORIENTATION);
    }
    // Listeners hear of the update once; the state stays muted until the
    // next step, which reports what changed in between.
    posable->flushChange();
}

bool Object::isVisibleIn(Window3D* window) {
    if (!isShownIn(window))
        return false;
    ObjectCollection* owner = getParent();
    return !owner || owner->isVisibleIn(window);
}

bool Object::isShownIn(Window3D* window) {
    Window3D* only = renderWindow.get();
    bool shown = visible != 0 && (!window || !only || window == only);
    if (shown && viewRanges && window) {
        ViewManager* view = window->getViewManager();
        const double* eye = view ? view->getEyepoint() : nullptr;
        double centre[3] = {0, 0, 0};
        if (viewRanges->centre) {
            for (int i = 0; i < 3; ++i)
                centre[i] = (*viewRanges->centre)[i];
        } else {
            copyPosition(centre);
        }
        if (eye) {
            if (viewRanges->useHeading) {
                double angle =
                    std::atan2(centre[1] - eye[1], centre[0] - eye[0]) * DEGREES_PER_RADIAN;
                if (angle < 0.0)
                    angle += 360.0;
                const double low = viewRanges->minHeading;
                const double high = viewRanges->maxHeading;
                const bool inside =
                    low <= high ? (low <= angle && angle < high) : (angle >= low || angle < high);
                if (!inside)
                    return false;
            }
            if (viewRanges->useDistance) {
                const float dx = static_cast<float>(centre[0] - eye[0]);
                const float dy = static_cast<float>(centre[1] - eye[1]);
                const float distance = std::sqrt(dx * dx + dy * dy);
                if (!(viewRanges->minDistance <= distance && distance < viewRanges->maxDistance))
                    return false;
            }
        }
        if (viewRanges->useScale) {
            PosableStateBase* viewPose = window->getPoseState();
            const double scale = viewPose ? viewPose->getScale(CURRENT_SCALE) : 0.0;
            if (!(viewRanges->minScale <= scale && scale < viewRanges->maxScale))
                return false;
        }
    }
    return shown;
}

void Object::drawExtras(int eye, Window3D* window) {
    if (spheroid) {
        glPushMatrix();
        glColor3fv(spheroidColor);
        glScalef(spheroidRadii[0], spheroidRadii[1], spheroidRadii[2]);
        GlutOnDemand::ensureStarted();
        glutWireSphere(1.0, 10, 10);
        glPopMatrix();
    }
    if (acousticSignatureWanted && !acousticSignature)
        acousticSignature = std::make_unique<AcousticSignature>(20, acousticSignatureSize);
    if (acousticSignature)
        acousticSignature->draw();
    // The history's path around the last idle time, in the line's frame.
    if (history)
        history->drawPathInView(lastIdleTime, static_cast<float>(eye), window);
    if (hud) {
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glColor3f(1.0f, 1.0f, 1.0f);
        glDisable(GL_LIGHTING);
        const std::string readout = cursorReadout();
        ToglWindow::drawString(0.01f, 0.95f, 0.0f, readout.c_str(), 0, 3, 0, 0, false);
        glEnable(GL_LIGHTING);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }
}
