// The glyphs' meshes and normals, their fine and coarse forms and their
// markers, drawn in a real GL context and read back through feedback and
// the frame buffer.

#include "tests/geodata/GeoDataTestSupport.h"

#include <cmath>

#include "geodata/Cone.h"
#include "geodata/Cube.h"
#include "geodata/Cylinder.h"
#include "geodata/DoublePyramid.h"
#include "geodata/GeoData.h"
#include "geodata/InvertedCone.h"
#include "geodata/SphereGlyph.h"

using namespace geodatatest;

namespace {

// Checks glyph vertices and normals against values worked out in the tests, then draws glyphs to
// check polygon counts, extents and pixels. The tests of meshes and of programGlyph are plain
// ones; those that draw use this fixture's GL context. polygonsOf and extentOf both draw a glyph
// at (500, 500) inside feedback and boil the returned items down, one to a count of polygons, the
// other to the lowest and highest coordinates. The marker test also sets up its own viewport and
// matrices, because it reads pixels at fixed places.
class GlyphGL : public OffscreenGLSuite {};

int polygonsOf(Glyph& glyph, float detail) {
    int count = 0;
    for (const FeedbackItem& item : feedback([&] {
             glTranslatef(500, 500, 0);
             glyph.Draw(detail, Glyph::SOLID);
         }))
        count += item.token == GL_POLYGON_TOKEN;
    return count;
}

// The extent of what a glyph draws, in its own units (drawn at 500, 500).
struct Extent {
    // The bounds start the wrong way round, so the first vertex replaces both; a glyph that draws
    // nothing leaves lo above hi.
    float lo[3] = {1e9f, 1e9f, 1e9f};
    float hi[3] = {-1e9f, -1e9f, -1e9f};
};
Extent extentOf(Glyph& glyph) {
    Extent extent;
    for (const FeedbackItem& item : feedback([&] {
             glTranslatef(500, 500, 0);
             glyph.Draw(0.0f, Glyph::SOLID);
         }))
        for (const FeedbackVertex& v : item.vertices) {
            // Window z maps [-1000, 1000] onto [0, 1].
            const float at[3] = {v.x - 500, v.y - 500, v.z * 2000 - 1000};
            for (int k = 0; k < 3; ++k) {
                extent.lo[k] = std::min(extent.lo[k], at[k]);
                extent.hi[k] = std::max(extent.hi[k], at[k]);
            }
        }
    return extent;
}

}  // namespace

TEST(Glyph, ConeMeshAndNormals) {
    Cone cone;
    EXPECT_DOUBLE_EQ(cone.vertex(30)[2], 1.0);
    for (int i = 0; i < Cone::RIM; ++i) {
        // Thirty steps of 12 degrees go round the rim, starting at +y. The shortened pi has to
        // agree with the mesh's own, because EXPECT_DOUBLE_EQ allows only a few units in the last
        // place.
        const double theta = i * 12.0 * 3.141592 / 180.0;
        EXPECT_DOUBLE_EQ(cone.vertex(i)[0], 2.0 * std::sin(theta));
        EXPECT_DOUBLE_EQ(cone.vertex(i)[1], 2.0 * std::cos(theta));
        EXPECT_DOUBLE_EQ(cone.vertex(i)[2], -1.0);
        // The face normal of (apex, rim i, rim i + 1): outward and up,
        // unit length in 16-bit form.
        double n[3];
        GeoData::triangleNormal(cone.vertex(30), cone.vertex(i), cone.vertex((i + 1) % 30), n, 1.0f);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(cone.normal(i)[k], static_cast<short>(n[k] * 32767.0));
        const double mid = (i + 0.5) * 12.0 * 3.141592 / 180.0;
        EXPECT_GT(cone.normal(i)[0] * std::sin(mid) + cone.normal(i)[1] * std::cos(mid), 0);
        EXPECT_GT(cone.normal(i)[2], 0);
        const double length = std::hypot(cone.normal(i)[0], cone.normal(i)[1], cone.normal(i)[2]);
        // Casting to short cuts off up to 1 in each component, so the length can fall short by
        // nearly 2, which the 3 allows for.
        EXPECT_NEAR(length, 32767.0, 3.0);
    }
    // Point down: the rim at +1, the apex at -1, the normals by the
    // same rule.
    InvertedCone inverted;
    EXPECT_DOUBLE_EQ(inverted.vertex(30)[2], -1.0);
    EXPECT_DOUBLE_EQ(inverted.vertex(0)[2], 1.0);
    EXPECT_DOUBLE_EQ(inverted.vertex(0)[1], 2.0);
    for (int i = 0; i < InvertedCone::RIM; ++i) {
        double n[3];
        GeoData::triangleNormal(inverted.vertex(30), inverted.vertex(i),
                                inverted.vertex((i + 1) % 30), n, 1.0f);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(inverted.normal(i)[k], static_cast<short>(n[k] * 32767.0));
    }
}

