/*
 * Turns an object's stored pose into GL matrix calls, and lets an object pose be built in the
 * place of another pose. The base class holds the pose values. applyTransform multiplies
 * translation, scale and rotation onto the current matrix in that order, so vertices are rotated
 * first, then scaled, then moved.
 */
#include "engine/scene/ObjectPoseState.h"

#include <GL/gl.h>

#include "engine/view/ViewManager.h"

ObjectPoseState::ObjectPoseState(PosableStateUser* user, const std::string& name,
                                 short orientationKind)
    : PoseState(user, name, orientationKind) {}

ObjectPoseState::ObjectPoseState(PosableStateBase* other, CopyValues copyValues)
    : PoseState(copyValues == CopyValues::Yes ? other : nullptr) {
    if (copyValues != CopyValues::Yes || !other)
        return;
    // The object's true shape stays its own through the substitution.
    if (const auto* own = dynamic_cast<const ObjectPoseState*>(other)) {
        ignoreHeightExaggeration = own->ignoreHeightExaggeration;
        trueShapeByKind = own->trueShapeByKind;
    }
    // Comes last because other is gone afterwards: the flags above must be read before it.
    takeOver(other);
}

ObjectPoseState::~ObjectPoseState() = default;

void ObjectPoseState::applyTransform(ViewManager* view) {
    const PoseRecord& pose = current;
    if (view) {
        const double* eye = view->getPosition();
        glTranslated(pose.x - eye[0], pose.y - eye[1], pose.z - eye[2]);
    } else {
        glTranslated(pose.x, pose.y, pose.z);
    }

    // Never drawn smaller than the minimum number of pixels per metre.
    double scale = pose.scale;
    if (getMinimumPixelsPerMeter() > 0 && view) {
        const double position[3] = {pose.x, pose.y, pose.z};
        const double pixel = view->getPixelSizeAt(position);
        // A minimum of 2 pixels per metre gives a limit of 0.5; where a pixel covers 2, the scale
        // grows fourfold.
        const double limit = 1.0 / getMinimumPixelsPerMeter();
        if (limit < pixel)
            scale = pixel * scale / limit;
    }
    if (getIgnoreHeightExaggeration() && view)
        glScaled(scale, scale, scale / view->getHeightExaggeration());
    else
        glScaled(scale, scale, scale);

    const Orientation& o = pose.orientation;
    // An orientation of a kind not named here leaves the object unrotated.
    if (o.kind == ORIENTATION_PITCH_HEADING) {
        glRotated(-o.o2, 0, 0, 1);
        glRotated(-o.o1, 1, 0, 0);
        glRotated(o.o3, 0, 1, 0);
    } else if (o.kind == ORIENTATION_ANGLE_AXIS) {
        glRotated(o.o0, o.o1, o.o2, o.o3);
    }
}
