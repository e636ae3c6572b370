// Spherical rasters, their surface and the spherical grid: where samples
// lie, how values become radii (never negative, 0 for minus infinity),
// and what the drawables send to GL.

#include "wq/OffscreenGL.h"

#include <GL/gl.h>

#include <cmath>
#include <limits>
#include <memory>

#include "kelp/Grid.h"
#include "kelp/RasterSurface.h"
#include "kelp/SphericalRaster.h"
#include "tests/support/FeedbackLines.h"

namespace {

constexpr float sphericalPi = 3.14159265f;

kelp::SphericalRaster<float> sphericalSample(std::size_t columns, std::size_t rows) {
    kelp::SphericalRaster<float> raster(std::make_shared<kelp::Raster<float>>(columns, rows));
    raster.SetThetaInterval({0.0f, sphericalPi / 2.0f});
    raster.SetPhiInterval({0.0f, sphericalPi});
    raster.SetValueScaler(-1.0 / -30.0, 1.0);
    return raster;
}

}  // namespace

TEST(SphericalRaster, SamplesSpanTheirIntervalsAndValuesScaleToRadii) {
    kelp::SphericalRaster<float> raster = sphericalSample(4, 3);
    EXPECT_FLOAT_EQ(raster.Theta(0), 0.0f);
    EXPECT_FLOAT_EQ(raster.Theta(3), sphericalPi / 2.0f);
    EXPECT_FLOAT_EQ(raster.Phi(1), sphericalPi / 2.0f);
    EXPECT_FLOAT_EQ(raster.Phi(2), sphericalPi);
    // 0 dB at radius 1, -30 at 0, -15 half way.
    EXPECT_FLOAT_EQ(raster.Radius(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(raster.Radius(-15.0f), 0.5f);
    EXPECT_DOUBLE_EQ(raster.FloorValue(), -30.0);
    // Below the floor, at an exact null and for NaN: radius 0.
    EXPECT_EQ(raster.Radius(-45.0f), 0.0f);
    EXPECT_EQ(raster.Radius(-std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ(raster.Radius(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    // Copies share the values.
    kelp::SphericalRaster<float> copy = raster;
    raster.GetRaster()->at(2, 1) = -6.0f;
    EXPECT_EQ(copy.GetValue(2, 1), -6.0f);
    const kelp::SphericalPoint<float> p = copy.Point(2, 1);
    EXPECT_FLOAT_EQ(p.radius, 0.8f);
    float xyz[3];
    p.toCartesian(xyz);
    EXPECT_NEAR(xyz[0], 0.0f, 1e-6f);
    EXPECT_NEAR(std::sqrt(xyz[0] * xyz[0] + xyz[1] * xyz[1] + xyz[2] * xyz[2]), 0.8f, 1e-6f);
}

TEST(SphericalRaster, SurfaceAndGridDrawWhatTheyHoldWithListsMadeAtTheFirstDraw) {
    kelp::SphericalRaster<float> raster = sphericalSample(3, 2);
    raster.GetRaster()->fill(0.0f);
    raster.GetRaster()->at(1, 0) = -std::numeric_limits<float>::infinity();
    kelp::RasterSurface surface;
    kelp::Grid grid;
    // Without a context nothing is made yet.
    surface.SetData(raster);
    grid.SetOrigin({0.0f, -sphericalPi / 2.0f, 0.0f});
    grid.SetFirstAxis({0.0f, 5.0f * sphericalPi / 180.0f, 0.0f}, 36);
    grid.SetSecondAxis({0.2f, 0.0f, 0.0f}, 5);
    EXPECT_EQ(surface.GetList(), 0u);

    OffscreenGL gl;
    if (!gl.ok())
        GTEST_SKIP() << "needs a display: " << gl.why();
    feedbacklines::setUpFrame();
    glScalef(100.0f, 100.0f, 100.0f);
    const feedbacklines::Capture seen = feedbacklines::captureAll([&] { surface.Draw(); });
    EXPECT_NE(surface.GetList(), 0u);
    // One quad strip between the two rows: two quads, each split in two
    // triangles by feedback or kept whole.
    ASSERT_GE(seen.polygons, 2);
    float farthest = 0.0f, nearest = 1e9f;
    for (const auto& v : seen.polygonVertices) {
        const float r = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) / 100.0f;
        farthest = std::max(farthest, r);
        nearest = std::min(nearest, r);
    }
    EXPECT_NEAR(farthest, 1.0f, 1e-3f);
    // The null sits at the centre, not behind it.
    EXPECT_NEAR(nearest, 0.0f, 1e-3f);

    const std::vector<feedbacklines::Line> lines = feedbacklines::capture([&] { grid.Draw(); });
    // Six strips of 36 segments: half rings of radius 0 to 1 in the x-z plane.
    ASSERT_EQ(lines.size(), 6u * 36u);
    for (int ring = 0; ring < 6; ++ring) {
        const feedbacklines::Line& first = lines[std::size_t(ring) * 36];
        const feedbacklines::Line& last = lines[std::size_t(ring) * 36 + 35];
        const float r = 0.2f * ring * 100.0f;
        EXPECT_NEAR(first.a[0], -r, 0.05f);
        EXPECT_NEAR(first.a[1], 0.0f, 0.05f);
        EXPECT_NEAR(last.b[0], r, 0.05f);
        EXPECT_NEAR(lines[std::size_t(ring) * 36 + 17].b[2], r, 0.05f);
    }
}
