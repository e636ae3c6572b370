// One RGBA pixel of 8-bit channels, laid out as four consecutive bytes so
// that a row of pixels is what OpenGL takes as GL_RGBA / GL_UNSIGNED_BYTE.
#pragma once

#include <cstdint>

namespace kelp {

struct Pixel {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;

    Pixel() = default;
    // Every channel, alpha included, takes the byte: Pixel(0) is
    // transparent black, which an alpha test hides.
    explicit Pixel(std::uint8_t all) : r(all), g(all), b(all), a(all) {}
    Pixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha = 255)
        : r(red), g(green), b(blue), a(alpha) {}

    bool operator==(const Pixel& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Pixel& o) const { return !(*this == o); }
};

static_assert(sizeof(Pixel) == 4, "a pixel must be four packed bytes");

}  // namespace kelp
