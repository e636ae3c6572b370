/*
 * These tests upload small computed rasters into GL textures and compare the texels GL hands back,
 * or the pixels a textured square leaves on screen, with the source. A raster's values depend on
 * its column, its row and a salt, so a shifted row, a stale upload or a wrong stride shows up as
 * an unequal pixel. The partial-update tests change the whole raster in memory but upload a part
 * of it, then look on both sides of the part's edges. Texels are read at the texture's own size,
 * which can be larger than the raster's.
 */
#include "wq/OffscreenGL.h"

#include "kelp/Raster.h"
#include "kelp/Texture.h"

#include <GL/gl.h>

#include <algorithm>
#include <vector>

namespace {

class TextureTest : public OffscreenGLSuite {};

// Binds the texture and leaves it bound. glGetTexImage writes the whole level and takes no buffer
// size, so w and h must be the texture's size and not the raster's: a 300 x 200 raster is read as
// 512 x 256.
std::vector<kelp::Pixel> readLevel0(unsigned name, std::size_t w, std::size_t h) {
    std::vector<kelp::Pixel> out(w * h);
    glBindTexture(GL_TEXTURE_2D, name);
    // Alignment 1 packs the rows without gaps, so texel (i, j) is at j * w + i even where an
    // alignment of 8 would pad an odd width.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

// Values wrap at 256. With salt 0, column 299 of row 199 holds 43, 199, 236 and 56. The salt
// enters the first component alone, so two salts less than 256 apart differ in every pixel.
kelp::Raster<kelp::Pixel> pattern(std::size_t w, std::size_t h, int salt) {
    kelp::Raster<kelp::Pixel> raster(w, h);
    for (std::size_t j = 0; j < h; ++j)
        for (std::size_t i = 0; i < w; ++i)
            raster.row(j)[i] = kelp::Pixel(std::uint8_t(i + salt), std::uint8_t(j),
                                           std::uint8_t(i ^ j), std::uint8_t(255 - j));
    return raster;
}

}  // namespace

TEST_F(TextureTest, RasterOfAnySizeReadsBackEqual) {
    REQUIRE_OFFSCREEN_GL(*gl);
    kelp::Texture texture;
    EXPECT_FALSE(texture);
    const auto raster = pattern(300, 200, 0);
    ASSERT_TRUE(texture.Generate(raster));
    EXPECT_TRUE(texture);
    // Each side goes up to a power of two: 300 to 512 and 200 to 256. The rows of texels below are
    // therefore 512 apart, not 300.
    EXPECT_EQ(texture.GetTextureWidth(), 512u);
    EXPECT_EQ(texture.GetTextureHeight(), 256u);
    const auto texels = readLevel0(texture.GetName(), 512, 256);
    for (std::size_t j = 0; j < 200; ++j)
        for (std::size_t i = 0; i < 300; ++i)
            ASSERT_EQ(texels[j * 512 + i], raster.row(j)[i]) << i << "," << j;
    EXPECT_EQ(texels[0 * 512 + 300], kelp::Pixel(0));  // padding stays clear

    // Salt 9 turns the first component of column 299 from 43 into 52, so a texture that kept the
    // old upload fails at the raster's last pixel.
    const auto changed = pattern(300, 200, 9);
    ASSERT_TRUE(texture.Update(changed));
    const auto again = readLevel0(texture.GetName(), 512, 256);
    EXPECT_EQ(again[199 * 512 + 299], changed.row(199)[299]);

    // Another size makes the texture anew.
    ASSERT_TRUE(texture.Update(pattern(20, 10, 0)));
    // 20 rounds up to 32; a texture that kept its storage would still say 512.
    EXPECT_EQ(texture.GetTextureWidth(), 32u);
    // An empty raster is turned down by the return value, and the check after it shows that no GL
    // error was raised on the way.
    EXPECT_FALSE(kelp::Texture().Generate(kelp::Raster<kelp::Pixel>()));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureTest, BindDrawsTheRasterOverTheUnitSquareAndUnbindRestores) {
    REQUIRE_OFFSCREEN_GL(*gl);
    // Left half red, right half blue.
    kelp::Raster<kelp::Pixel> raster(2, 1);
    raster.row(0)[0] = kelp::Pixel(255, 0, 0, 255);
    raster.row(0)[1] = kelp::Pixel(0, 0, 255, 255);
    kelp::Texture texture;
    ASSERT_TRUE(texture.Generate(raster));
    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The unit square fills the 64 x 64 viewport, so column 5 samples x = 5.5 / 64, about 0.09,
    // and column 58 about 0.91. Both are well away from the seam at 0.5.
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    GLint depthBefore = 0;
    // Taken before Bind so that the later comparison holds at whatever depth the stack starts.
    glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &depthBefore);
    texture.Bind(false, false);
    // The texel is multiplied by the current colour in GL's default texture mode, so white leaves
    // red and blue as they are.
    glColor3f(1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0); glVertex2f(0, 0);
    glTexCoord2f(1, 0); glVertex2f(1, 0);
    glTexCoord2f(1, 1); glVertex2f(1, 1);
    glTexCoord2f(0, 1); glVertex2f(0, 1);
    glEnd();
    texture.Unbind();
    GLint depthAfter = 0, mode = 0;
    glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &depthAfter);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(depthAfter, depthBefore);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    glFinish();
    unsigned char left[4], right[4];
    glReadPixels(5, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, left);
    glReadPixels(58, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, right);
    EXPECT_GT(left[0], 200);
    EXPECT_LT(left[2], 50);
    EXPECT_GT(right[2], 200);
    EXPECT_LT(right[0], 50);
}

