// A rotation, a translation and a uniform scale, applied as T·R·S: a point
// is scaled, then rotated, then moved.
#pragma once

#include "kelp/Position.h"
#include "kelp/Quaternion.h"

namespace kelp {

class Transform {
public:
    // The identity: no rotation, no translation, scale 1.
    Transform() = default;

    // Multiplies the current GL matrix by T·R·S.
    void apply();

    // Multiplies the scale by factor; setScale replaces it.
    void Scale(float factor) { scale *= factor; }
    void setScale(float newScale) { scale = newScale; }
    float getScale() const { return scale; }

    void setRotation(const Quaternion& newRotation) { rotation = newRotation; }
    // The rotation held inside the transform, valid as long as it lives.
    const Quaternion& getRotation() const { return rotation; }

    void setTranslation(const Position& newTranslation) { translation = newTranslation; }
    // The translation held inside the transform, valid as long as it lives.
    const Position& getTranslation() const { return translation; }

private:
    Quaternion rotation;
    Position translation;
    float scale = 1.0f;
};

}  // namespace kelp
