// The apply operations, read back from GL: Quaternion, Transform, View and
// Viewport.
#include "wq/OffscreenGL.h"

#include "kelp/Quaternion.h"
#include "kelp/Transform.h"
#include "kelp/View.h"
#include "kelp/Viewport.h"

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <random>

#include "VectorTestSupport.h"

using kelp::Position;
using kelp::Quaternion;
using kelp::Transform;

namespace {

// The modelview matrix after f, starting from the identity.
template <class F>
std::array<double, 16> modelviewAfter(F f)
{
    // Starting from the identity makes the result f's own contribution, since GL multiplies onto
    // the current matrix. The modelview mode stays selected afterwards.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    f();
    std::array<double, 16> m{};
    glGetDoublev(GL_MODELVIEW_MATRIX, m.data());
    return m;
}

// A column-major GL matrix times a point.
V3 times(const std::array<double, 16>& m, const V3& p)
{
    // The translation sits in elements 12 to 14. The bottom row is left out, which holds for the
    // rotations, scales and translations used here but not for a projection.
    return v3(m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12],
              m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
              m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]);
}

class ApplyGL : public OffscreenGLSuite {
protected:
    // A fixed seed, and a new fixture for each test, give a test the same draws whichever tests
    // ran before it.
    std::mt19937 rng{25};
    std::uniform_real_distribution<double> uniform{-5.0, 5.0};
    // Kept away from zero, so a camera's scale can be inverted.
    std::uniform_real_distribution<double> scales{0.25, 4.0};

    V3 point() { return v3(uniform(rng), uniform(rng), uniform(rng)); }

    Transform randomTransform()
    {
        Transform t;
        t.setRotation(Quaternion(float(uniform(rng)), point()));
        t.setTranslation(Position(float(uniform(rng)), float(uniform(rng)), float(uniform(rng))));
        t.setScale(float(scales(rng)));
        return t;
    }

    // Where T·R·S takes p.
    static V3 place(const Transform& t, const V3& p)
    {
        // The scale comes first and the translation last, so the translation is neither scaled nor
        // turned. Changing the order would describe another matrix than the one apply is held to.
        const V3 rotated = t.getRotation().rotate(p * t.getScale());
        return rotated + t.getTranslation();
    }
};

}  // namespace

TEST_F(ApplyGL, QuaternionRotatesLikeItsRotate)
{
    REQUIRE_OFFSCREEN_GL(*gl);
    for (int round = 0; round < 50; ++round) {
        const Quaternion q(float(uniform(rng)), point());
        const auto m = modelviewAfter([&] { q.apply(); });
        const V3 p = point();
        expectNear(times(m, p), q.rotate(p), 1e-4);
    }
    // A default quaternion must leave the matrix at exactly the identity, hence no tolerance.
    const auto identity = modelviewAfter([] { Quaternion().apply(); });
    EXPECT_EQ(identity[0], 1.0);
    EXPECT_EQ(identity[12], 0.0);
}

TEST_F(ApplyGL, TransformAppliesTranslationRotationScale)
{
    REQUIRE_OFFSCREEN_GL(*gl);
    for (int round = 0; round < 50; ++round) {
        Transform t = randomTransform();
        const auto m = modelviewAfter([&] { t.apply(); });
        const V3 p = point();
        // The tolerance is wider than for a rotation alone, because a scale of up to 4 enlarges
        // the float rounding too.
        expectNear(times(m, p), place(t, p), 1e-3);
    }
}

TEST_F(ApplyGL, ScaleMultipliesAndSetScaleReplaces)
{
    REQUIRE_OFFSCREEN_GL(*gl);
    Transform t;
    t.Scale(2.0f);
    // Scale multiplies, 2 * 3 = 6, whereas setScale below puts 0.5 in place of the 6 and does not
    // make it 3.
    t.Scale(3.0f);
    EXPECT_EQ(t.getScale(), 6.0f);
    auto m = modelviewAfter([&] { t.apply(); });
    EXPECT_NEAR(m[0], 6.0, 1e-6);
    t.setScale(0.5f);
    m = modelviewAfter([&] { t.apply(); });
    EXPECT_NEAR(m[5], 0.5, 1e-6);
}

TEST_F(ApplyGL, ViewAppliesTheInverseOfItsCameraWithTheEyeShift)
{
    REQUIRE_OFFSCREEN_GL(*gl);
    for (int round = 0; round < 50; ++round) {
        Transform camera = randomTransform();
        kelp::View view;
        // The view keeps the pointer, as the next line checks, so the camera has to outlive its
        // use; it is declared first for that.
        view.setTransform(&camera);
        EXPECT_EQ(view.getTransform(), &camera);
        const float eye = float(uniform(rng));
        const auto m = modelviewAfter([&] { view.apply(eye); });
        // A point given in the eye's frame, placed in the world by the
        // camera, comes back to where it was.
        const V3 inEye = point();
        // The eye stands at (eye, 0, 0) in the camera's frame. Adding that and placing the sum
        // gives the world point, which the view matrix must take back to inEye.
        const V3 world = place(camera, inEye + v3(eye, 0, 0));
        expectNear(times(m, world), inEye, 2e-3);
    }
    // Without a camera the eye shift remains alone: an eye at 0.25 moves the world by -0.25.
    kelp::View bare;
    const auto shifted = modelviewAfter([&] { bare.apply(0.25f); });
    EXPECT_NEAR(shifted[12], -0.25, 1e-7);
}

TEST_F(ApplyGL, ViewportIsGlViewport)
{
    REQUIRE_OFFSCREEN_GL(*gl);
    kelp::Viewport viewport(40, 30);
    EXPECT_EQ(viewport.x, 0);
    EXPECT_EQ(viewport.y, 0);
    viewport.apply();
    GLint box[4] = {};
    glGetIntegerv(GL_VIEWPORT, box);
    EXPECT_EQ(box[0], 0);
    EXPECT_EQ(box[1], 0);
    EXPECT_EQ(box[2], 40);
    EXPECT_EQ(box[3], 30);
    // The fields can be changed between calls, and apply sends their present values.
    viewport.x = 5;
    viewport.y = 7;
    viewport.apply();
    glGetIntegerv(GL_VIEWPORT, box);
    EXPECT_EQ(box[0], 5);
    EXPECT_EQ(box[1], 7);
    // 4000000000 is more than an int holds, so the width stops at INT_MAX instead of turning
    // negative.
    const kelp::Viewport capped(4000000000u, 1);
    EXPECT_EQ(capped.width, INT_MAX);
    const kelp::Viewport empty;
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.height, 0);
}
