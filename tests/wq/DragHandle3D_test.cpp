/*
 * Checks the handle's tilt, heading and ring arithmetic without a GL context, then draws the
 * handle in OpenGL selection mode to see which names reach the hit records. The numeric tests set
 * a state, apply drags or time steps and compare the results. The drawing test needs a current
 * context, so it opens its own and skips when none can be made.
 */
#include "wq/DragHandle3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/wq/OffscreenGL.h"

#include <GL/glu.h>

namespace {

// The result is the start minus half the drag, held between -30 and 90: from 0 a drag of 100 would
// give -50 and stops at -30, and 89 with a drag of -4 would give 91 and stops at 90.
TEST(DragHandle3D, TiltIsAdjustedByHalfTheDragAndKeptInItsRange) {
    struct Row {
        float from, drag, tilt;
    };
    const Row rows[] = {{0, 100, -30}, {0, -200, 90}, {0, 20, -10}, {10, -40, 30}, {89, -4, 90}};
    for (const Row& row : rows) {
        DragHandle3D handle(0, 0, 0, 0, 0, 0, 30, true);
        handle.setTilt(row.from);
        EXPECT_FLOAT_EQ(handle.adjustTilt(row.drag), row.tilt) << row.from << " " << row.drag;
        EXPECT_FLOAT_EQ(handle.getTilt(), row.tilt);
    }
}

TEST(DragHandle3D, HeadingTurnsWithTheDeflectionAndWraps) {
    DragHandle3D handle(0, 0, 0, 0, 0, 0, 30, false);
    handle.deflect(-80);  // deflection 80
    EXPECT_FLOAT_EQ(handle.getDeflection(), 80);
    EXPECT_FLOAT_EQ(handle.updateHeading(40), 4);  // 0.5 x 80 x 40 / 400
    // The heading accumulates: 80 ms at deflection 80 add 8 to the 4 already reached.
    EXPECT_FLOAT_EQ(handle.updateHeading(80), 12);

    struct Row {
        float heading, deflection, after;
    };
    // One 40 ms step of 4 degrees: 357 + 4 = 361 -> 1, -366 - 4 = -370
    // -> -10; exactly 360 stays; a huge heading wraps at once.
    const Row rows[] = {{357, 80, 1},     {-366, -80, -10}, {356, 80, 360},
                        {-356, -80, -360}, {1e30f, 0, std::fmod(1e30f, 360.0f)}};
    for (const Row& row : rows) {
        DragHandle3D wrapped(0, 0, 0, 0, 0, 0, 30, false);
        wrapped.setHeading(row.heading);
        wrapped.deflect(-row.deflection);
        EXPECT_NEAR(wrapped.updateHeading(40), row.after, 1e-3) << row.heading;
    }
    DragHandle3D broken(0, 0, 0, 0, 0, 0, 30, false);
    // An infinite heading or a NaN deflection has to end as heading 0, so that neither stays in
    // the sum.
    broken.setHeading(std::numeric_limits<float>::infinity());
    EXPECT_EQ(broken.updateHeading(40), 0.0f);
    broken.deflect(-std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(broken.updateHeading(40), 0.0f);
}

TEST(DragHandle3D, RingVerticesAlternateTenAndTwoAndAHalfDegrees) {
    DragHandle3D handle(0, 0, 0, 0, 0, 0, 100, false);
    EXPECT_NEAR(handle.ringVertex(0)[0], 0, 1e-4);
    EXPECT_NEAR(handle.ringVertex(0)[2], 100, 1e-4);
    // Odd vertex 1 at 2.5 degrees, even vertex 2 at 10, the last back at 360.
    EXPECT_NEAR(handle.ringVertex(1)[0], 100 * std::sin(2.5 * M_PI / 180), 1e-3);
    EXPECT_NEAR(handle.ringVertex(2)[0], 100 * std::sin(10 * M_PI / 180), 1e-3);
    // Even vertices advance 5 degrees per index, so vertex 72 closes the ring at 72 x 5 = 360.
    EXPECT_NEAR(handle.ringVertex(72)[2], 100, 1e-3);
    EXPECT_NEAR(handle.ringVertex(72)[0], 0, 1e-3);
}

// Hits of a selection pass over the whole handle, each as its names.
std::vector<std::vector<GLuint>> handleHits(const DragHandle3D& handle, GLint* depthAfter) {
    GLuint buffer[4096];
    glSelectBuffer(4096, buffer);
    glRenderMode(GL_SELECT);
    // Name commands are ignored outside selection mode, so this follows the switch to GL_SELECT,
    // which in turn needs the buffer set beforehand.
    glInitNames();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-200, 200, -200, 200, -200, 200);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    handle.draw();
    glGetIntegerv(GL_NAME_STACK_DEPTH, depthAfter);
    const GLint hits = glRenderMode(GL_RENDER);
    std::vector<std::vector<GLuint>> records;
    GLuint* at = buffer;
    for (GLint i = 0; i < hits; ++i) {
        // A hit record holds the name count, the nearest and farthest depth, then the names from
        // the bottom of the stack up. After an overflow hits is negative and the list stays empty.
        const GLuint names = at[0];
        records.emplace_back(at + 3, at + 3 + names);
        at += 3 + names;
    }
    return records;
}

TEST(DragHandle3D, DrawLeavesItsNamesForTheOwnerAndNamesEachPiece) {
    OffscreenGL gl;
    if (!gl.ok())
        GTEST_SKIP() << "needs a display: " << gl.why();
    for (bool cone : {true, false}) {
        SCOPED_TRACE(cone ? "with the cone" : "without the cone");
        DragHandle3D handle(0, 0, 0, 30, 0, 0, 100, cone);
        handle.setPickNames(733, 0);
        GLint depth = -1;
        const auto records = handleHits(handle, &depth);
        EXPECT_EQ(depth, cone ? 2 : 1);
        bool shape = false, coneOrRing = false, bareRing = false;
        for (const auto& names : records) {
            ASSERT_GE(names.size(), 2u);
            EXPECT_EQ(names[0], 733u);
            EXPECT_EQ(names[1], 0u);
            if (names.size() == 3 && names[2] == 2)
                shape = true;
            else if (names.size() == 3 && names[2] == 3)
                coneOrRing = true;
            else if (names.size() == 2)
                bareRing = true;
        }
        EXPECT_TRUE(shape);
        EXPECT_EQ(coneOrRing, cone);
        EXPECT_EQ(bareRing, !cone);
        // Lighting is switched on for the handle and off again; light 0 stays.
        EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
        EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
        // Switched off so that the check in the next round shows that its own draw enabled the
        // light.
        glDisable(GL_LIGHT0);
    }
}

}  // namespace
