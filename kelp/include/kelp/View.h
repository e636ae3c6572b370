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

private:
    Transform* transform = nullptr;
};

}  // namespace kelp
