// Unit and angle constants shared by nearly every unit; each unit that
// includes this header has its own copies. The angle factors come from the
// single-precision pi on purpose: stored angles and poses were computed
// with these exact values.
#pragma once

constexpr float CM_PER_INCH = 2.54f;
constexpr float PIXELS_PER_CM = 37.64706f;
constexpr float PIXELS_PER_INCH =
    static_cast<float>(static_cast<double>(CM_PER_INCH) * static_cast<double>(PIXELS_PER_CM));
constexpr float SCREEN_DPI = PIXELS_PER_INCH;
constexpr double DEG_TO_RAD = static_cast<double>(3.1415927f) / 180.0;
constexpr double RAD_TO_DEG = 180.0 / static_cast<double>(3.1415927f);
