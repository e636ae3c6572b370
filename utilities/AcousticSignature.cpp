#include "utilities/AcousticSignature.h"

#include <GL/gl.h>

#include <cmath>

namespace {

struct Band {
    float below;  // upper bound of f for this colour
    unsigned char red, green, blue;
};

// Red-orange at the centre through yellow, green and cyan to blue at the rim.
const Band bands[] = {
    {0.09f, 255, 64, 0},   {0.177f, 200, 200, 64}, {0.3535f, 64, 255, 128},
    {0.5f, 0, 255, 255},   {0.707f, 0, 128, 200},  {2.0f, 0, 0, 80},
};

}  // namespace

AcousticSignature::AcousticSignature(int segments, float radius)
    : count((segments < 1 ? 1 : segments) + 1), radius(radius) {
    const int n = count - 1;
    sinTable.resize(static_cast<std::size_t>(count));
    cosTable.resize(static_cast<std::size_t>(count));
    for (int i = 0; i <= n; ++i) {
        const double a = i * 6.28318 / n;
        sinTable[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(a));
        cosTable[static_cast<std::size_t>(i)] = static_cast<float>(std::cos(a));
    }
    fillImage();
    createTexture();
}

AcousticSignature::~AcousticSignature() {
    if (textureName)
        glDeleteTextures(1, &textureName);
}

// Rows are radial (the colour band), columns carry the alpha sine that
// forms the rings.
void AcousticSignature::fillImage() {
    for (int r = 0; r < textureSize; ++r) {
        const float f = static_cast<float>(r) / 31.0f;
        const Band* band = bands;
        while (f >= band->below)
            ++band;
        for (int c = 0; c < textureSize; ++c) {
            const double angle = c * 3.14159 / 31;
            unsigned char* texel = image + 4 * (r * textureSize + c);
            texel[0] = band->red;
            texel[1] = band->green;
            texel[2] = band->blue;
            texel[3] = static_cast<unsigned char>((std::sin(angle) + 1) * ((1 - 0.88 * f) * 60));
        }
    }
}

void AcousticSignature::createTexture() {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glGenTextures(1, &textureName);
    glBindTexture(GL_TEXTURE_2D, textureName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, textureSize, textureSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, image);
}

// Every rim vertex has the same s, so s runs from the centre to the rim
// through 39 repeats of the columns: 39 rings, drifting outward as the
// phase grows. t picks the colour band.
void AcousticSignature::draw() {
    phase += phaseStep;
    if (phase > 1.0f)
        phase = 0;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBindTexture(GL_TEXTURE_2D, textureName);
    glColor4f(1, 1, 1, 0.5f);
    glBegin(GL_TRIANGLE_FAN);
    glTexCoord2f(1 - phase, 0);
    glVertex3f(0, 0, 0);
    for (int i = 0; i < count; ++i) {
        glTexCoord2f(40 - phase, 1);
        glVertex3f(radius * sinTable[static_cast<std::size_t>(i)],
                   radius * cosTable[static_cast<std::size_t>(i)], 0);
    }
    glEnd();
    glEnable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
}
