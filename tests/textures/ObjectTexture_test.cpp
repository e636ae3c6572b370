/*
 * Checks the colour an object takes from its texture, first by asking getClutColor for it and then
 * by drawing with the texture bound and reading the pixels back. The drawing test takes its
 * expected colours from getClutColor, which the first test pins to fixed values. Both tests take
 * the texture off the object before their locals are destroyed.
 */
#include "engine/scene/Object.h"
#include "textures/Clut.h"
#include "textures/ImageMap.h"

#include "TextureTestSupport.h"

#include <gtest/gtest.h>

namespace {

class ObjectTextureTest : public OffscreenGLSuite {};

}  // namespace

TEST_F(ObjectTextureTest, ClutColourOfAnObjectComesFromItsTable) {
    REQUIRE_OFFSCREEN_GL(*gl);
    Clut table;
    Object object;
    unsigned char rgba[4];
    object.getClutColor(0.0f, rgba);  // no texture at all: opaque white
    EXPECT_EQ(rgbaOf(rgba), (Rgba{255, 255, 255, 255}));
    object.setTexture(&table);
    object.getClutColor(-5.0f, rgba);
    EXPECT_EQ(rgbaOf(rgba), (Rgba{161, 255, 230, 255}));
    object.getClutColor(1e9f, rgba);  // outside the table: the default
    EXPECT_EQ(rgbaOf(rgba), (Rgba{255, 255, 255, 255}));
    ImageMap picture;  // not a colour table
    object.setTexture(&picture);
    object.getClutColor(0.0f, rgba);
    EXPECT_EQ(rgbaOf(rgba), (Rgba{255, 255, 255, 255}));
    object.setTexture(nullptr);
}

TEST_F(ObjectTextureTest, BindTextureColoursByAbsoluteHeight) {
    REQUIRE_OFFSCREEN_GL(*gl);
    Clut table;
    Object object;
    object.setTexture(&table);
    object.setPositionXYZ(0.0, 0.0, 250.0);
    // A texture matrix pushed by bindTexture has to be popped by unbindTexture, so the depth after
    // all four rounds must equal this one.
    GLint depthBefore = 0;
    glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &depthBefore);
    for (double height : {-4500.0, -7.0, 120.0, 2500.0}) {
        beginFrame(0, 0, 64, 64);
        object.bindTexture(1);
        // The object's position adds the 250 back: height 120 is drawn at -130. A look-up by the
        // drawn z alone would give the colour of another height.
        drawRect(0, 0, 64, 64, height - 250.0);  // object z + position z
        object.unbindTexture();
        unsigned char expected[4];
        object.getClutColor(float(height), expected);
        EXPECT_EQ(readPixel(32, 32), rgbaOf(expected)) << height;
    }
    GLint depthAfter = 0;
    glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &depthAfter);
    EXPECT_EQ(depthAfter, depthBefore);

    // With textures off nothing is bound and nothing popped.
    object.disableTextures();
    beginFrame(0, 0, 64, 64);
    object.bindTexture(1);
    drawRect(0, 0, 64, 64, 0.0);
    object.unbindTexture();
    EXPECT_EQ(readPixel(32, 32), (Rgba{255, 255, 255, 255}));
    glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &depthAfter);
    EXPECT_EQ(depthAfter, depthBefore);
    object.setTexture(nullptr);
}
