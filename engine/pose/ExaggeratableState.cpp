/*
 * Keeps a current and a home vertical factor on top of a translatable state and answers scale
 * requests from them, passing other requests to TranslatableState. The mask selects the record,
 * and CURRENT wins when HOME is set too. Only the current factor reaches the drawing transform.
 */
#include "engine/pose/ExaggeratableState.h"

#include <GL/gl.h>

#include "engine/pose/GlMatrixSteps.h"

using namespace PoseMask;

ExaggeratableState::ExaggeratableState(PosableStateUser* user, const std::string& name)
    : PosableStateBase(user, name), TranslatableState(user, name) {}

// The base is told not to copy; takeOver runs in this body, once both factors are initialised and
// this class's overrides are in force.
ExaggeratableState::ExaggeratableState(PosableStateBase* other, CopyValues copyValues)
    : PosableStateBase(copyValues == CopyValues::Yes ? other : nullptr),
      TranslatableState(other, CopyValues::No) {
    if (copyValues == CopyValues::Yes && other)
        takeOver(other);
}

ExaggeratableState::~ExaggeratableState() = default;

void ExaggeratableState::getPoseParts(double position[3], Orientation* orientation,
                                      double* scale, std::uint32_t mask) {
    if ((mask & SCALE) && scale) {
        if (mask & CURRENT)
            *scale = currentExaggeration;
        else if (mask & HOME)
            *scale = homeExaggeration;
    }
    // The base gets a null scale pointer, so it cannot overwrite the value stored above.
    TranslatableState::getPoseParts(position, orientation, nullptr, mask);
}

double ExaggeratableState::getScale(std::uint32_t mask) {
    if (mask & SCALE) {
        if (mask & CURRENT)
            return currentExaggeration;
        if (mask & HOME)
            return homeExaggeration;
    }
    return TranslatableState::getScale(mask);
}

std::uint32_t ExaggeratableState::supportedMask(std::uint32_t mask) {
    if (mask & CURRENT)
        return mask & 0x803f3f;
    if (mask & HOME)
        return mask & 0x403f3f;
    return 0;
}

void ExaggeratableState::setScale(double scale, std::uint32_t mask) {
    if (!(mask & SCALE) || !(mask & (CURRENT | HOME)))
        return;
    float& stored = (mask & CURRENT) ? currentExaggeration : homeExaggeration;
    const float value = static_cast<float>(scale);
    // Class bits are reported even when the value is unchanged; SCALE is added only for a real
    // change, compared in float precision.
    std::uint32_t report = mask & CLASSES;
    if (value != stored) {
        stored = value;
        report |= SCALE;
    }
    if (report)
        changed(report);
}

void ExaggeratableState::scaleBy(double factor, std::uint32_t mask) {
    if (!(mask & SCALE) || !(mask & (CURRENT | HOME)))
        return;
    float& stored = (mask & CURRENT) ? currentExaggeration : homeExaggeration;
    stored *= static_cast<float>(factor);
    changed(mask & 0xc0c0ff);
}

void ExaggeratableState::applyTransform(ViewManager* view) {
    // Scaling comes before the translation, so the offset is stretched as well: height 10 at
    // factor 2 ends up at 20. transformMatrix keeps the same order.
    glScaled(1, 1, currentExaggeration);
    TranslatableState::applyTransform(view);
}

bool ExaggeratableState::transformMatrix(ViewManager* view, float m[16]) {
    glMatrixSteps::identity(m);
    glMatrixSteps::scale(m, 1.0f, 1.0f, currentExaggeration);
    translateMatrix(view, m);
    return true;
}