TEST_F(TextureTest, RowsUpdateAloneAndATextureWithoutMipmapsKeepsLevelZeroAlone) {
    REQUIRE_OFFSCREEN_GL(*gl);
    for (bool mipmaps : {true, false}) {
        kelp::Texture texture(mipmaps);
        auto raster = pattern(64, 64, 0);
        ASSERT_TRUE(texture.Generate(raster));
        // A raster that fills its texture is read back whole.
        EXPECT_EQ(readLevel0(texture.GetName(), 64, 64)[63 * 64 + 63], raster.row(63)[63]);
        // The raster's rows all change in memory, yet ten are uploaded. Column 5 then starts with
        // 12 in an uploaded row and with 5 in the others.
        const auto changed = pattern(64, 64, 7);
        for (std::size_t j = 0; j < 64; ++j)
            std::copy(changed.row(j), changed.row(j) + 64, raster.row(j));
        // Rows 10 to 19 go up; the others keep what was uploaded before.
        ASSERT_TRUE(texture.UpdateRows(raster, 10, 10));
        const auto texels = readLevel0(texture.GetName(), 64, 64);
        const auto before = pattern(64, 64, 0);
        // Rows 9 and 20 lie just outside the range and rows 10 and 19 just inside, so an error of
        // one row at either end is caught.
        for (std::size_t j : {std::size_t(9), std::size_t(10), std::size_t(19), std::size_t(20)})
            EXPECT_EQ(texels[j * 64 + 5], j >= 10 && j < 20 ? changed.row(j)[5] : before.row(j)[5]) << j;
        // Rows past the end are clamped; none is nothing.
        EXPECT_TRUE(texture.UpdateRows(raster, 60, 100));
        EXPECT_TRUE(texture.UpdateRows(raster, 64, 1));
        // Row 63 arrived through the clamped call, which started at 60 and had four rows left of
        // the hundred asked for.
        EXPECT_EQ(readLevel0(texture.GetName(), 64, 64)[63 * 64 + 5], changed.row(63)[5]);
        glBindTexture(GL_TEXTURE_2D, texture.GetName());
        GLint level1 = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &level1);
        // GL reports width 0 for a level that was not specified. With mipmaps, level 1 of a
        // 64-wide texture is 32 wide.
        EXPECT_EQ(level1 != 0, mipmaps);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureTest, ARectangleUpdatesAloneFromItsPlaceInTheRaster) {
    REQUIRE_OFFSCREEN_GL(*gl);
    kelp::Texture texture(false);
    // A raster narrower than its texture: its rows are its own width apart.
    auto raster = pattern(100, 60, 0);
    ASSERT_TRUE(texture.Generate(raster));
    const auto before = pattern(100, 60, 0);
    const auto changed = pattern(100, 60, 9);
    for (std::size_t j = 0; j < 60; ++j)
        std::copy(changed.row(j), changed.row(j) + 100, raster.row(j));
    // Columns 30 to 49 of rows 10 to 24 go up; the rest keeps what it had.
    ASSERT_TRUE(texture.UpdateRect(raster, 30, 10, 20, 15));
    auto texels = readLevel0(texture.GetName(), 128, 64);
    for (std::size_t j : {std::size_t(9), std::size_t(10), std::size_t(24), std::size_t(25)})
        for (std::size_t i : {std::size_t(29), std::size_t(30), std::size_t(49), std::size_t(50)}) {
            const bool inside = j >= 10 && j < 25 && i >= 30 && i < 50;
            EXPECT_EQ(texels[j * 128 + i], inside ? changed.row(j)[i] : before.row(j)[i]) << i << "," << j;
        }
    // Clamped at the raster's edges; an empty one or one beyond is nothing.
    EXPECT_TRUE(texture.UpdateRect(raster, 90, 55, 50, 50));
    EXPECT_TRUE(texture.UpdateRect(raster, 100, 0, 5, 5));
    EXPECT_TRUE(texture.UpdateRect(raster, 0, 0, 0, 5));
    texels = readLevel0(texture.GetName(), 128, 64);
    // The rectangle at 90, 55 is cut to columns 90 to 99 and rows 55 to 59: the corner is new,
    // while column 89 beside it is old.
    EXPECT_EQ(texels[59 * 128 + 99], changed.row(59)[99]);
    EXPECT_EQ(texels[59 * 128 + 89], before.row(59)[89]);
    EXPECT_EQ(texels[0], before.row(0)[0]);
    // The unpacking is left as it was found.
    GLint rowLength = -1;
    // A row length left set would make later uploads in this context step by the wrong width. The
    // -1 start keeps a query that wrote nothing from passing.
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    EXPECT_EQ(rowLength, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
