// What the view's drags and nudges read of a pose: its scale as the world
// size of a step, and its pitch and heading.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/pose/PosableStateBase.h"

namespace viewsteps {

constexpr std::uint32_t CURRENT_SCALE = PoseMask::CURRENT | PoseMask::SCALE;
constexpr std::uint32_t CURRENT_ANGLES = PoseMask::CURRENT | PoseMask::ORIENTATION;

// unit / scale, the world length of one step; false (nothing to move) for
// a scale of 0, below 0 or not finite, which would make the step endless
// (or, at an infinite scale, 0, which a drag divides by).
inline bool worldStep(PosableStateBase* pose, double unit, float& step) {
    const double scale = pose ? pose->getScale(CURRENT_SCALE) : 0.0;
    if (!(scale > 0.0) || !std::isfinite(scale))
        return false;
    step = static_cast<float>(unit / scale);
    return std::isfinite(step) && step > 0.0f;
}

inline void pitchHeading(PosableStateBase* pose, float& pitch, float& heading) {
    const double* angles = pose ? pose->getAngles(CURRENT_ANGLES) : nullptr;
    pitch = angles ? static_cast<float>(angles[0]) : 0.0f;
    heading = angles ? static_cast<float>(angles[1]) : 0.0f;
}

}  // namespace viewsteps
