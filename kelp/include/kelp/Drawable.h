// Something that draws itself with OpenGL in its own coordinates, with
// whatever state (matrices, texture, colour) its caller has set.
#pragma once

namespace kelp {

class Drawable {
public:
    Drawable() = default;
    virtual ~Drawable() = default;
    Drawable(const Drawable&) = delete;
    Drawable& operator=(const Drawable&) = delete;

    // Needs a current GL context.
    virtual void Draw() = 0;
};

}  // namespace kelp
