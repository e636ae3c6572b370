// Rasters and OpenGL: reading the frame buffer bottom row first, drawing an
// image at a raster position, and scaling through GLU.
#include "wq/Wq_Raster.h"

// gtest before the X11 headers, whose macros clash with its names.
#include <gtest/gtest.h>

#include "tests/wq/OffscreenGL.h"
#include "tests/wq/RasterPixels.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <string>
#include <vector>

namespace {

// Window coordinates as GL pixel units over the 64 x 64 pbuffer.
void pixelProjection() {
    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 64, 0, 64, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
}

TEST(RasterGlNoContext, PixelOperationsNeedACurrentContext) {
    ASSERT_EQ(glXGetCurrentContext(), nullptr);
    Wq_Raster r(4, 4, nullptr, WQR_RGBA);
    testing::internal::CaptureStderr();
    EXPECT_EQ(r.ReadFromScreen(0, 0, 4, 4), -1);
    EXPECT_EQ(r.SaveToViewport(0, 0), -1);
    EXPECT_EQ(r.Scale(8, 8), -1);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Wq_Raster::ReadFromScreen() - No current OpenGL context.\n"), std::string::npos);
    EXPECT_NE(said.find("Wq_Raster::SaveToViewport() - No current OpenGL context.\n"), std::string::npos);
    EXPECT_NE(said.find("Wq_Raster::Scale() - No current OpenGL context.\n"), std::string::npos);
    EXPECT_EQ(r.GetWidth(), 4);
}

// Each test gets a context of its own, set up for pixel coordinates.
class RasterGl : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_OFFSCREEN_GL(gl);
        pixelProjection();
    }
    OffscreenGL gl;
};

TEST_F(RasterGl, ReadFromScreenKeepsTheBottomRowFirst) {
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3ub(255, 0, 0);
    glRecti(0, 0, 32, 16);  // the lower-left strip
    glFinish();

    Wq_Raster r;
    ASSERT_EQ(r.ReadFromScreen(0, 0, 64, 64), 0);
    ASSERT_EQ(r.GetWidth(), 64);
    ASSERT_EQ(r.GetHeight(), 64);
    EXPECT_EQ(pixelAt(r, 0, 0), (Bytes{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(r, 31, 15), (Bytes{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(r, 0, 16), (Bytes{51, 102, 153, 255}));
    EXPECT_EQ(pixelAt(r, 63, 63), (Bytes{51, 102, 153, 255}));

    // Into an existing image at a place: only that part changes.
    Wq_Raster target(10, 10, nullptr, WQR_RGBA);
    ASSERT_EQ(target.ReadFromScreen(30, 14, 4, 4, 2, 3), 0);
    EXPECT_EQ(pixelAt(target, 2, 3), (Bytes{255, 0, 0, 255}));    // screen (30,14)
    EXPECT_EQ(pixelAt(target, 5, 3), (Bytes{51, 102, 153, 255}));  // screen (33,14)
    EXPECT_EQ(pixelAt(target, 2, 5), (Bytes{51, 102, 153, 255}));  // screen (30,16)
    EXPECT_EQ(pixelAt(target, 1, 3), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(pixelAt(target, 6, 3), (Bytes{0, 0, 0, 0}));

    testing::internal::CaptureStderr();
    EXPECT_EQ(r.ReadFromScreen(0, 0, 0, 5), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.GetWidth(), 64);
}

TEST_F(RasterGl, SaveToViewportDrawsTheImageAtTheRasterPosition) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    // 7 pixels wide: rows are not a multiple of 4 pixels in any layout but
    // RGBA, which the drawing relies on.
    Bytes pixels;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
            pixels.insert(pixels.end(), {static_cast<unsigned char>(30 * x), static_cast<unsigned char>(80 * y), 200, 255});
    Wq_Raster image(pixels.data(), 7, 3, WQR_RGBA);

    // Pixel-store settings left by someone else do not skew the drawing and
    // come back afterwards.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 3);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    ASSERT_EQ(image.SaveToViewport(10, 20), 0);
    GLint rowLength = 0, alignment = 0;
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(rowLength, 3);
    EXPECT_EQ(alignment, 8);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

    Wq_Raster back;
    ASSERT_EQ(back.ReadFromScreen(10, 20, 7, 3), 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) ASSERT_EQ(pixelAt(back, x, y), pixelAt(image, x, y)) << x << "," << y;
    Wq_Raster outside;
    ASSERT_EQ(outside.ReadFromScreen(9, 20, 1, 1), 0);
    EXPECT_EQ(pixelAt(outside, 0, 0), (Bytes{0, 0, 0, 255}));

    Wq_Raster empty;
    testing::internal::CaptureStderr();
    EXPECT_EQ(empty.SaveToViewport(0, 0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Wq_Raster::SaveToViewport() - Nothing to draw!\n");
}

TEST_F(RasterGl, ScaleResamplesThroughGlu) {
    const float colour[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    Wq_Raster flat(2, 2, colour, WQR_RGBA);
    ASSERT_EQ(flat.Scale(5, 3), 0);
    ASSERT_EQ(flat.GetWidth(), 5);
    ASSERT_EQ(flat.GetHeight(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(pixelAt(flat, x, y), (Bytes{51, 102, 153, 204}));

    // Black on the left, white on the right stays that way when doubled.
    Wq_Raster edge(Bytes{0, 0, 0, 255, 255, 255, 255, 255}.data(), 2, 1, WQR_RGBA);
    ASSERT_EQ(edge.Scale(4, 2), 0);
    for (int y = 0; y < 2; ++y) {
        EXPECT_LE(edge.GetByte(y, 0, 0), 64);
        EXPECT_GE(edge.GetByte(y, 3, 0), 191);
        for (int x = 1; x < 4; ++x) EXPECT_GE(edge.GetByte(y, x, 0), edge.GetByte(y, x - 1, 0));
    }

    testing::internal::CaptureStderr();
    EXPECT_EQ(edge.Scale(0, 4), -1);
    EXPECT_EQ(edge.Scale(4, -1), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Wq_Raster::Scale() - Illegal parameter values.\n"
              "Wq_Raster::Scale() - Illegal parameter values.\n");
    EXPECT_EQ(edge.GetWidth(), 4);
}

}  // namespace
