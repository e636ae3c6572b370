// The selection drawn in the render mode against GL's own (Mesa's
// GL_SELECT) in a real GL context: the same drawing under the same pick
// matrix and names gives the same hit records, names and depths; so do an
// overflowing buffer and more stretches of names than one read of the
// marks holds; outside a selection the names are GL's own.
#include "tests/wq/OffscreenGL.h"

#include <GL/glu.h>

#include "kelp/Selection.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace {

class SelectionTest : public OffscreenGLSuite {};

struct Hit {
    std::vector<GLuint> names;
    double least, greatest;
};

// The records of a buffer as GL writes them, depths back in [0, 1].
std::vector<Hit> hitsOf(const std::vector<GLuint>& buffer, GLint count) {
    std::vector<Hit> hits;
    std::size_t at = 0;
    for (GLint i = 0; i < count && at + 3 <= buffer.size(); ++i) {
        const GLuint names = buffer[at];
        Hit hit{{}, buffer[at + 1] / 4294967295.0, buffer[at + 2] / 4294967295.0};
        hit.names.assign(buffer.begin() + static_cast<long>(at + 3),
                         buffer.begin() + static_cast<long>(at + 3 + names));
        hits.push_back(hit);
        at += 3 + names;
    }
    return hits;
}

// A pick of the 5 x 5 pixels around (32, 32) of a 64 x 64 view that spans
// -1 to 1 in x and y, depths -1 (near) to 1 (far).
void pickMatrix() {
    GLint viewport[4] = {0, 0, 64, 64};
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPickMatrix(32.0, 32.0, 5.0, 5.0, viewport);
    glOrtho(-1, 1, -1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void quad(double x0, double y0, double x1, double y1, double z) {
    glBegin(GL_QUADS);
    glVertex3d(x0, y0, z);
    glVertex3d(x1, y0, z);
    glVertex3d(x1, y1, z);
    glVertex3d(x0, y1, z);
    glEnd();
}

// Names and drawing in the shape of a pick: objects named under one
// another, one left out of the region, a line, a point and a name with
// nothing drawn.
void namedScene() {
    kelp::Selection::pushName(1);
    quad(-0.5, -0.5, 0.5, 0.5, -0.2);  // covers the region; window z 0.6
    kelp::Selection::loadName(2);
    quad(0.6, 0.6, 0.9, 0.9, 0.3);  // outside it
    kelp::Selection::pushName(3);
    glBegin(GL_LINES);
    glVertex3d(-1.0, 0.0, 0.5);
    glVertex3d(1.0, 0.0, 0.5);
    glEnd();
    kelp::Selection::popName();
    kelp::Selection::loadName(4);
    glPointSize(3.0f);
    glBegin(GL_POINTS);
    glVertex3d(0.01, 0.01, -0.7);
    glEnd();
    glPointSize(1.0f);
    kelp::Selection::pushName(5);
    kelp::Selection::popName();
    kelp::Selection::popName();
}

// The same drawing by GL's selection and by kelp's.
struct Both {
    GLint glCount, kelpCount;
    std::vector<Hit> glHits, kelpHits;
};

Both selectBoth(const std::function<void()>& draw, std::size_t words) {
    Both both;
    std::vector<GLuint> buffer(words, 0);
    pickMatrix();
    glSelectBuffer(static_cast<GLsizei>(buffer.size()), buffer.data());
    glRenderMode(GL_SELECT);
    glInitNames();
    EXPECT_TRUE(kelp::Selection::selecting());
    EXPECT_FALSE(kelp::Selection::drawing());
    draw();
    both.glCount = glRenderMode(GL_RENDER);
    both.glHits = hitsOf(buffer, both.glCount);

    std::fill(buffer.begin(), buffer.end(), 0u);
    pickMatrix();
    kelp::Selection::begin(buffer.data(), static_cast<int>(buffer.size()), 5, 5);
    EXPECT_TRUE(kelp::Selection::drawing());
    draw();
    both.kelpCount = kelp::Selection::end();
    EXPECT_FALSE(kelp::Selection::selecting());
    both.kelpHits = hitsOf(buffer, both.kelpCount);
    return both;
}

void expectSameHits(const Both& both) {
    ASSERT_EQ(both.kelpCount, both.glCount);
    ASSERT_EQ(both.kelpHits.size(), both.glHits.size());
    for (std::size_t i = 0; i < both.glHits.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(both.kelpHits[i].names, both.glHits[i].names);
        EXPECT_NEAR(both.kelpHits[i].least, both.glHits[i].least, 1e-5);
        EXPECT_NEAR(both.kelpHits[i].greatest, both.glHits[i].greatest, 1e-5);
    }
}

}  // namespace

TEST_F(SelectionTest, RecordsNamesAndDepthsAreThoseOfGLsOwnSelection) {
    REQUIRE_OFFSCREEN_GL(*gl);
    glViewport(0, 0, 64, 64);
    const Both both = selectBoth(namedScene, 256);
    expectSameHits(both);
    // The quad, the line under its own name, the point.
    ASSERT_EQ(both.kelpHits.size(), 3u);
    EXPECT_EQ(both.kelpHits[0].names, (std::vector<GLuint>{1}));
    EXPECT_NEAR(both.kelpHits[0].least, 0.6, 1e-5);
    EXPECT_EQ(both.kelpHits[1].names, (std::vector<GLuint>{2, 3}));
    EXPECT_NEAR(both.kelpHits[1].least, 0.25, 1e-5);
    EXPECT_EQ(both.kelpHits[2].names, (std::vector<GLuint>{4}));
    EXPECT_NEAR(both.kelpHits[2].least, 0.85, 1e-5);

    // The window's viewport, program and frame buffer are as they were.
    GLint viewport[4], program = -1, framebuffer = -1;
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(viewport[2], 64);
    EXPECT_EQ(viewport[3], 64);
    EXPECT_EQ(program, 0);
    EXPECT_EQ(framebuffer, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SelectionTest, AnOverflowAndManyStretchesAnswerAsGLDoes) {
    REQUIRE_OFFSCREEN_GL(*gl);
    glViewport(0, 0, 64, 64);
    // Too small a buffer for the records: -1, as GL answers.
    const Both overflow = selectBoth(namedScene, 8);
    EXPECT_EQ(overflow.glCount, -1);
    EXPECT_EQ(overflow.kelpCount, -1);

    // More stretches of names than one read of the marks holds, every
    // other one drawn over the region at a depth of its own.
    const auto many = [] {
        kelp::Selection::pushName(0);
        for (GLuint i = 0; i < 9000; ++i) {
            kelp::Selection::loadName(i);
            // Depths inside the range: Mesa's own records wrap the far
            // plane's depth (1) round to 0.
            if (i % 2 == 0)
                quad(-1, -1, 1, 1, -0.9 + 1.8 * (i % 997) / 997.0);
        }
        kelp::Selection::popName();
    };
    const Both both = selectBoth(many, 9000 * 4 + 16);
    EXPECT_EQ(both.kelpCount, 4500);
    expectSameHits(both);

    // Outside a selection the names are GL's: none in the render mode.
    kelp::Selection::pushName(7);
    EXPECT_EQ(kelp::Selection::nameStackDepth(), 0);
    EXPECT_FALSE(kelp::Selection::selecting());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
