// An animated, semi-transparent disc drawn around a scene object to
// suggest the sound it radiates: rings of colour drift outward across it
// a tenth of a ring per frame. The disc lies in the object's x-y plane.
#pragma once

#include <vector>

class AcousticSignature {
public:
    static constexpr int textureSize = 32;
    // Added to the phase by every draw.
    static constexpr float phaseStep = 0.10001f;

    // segments around the rim (at least 1); needs a current GL context,
    // since it creates the disc's texture.
    AcousticSignature(int segments, float radius);
    ~AcousticSignature();
    AcousticSignature(const AcousticSignature&) = delete;
    AcousticSignature& operator=(const AcousticSignature&) = delete;

    // Advances the phase and draws the disc as one triangle fan: lighting
    // and texturing end on and off again, the depth test on; blending
    // stays on.
    void draw();

    // Rim points: segments + 1, the last repeating the first.
    int getCount() const { return count; }
    float getRadius() const { return radius; }
    float getPhase() const { return phase; }
    const std::vector<float>& getSinTable() const { return sinTable; }
    const std::vector<float>& getCosTable() const { return cosTable; }
    // textureSize x textureSize RGBA texels, row (radial) by row.
    const unsigned char* getTextureImage() const { return image; }
    unsigned int getTextureName() const { return textureName; }

private:
    void fillImage();
    void createTexture();

    std::vector<float> sinTable;
    std::vector<float> cosTable;
    int count;
    float radius;
    unsigned char image[textureSize * textureSize * 4];
    unsigned int textureName = 0;
    float phase = 0;
};