TEST(Glyph, CylinderAndBoxes) {
    Cylinder unit(1.0f, 3.0f, 0.0f);
    // Even vertices lie at the bottom and odd ones at the top, and each pair shares one sideways
    // normal. The height argument 3 is measured from the middle, so the body is 6 high.
    EXPECT_FLOAT_EQ(unit.vertex(0)[2], -3.0f);
    EXPECT_FLOAT_EQ(unit.vertex(1)[2], 3.0f);
    EXPECT_FLOAT_EQ(unit.vertex(0)[1], 1.0f);
    for (int i = 0; i < 30; ++i) {
        const double theta = 2 * 3.141592 * i / 30;
        EXPECT_EQ(unit.normal(2 * i)[0], static_cast<short>(std::sin(theta) * 32767.0));
        EXPECT_EQ(unit.normal(2 * i + 1)[1], static_cast<short>(std::cos(theta) * 32767.0));
        EXPECT_EQ(unit.normal(2 * i)[2], 0);
    }
    struct Case {
        float size, height, halfWidth, halfHeight;
    } cases[] = {{0, 0, 1.3f, 1.3f}, {0, 5, 1.3f, 1.3f}, {2, 0, 2, 2}, {1, 4, 1, 2}};
    // Size is a half width but height a full height: size 1 and height 4 give 1 and 2. Height 0
    // takes the size for both, and size 0 gives 1.3 with or without a height.
    for (const Case& c : cases) {
        Cube cube(c.size, c.height);
        EXPECT_FLOAT_EQ(cube.corner(0)[0], -c.halfWidth);
        EXPECT_FLOAT_EQ(cube.corner(4)[1], c.halfWidth);
        EXPECT_FLOAT_EQ(cube.corner(0)[2], c.halfHeight);
        EXPECT_FLOAT_EQ(cube.corner(1)[2], -c.halfHeight);
    }
    DoublePyramid diamond;
    EXPECT_FLOAT_EQ(diamond.vertex(0)[2], 1.69f);
    EXPECT_FLOAT_EQ(diamond.vertex(5)[2], -1.69f);
    EXPECT_FLOAT_EQ(diamond.vertex(3)[0], 1.3f);
}

TEST(Glyph, ProgramGlyphsByKind) {
    // The cast checks the kind and the number checks the size: 1 and 6 are both cubes, with half
    // heights 1.3 and 1.0, and cylinders 2 and 7 and spheres 5 and 8 differ likewise. The numbers
    // just outside 0 to 8 give null.
    EXPECT_NE(dynamic_cast<Cone*>(Glyph::programGlyph(0)), nullptr);
    EXPECT_FLOAT_EQ(dynamic_cast<Cube*>(Glyph::programGlyph(1))->corner(0)[2], 1.3f);
    EXPECT_FLOAT_EQ(dynamic_cast<Cylinder*>(Glyph::programGlyph(2))->vertex(0)[1], 1.4f);
    EXPECT_NE(dynamic_cast<DoublePyramid*>(Glyph::programGlyph(3)), nullptr);
    EXPECT_NE(dynamic_cast<InvertedCone*>(Glyph::programGlyph(4)), nullptr);
    EXPECT_FLOAT_EQ(dynamic_cast<SphereGlyph*>(Glyph::programGlyph(5))->getRadius(), 1.5f);
    EXPECT_FLOAT_EQ(dynamic_cast<Cube*>(Glyph::programGlyph(6))->corner(0)[2], 1.0f);
    EXPECT_FLOAT_EQ(dynamic_cast<Cylinder*>(Glyph::programGlyph(7))->vertex(0)[1], 1.0f);
    EXPECT_FLOAT_EQ(dynamic_cast<SphereGlyph*>(Glyph::programGlyph(8))->getRadius(), 1.0f);
    EXPECT_EQ(Glyph::programGlyph(9), nullptr);
    EXPECT_EQ(Glyph::programGlyph(-1), nullptr);
}

TEST_F(GlyphGL, CoarseFormsAboveDetailOneTenth) {
    REQUIRE_OFFSCREEN_GL(*gl);
    Cone cone;
    EXPECT_EQ(polygonsOf(cone, 0.1f), 30);
    // The limit itself, 0.1, still draws all thirty sides; just above it five are left.
    EXPECT_EQ(polygonsOf(cone, 0.11f), 5);
    InvertedCone inverted;
    EXPECT_EQ(polygonsOf(inverted, 0.0f), 30);
    EXPECT_EQ(polygonsOf(inverted, 0.5f), 5);
    // Thirty sides and a thirty-fan cap, or five of each.
    Cylinder cylinder;
    const int fine = polygonsOf(cylinder, 0.1f);
    const int coarse = polygonsOf(cylinder, 0.11f);
    // The ratio holds however GL reports a quad: 60 polygons against 10 if whole, 90 against 15 if
    // split into triangles. Without this check, two empty drawings would pass as 0 = 6 * 0.
    EXPECT_GT(coarse, 0);
    EXPECT_EQ(fine, 6 * coarse);
    SphereGlyph sphere;
    EXPECT_LT(polygonsOf(sphere, 0.11f), polygonsOf(sphere, 0.1f) / 5);
}

