// The acoustic signature disc drawn in a real GL context: its texture read
// back from GL, its fan through GL feedback, its pixels read back.

#include "tests/wq/OffscreenGL.h"

#include <vector>

#include "utilities/AcousticSignature.h"

namespace {

class AcousticSignatureGl : public ::testing::Test {
protected:
    // The context check comes first because the GL calls after it need a current context. The
    // projection maps -2..2 onto 64 pixels: one unit is 16 pixels and the origin falls at window
    // position (32, 32).
    void SetUp() override {
        REQUIRE_OFFSCREEN_GL(gl);
        glViewport(0, 0, 64, 64);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-2, 2, -2, 2, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    OffscreenGL gl;
};

TEST_F(AcousticSignatureGl, TextureTexelsFollowTheBandsAndTheAlphaSine) {
    AcousticSignature signature(20, 1.0f);
    ASSERT_NE(signature.getTextureName(), 0u);
    std::vector<unsigned char> texels(32 * 32 * 4);
    glBindTexture(GL_TEXTURE_2D, signature.getTextureName());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Four bytes per texel, 32 texels per row: row 2, column 0 starts at byte 256. The bytes are
    // widened to int so that a failure prints numbers, not characters.
    const auto texel = [&](int row, int column) {
        const unsigned char* t = texels.data() + 4 * (row * 32 + column);
        return std::vector<int>{t[0], t[1], t[2], t[3]};
    };
    // The rows sit on both sides of each colour change (2/3, 5/6, 10/11, 15/16, 21/22). Row 3,
    // column 0 gives f = 0.0968 and 0.9148 * 60 = 54.9, cut to 54.
    struct Case {
        int row, column;
        std::vector<int> rgba;
    };
    // f = row / 31; alpha = int((sin(column * 3.14159 / 31) + 1) * (1 - 0.88 f) * 60).
    const Case cases[] = {
        {0, 0, {255, 64, 0, 60}},    {0, 15, {255, 64, 0, 119}},  {0, 16, {255, 64, 0, 119}},
        {2, 0, {255, 64, 0, 56}},    {3, 0, {200, 200, 64, 54}},  {5, 0, {200, 200, 64, 51}},
        {6, 0, {64, 255, 128, 49}},  {10, 0, {64, 255, 128, 42}}, {11, 0, {0, 255, 255, 41}},
        {15, 0, {0, 255, 255, 34}},  {16, 0, {0, 128, 200, 32}},  {21, 0, {0, 128, 200, 24}},
        {22, 0, {0, 0, 80, 22}},     {31, 0, {0, 0, 80, 7}},      {31, 31, {0, 0, 80, 7}},
        {31, 16, {0, 0, 80, 14}},
    };
    for (const Case& item : cases)
        EXPECT_EQ(texel(item.row, item.column), item.rgba) << item.row << "," << item.column;
    // The sine peaks between columns 15 and 16, so even in row 0 the product stays just under 120
    // and is cut to 119.
    int highest = 0;
    for (int i = 0; i < 32 * 32; ++i)
        highest = std::max(highest, static_cast<int>(texels[4 * i + 3]));
    EXPECT_EQ(highest, 119);
    // The class keeps the image it uploaded.
    EXPECT_TRUE(std::equal(texels.begin(), texels.end(), signature.getTextureImage()));
}

TEST_F(AcousticSignatureGl, TwentySegmentsMakeAFanOfTwentyTwoVertices) {
    AcousticSignature signature(20, 1.5f);
    // One more than the segments, because the rim's last point closes the circle on its first; the
    // centre makes the 22nd vertex.
    EXPECT_EQ(signature.getCount(), 21);
    EXPECT_EQ(signature.getSinTable().size(), 21u);
    std::vector<GLfloat> feedback(4096);
    // GL requires the buffer to be set before feedback mode is entered. Twenty triangles of 11
    // floats take 220 of the 4096 places.
    glFeedbackBuffer(static_cast<GLsizei>(feedback.size()), GL_3D, feedback.data());
    glRenderMode(GL_FEEDBACK);
    signature.draw();
    // Leaving feedback mode returns the number of floats written, or a negative number on
    // overflow, which the assertion below also catches.
    const GLint used = glRenderMode(GL_RENDER);
    ASSERT_GT(used, 0);
    // 22 fan vertices give 20 triangles, each sharing the centre.
    int triangles = 0;
    std::vector<std::pair<float, float>> rim;
    // Each record is a token, a vertex count and three x, y, z triples, so the index moves on by
    // 11. The assertions stop the walk as soon as a record has another shape.
    for (GLint i = 0; i < used;) {
        ASSERT_EQ(feedback[i], static_cast<GLfloat>(GL_POLYGON_TOKEN));
        ASSERT_EQ(feedback[i + 1], 3.0f);
        const GLfloat* v = &feedback[i + 2];
        EXPECT_NEAR(v[0], 32.0f, 1e-3) << triangles;  // the centre, in window coordinates
        EXPECT_NEAR(v[1], 32.0f, 1e-3) << triangles;
        rim.emplace_back(v[3], v[4]);
        rim.emplace_back(v[6], v[7]);
        ++triangles;
        i += 2 + 9;
    }
    EXPECT_EQ(triangles, 20);
    // The first rim point lies on +y (sin 0, cos 0) at 1.5 units (24 pixels);
    // the last repeats it.
    EXPECT_NEAR(rim.front().first, 32.0f, 1e-3);
    // 32 + 1.5 * 16 = 56.
    EXPECT_NEAR(rim.front().second, 56.0f, 1e-3);
    EXPECT_NEAR(rim.back().first, rim.front().first, 1e-3);
    EXPECT_NEAR(rim.back().second, rim.front().second, 1e-3);
}

TEST_F(AcousticSignatureGl, PhaseWrapsAtTheTenthDraw) {
    AcousticSignature signature(20, 1.0f);
    EXPECT_EQ(signature.getPhase(), 0.0f);
    for (int i = 1; i <= 9; ++i) {
        signature.draw();
        EXPECT_NEAR(signature.getPhase(), 0.10001f * i, 1e-5) << i;
    }
    // Nine draws reach 0.90009. A tenth step would pass 1, and the phase then restarts at exactly
    // 0 without keeping the 0.0001 left over.
    signature.draw();
    EXPECT_EQ(signature.getPhase(), 0.0f);
    signature.draw();
    EXPECT_NEAR(signature.getPhase(), 0.10001f, 1e-6);
}

TEST_F(AcousticSignatureGl, DrawsATranslucentDiscAndRestoresTheState) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Blending and lighting are off beforehand, so the checks at the end show a fixed state being
    // left behind, not the caller's settings being put back.
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    AcousticSignature signature(20, 1.0f);
    signature.draw();
    glFinish();
    unsigned char centre[4];
    unsigned char outside[4];
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
    // Pixel (2, 2) lies near -1.84 on both axes, outside the disc of radius 1, so it keeps the
    // clear colour.
    glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, outside);
    // Near the centre: the red-orange band, blended (alpha below 120 of
    // 255) over black.
    EXPECT_GT(centre[0], 0);
    // At alpha 119, full red over black gives 119; the limit of 121 leaves a little room for
    // rounding.
    EXPECT_LT(centre[0], 255 * 120 / 255 + 1);
    EXPECT_GT(centre[0], centre[1]);
    EXPECT_EQ(centre[2], 0);
    EXPECT_EQ(outside[0] | outside[1] | outside[2], 0);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

}  // namespace
