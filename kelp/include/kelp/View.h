// A camera placed by a transform (not owned; the caller keeps it alive).
// apply(eyeOffset) multiplies the current GL matrix by the viewing matrix:
// the inverse of the camera's transform, with the eye moved eyeOffset along
// the camera's own x axis (one eye of a stereo pair; 0 for mono). Without a
// transform the camera sits at the origin. A zero scale cannot be undone and
// is left out of the inverse.
#pragma once

#include "kelp/Transform.h"

namespace kelp {

class View {
public:
    View() = default;

    void setTransform(Transform* newTransform) { transform = newTransform; }
    Transform* getTransform() { return transform; }

    void apply(float eyeOffset) const;
    // The mono view: apply(0).
    void apply() const { apply(0.0f); }

    // The vertical field of view in degrees, for the projection a screen
    // sets up (45 unless set; kept within (0, 180)).
    float getFov() const { return fov; }
    void setFov(float degrees) { fov = degrees > 0.0f && degrees < 180.0f ? degrees : fov; }

private:
    Transform* transform = nullptr;
    float fov = 45.0f;
};

}  // namespace kelp