TEST_F(GlyphGL, DrawnExtents) {
    REQUIRE_OFFSCREEN_GL(*gl);
    Cube box(0, 5.0f);
    Extent extent = extentOf(box);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(extent.lo[k], -1.3f, 1e-3) << k;
        EXPECT_NEAR(extent.hi[k], 1.3f, 1e-3) << k;
    }
    Cube tall(1.0f, 4.0f);
    extent = extentOf(tall);
    EXPECT_NEAR(extent.hi[0], 1.0f, 1e-3);
    EXPECT_NEAR(extent.hi[2], 2.0f, 1e-3);
    Cylinder upright(1.0f, 3.0f, 0.0f);
    extent = extentOf(upright);
    EXPECT_NEAR(extent.lo[2], -3.0f, 1e-3);
    EXPECT_NEAR(extent.hi[2], 3.0f, 1e-3);
    // Tilted by 90 degrees about x: laid along y.
    Cylinder laid(1.0f, 2.0f, 90.0f);
    // The half length 2 now lies along y and the radius 1 along z.
    extent = extentOf(laid);
    EXPECT_NEAR(extent.hi[1], 2.0f, 1e-3);
    EXPECT_NEAR(extent.lo[1], -2.0f, 1e-3);
    EXPECT_NEAR(extent.hi[2], 1.0f, 1e-3);
}

TEST_F(GlyphGL, MarkersDrawFillThenBlackOutlineAndKeepTheColour) {
    REQUIRE_OFFSCREEN_GL(*gl);
    Cube cube(0, 0);
    std::vector<FeedbackItem> items = feedback([&] {
        glTranslatef(500, 500, 0);
        glColor3f(0.2f, 0.4f, 0.6f);
        cube.Draw(0.0f, Glyph::MARKER);
    });
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].token, static_cast<GLenum>(GL_BITMAP_TOKEN));
    // GL gives a bitmap the colour held when the raster position was set, so the fill and the
    // outline each need their colour set before that call.
    EXPECT_NEAR(items[0].vertices[0].r, 0.2f, 1e-3);
    EXPECT_NEAR(items[0].vertices[0].b, 0.6f, 1e-3);
    EXPECT_EQ(items[1].vertices[0].r, 0.0f);
    EXPECT_EQ(items[1].vertices[0].g, 0.0f);
    EXPECT_EQ(items[1].vertices[0].b, 0.0f);
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_NEAR(colour[0], 0.2f, 1e-3);
    EXPECT_NEAR(colour[2], 0.6f, 1e-3);
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // 4 is GL's starting value, so Draw has to leave it alone or put it back.
    EXPECT_EQ(alignment, 4);

    // The bitmap rows are two bytes each, whatever alignment was in force.
    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one pixel and the origin falls at (32, 32), so the marker reaches 8 pixels down
    // and left from its place.
    glOrtho(-32, 32, -32, 32, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Half grey reads back as 128 and can be told from the white fill, 255, and the black outline,
    // 0. All three have equal channels, so reading red is enough.
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    cube.Draw(0.0f, Glyph::MARKER);
    glFinish();
    auto red = [](int x, int y) {
        unsigned char pixel[4];
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        return static_cast<int>(pixel[0]);
    };
    // The marker's lower left corner sits at (24, 24).
    EXPECT_EQ(red(31, 31), 255);  // fill
    EXPECT_EQ(red(31, 25), 0);    // outline row 1
    EXPECT_EQ(red(31, 24), 128);  // nothing in row 0
    EXPECT_EQ(red(24, 30), 0);    // outline, left column
    EXPECT_EQ(red(20, 31), 128);  // outside
}

TEST_F(GlyphGL, OverlayMarkersOutsideTheViewDrawNothing) {
    REQUIRE_OFFSCREEN_GL(*gl);
    Cylinder cylinder;
    GLint depthBefore = 0, depthAfter = 0;
    std::vector<FeedbackItem> items = feedback([&] {
        glTranslatef(5000, 5000, 0);
        // The depth is read on both sides of Draw, so an early way out that skipped a glPopMatrix
        // would show.
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
        cylinder.Draw(0.0f, Glyph::OVERLAY_MARKER);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
    });
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(depthBefore, depthAfter);
    // Inside the view it draws both bitmaps.
    items = feedback([&] {
        glTranslatef(500, 500, 0);
        cylinder.Draw(0.0f, Glyph::OVERLAY_MARKER);
    });
    EXPECT_EQ(items.size(), 2u);
}
