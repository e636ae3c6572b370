// The point handle's edit-point marker drawn in a real GL context and read
// back through feedback, and its "editPoint" wrapper.

#include "tests/geodata/GeoDataTestSupport.h"

#include "engine/pose/PosableStateWrapper.h"
#include "utilities/DottedAddress.h"
#include "interactors/PointHandle.h"

using namespace geodatatest;

namespace {
class PointHandleGL : public OffscreenGLSuite {};
}  // namespace

TEST(PointHandle, EditPointWrapperHasThreeIndexDimensions) {
    PointHandle handle;
    ASSERT_NE(handle.getWrapper(), nullptr);
    EXPECT_EQ(handle.getWrapper()->getIndexDimensions(), 3);
    ASSERT_NE(handle.getWrapper()->getAddress(), nullptr);
    EXPECT_EQ(handle.getWrapper()->getAddress()->getName(), "editPoint");
}

TEST_F(PointHandleGL, MarkerColoursByStateThenAGreyPointBehind) {
    REQUIRE_OFFSCREEN_GL(*gl);
    PointHandle handle;
    struct Case {
        int state;
        float r, g, b;
        // True where drawing the marker also records its position as the handle's start point:
        // states 0 and 1, but not 2.
        bool startsHere;
    } cases[] = {{0, 1.0f, 1.0f, 0.4f, true}, {1, 1.0f, 0.4f, 0.4f, true}, {2, 0.4f, 0.4f, 0.8f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // A new handle for each state: one that had already drawn state 0 would know its start,
        // and the check for state 2 would fail.
        PointHandle fresh;
        // x is 100, 101 or 102 by state, so the vertex read back must belong to this case.
        const double position[3] = {100.0 + c.state, 200, 0};
        std::vector<FeedbackItem> items =
            feedback([&] { fresh.drawMarker(nullptr, position, c.state, true, 5.0f); });
        std::vector<FeedbackVertex> drawn = pointsOf(items);
        // The coloured marker comes first, then the grey point.
        ASSERT_EQ(drawn.size(), 2u);
        EXPECT_FLOAT_EQ(drawn[0].x, 100.0f + c.state);
        EXPECT_NEAR(drawn[0].r, c.r, 1e-3);
        EXPECT_NEAR(drawn[0].g, c.g, 1e-3);
        EXPECT_NEAR(drawn[0].b, c.b, 1e-3);
        EXPECT_NEAR(drawn[1].r, 0.7f, 1e-3);
        EXPECT_NEAR(drawn[1].b, 0.7f, 1e-3);
        // The point size must be back at 1, GL's default, or later points would be drawn at the
        // marker's size.
        GLfloat size = 0;
        glGetFloatv(GL_POINT_SIZE, &size);
        EXPECT_EQ(size, 1.0f);
        EXPECT_EQ(fresh.isStartKnown(), c.startsHere);
        if (c.startsHere) {
            EXPECT_EQ(fresh.getStartPoint()[0], position[0]);
        }
    }
}
