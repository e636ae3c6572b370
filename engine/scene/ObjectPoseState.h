// The pose of a scene object drawn with its own placement (vessels,
// vehicles, text, screens...): its transform places the object's geometry.
#pragma once

#include <string>

#include "engine/pose/PoseState.h"

class ObjectPoseState : public PoseState {
public:
    ObjectPoseState(PosableStateUser* user, const std::string& name,
                    short orientationKind = ORIENTATION_PITCH_HEADING);
    // With copyValues it takes other's place: name, values, user and
    // couplings (other is deleted).
    ObjectPoseState(PosableStateBase* other, CopyValues copyValues);
    ~ObjectPoseState() override;

    // Keeps the true shape under the view's vertical exaggeration.
    void setIgnoreHeightExaggeration(bool ignore) { ignoreHeightExaggeration = ignore; }
    bool getIgnoreHeightExaggeration() const { return ignoreHeightExaggeration; }
    // A kind drawn in its true shape from the start (drawings, X3D
    // scenes): a saved element says only what differs from it.
    void keepTrueShapeByKind() { ignoreHeightExaggeration = trueShapeByKind = true; }
    bool keepsTrueShapeByKind() const { return trueShapeByKind; }

    // T * S * Rz(-heading) * Rx(-pitch) * Ry(roll), relative to the view's
    // position when a view is given.
    void applyTransform(ViewManager* view) override;

    const char* kindWord() const override { return "object"; }
    const char* className() const override { return "ObjectPoseState"; }

private:
    bool ignoreHeightExaggeration = false;
    bool trueShapeByKind = false;
};
