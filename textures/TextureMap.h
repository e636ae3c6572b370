// The base of every texture that scene objects drape over their surfaces.
// Holds the program-wide transparent-blend threshold: texels whose alpha
// is not above it are not drawn.
#pragma once

#include "engine/Persistence.h"

// Its name is its file state's display name.
class TextureMap : public virtual Persistence {
public:
    virtual ~TextureMap();

    // Stores the threshold (0.0 to 1.0; callers check the range) and raises
    // "sceneChanged" on the internal mediator so that every window redraws.
    static void setTransparentBlendThreshold(float threshold);
    static float getTransparentBlendThreshold();
};
