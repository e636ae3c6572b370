// The base of every texture that scene objects drape over their surfaces.
// Holds the program-wide transparent-blend threshold: texels whose alpha
// is not above it are not drawn.
#pragma once

#include "engine/Persistence.h"

// Its name is its file state's display name.
class TextureMap : public virtual Persistence {
public:
    virtual ~TextureMap();

    // The kind of texture; 0 is a colour look-up table, -1 a texture of no
    // particular kind.
    virtual int getType() const { return -1; }
    // Drapes the texture over what is drawn next, plainly or placed at a
    // position (three doubles), and releases it afterwards. The kinds of
    // texture that draw override them.
    virtual void apply() {}
    virtual void applyAt(const double* position) { apply(); }
    virtual void release() {}

    // Stores the threshold (0.0 to 1.0; callers check the range) and raises
    // "sceneChanged" on the internal mediator so that every window redraws.
    static void setTransparentBlendThreshold(float threshold);
    static float getTransparentBlendThreshold();
};
